// windflow-series run as it is: in a temporary folder, on real files, its
// rows against windflow-flow at the same speeds, its summary against the sum
// of its rows, its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::TempDir;

const std::string kSource = WINDFLOW_SOURCE_DIR;
// The single quotes keep a path with spaces one word in the command line that run_in gets;
// kFixtures has none because it goes to std::filesystem, where quotes would be part of the name.
const std::string kSeries = std::string("'") + WINDFLOW_SERIES_EXE + "'";
const std::string kFlow = std::string("'") + WINDFLOW_FLOW_EXE + "'";
const std::string kFixtures = kSource + "/tests/fixtures/";

using Row = std::map<std::string, std::string>;

// The fields of a CSV line: commas, double quotes around a field with commas.
std::vector<std::string> fields_of(const std::string& line) {
  // Starting with one empty field keeps back() valid from the first character on and makes n
  // commas give n + 1 fields: "a,," is three fields, the last two empty, as in the row of an
  // unsolved step.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    // Inside quotes a doubled quote stands for one quote character, and the extra ++k steps over
    // its second half. This test must come before the plain quote's, which would close the field
    // and open it again, losing the character.
    if (c == '"' && quoted && k + 1 < line.size() && line[k + 1] == '"') {
      fields.back() += '"';
      ++k;
    } else if (c == '"') {
      // The quote itself is dropped and only switches the state, so "Mon, 00:00",3 in a file gives
      // the two fields Mon, 00:00 and 3.
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Each row is keyed by the header's names, so the tests don't depend on the order of columns. The
// text is split at line ends before quotes are looked at: a quoted field must not contain a
// newline.
std::vector<Row> read_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = fields_of(line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = fields_of(line);
    // An EXPECT, since gtest's ASSERT cannot be used in a function that returns a value. The loop
    // below therefore stops at the shorter of the two; a column left out makes at() throw when a
    // test asks for it.
    EXPECT_EQ(fields.size(), header.size()) << line;
    Row row;
    for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
    rows.push_back(row);
  }
  return rows;
}

// The figures of summary.csv; an empty one (a worst bus where no hour is
// outside the band) is left out.
std::map<std::string, double> read_summary(const std::string& text) {
  std::map<std::string, double> values;
  for (const Row& row : read_csv(text))
    if (!row.at("value").empty()) values[row.at("quantity")] = std::stod(row.at("value"));
  return values;
}

// Throws on a missing column and also on an empty field. Rows of unsolved steps have empty
// results, so callers check the status first.
double number(const Row& row, const std::string& column) { return std::stod(row.at(column)); }

// The tolerance is relative above 1 and absolute below: 2e-6 for b = 2000, 1e-9 for b = 0.01. A
// NaN on either side fails, because the comparison is then false.
void expect_close(double a, double b, const std::string& what) {
  EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::fabs(b))) << what << ": " << a << " against " << b;
}

// One run of windflow-series takes all the speeds in turn; windflow-flow is then started afresh
// for each speed in the same folder, and every row must agree with its own run. A result that
// depended on the step before would show up here.
TEST(SeriesProgram, StepsAreWindflowFlowsAtTheSameSpeeds) {
  struct Case {
    const char* fixture;
    const char* farms;  // the --farm options
  };
  const Case cases[] = {
      {"two_farms", "--farm windfarm.txt --farm windfarm2.txt"},
      {"beyond_limit", ""},  // no operating point from about 13 m/s up
  };
  // The order jumps up and down on purpose, and 17 comes both first and last, so the same speed is
  // reached from different states.
  const int codes[] = {17, 5, 21, 0, 11, 9, 7, 14, 15, 19, 13, 17};
  for (const Case& c : cases) {
    TempDir dir;
    // The programs run on a copy, which lets the cases name the farm files without a folder and
    // keeps the output out of the source tree.
    for (const auto& file : std::filesystem::directory_iterator(kFixtures + c.fixture))
      std::filesystem::copy(file.path(), dir.file(file.path().filename().string()));
    std::string wind = "time,speed\n";
    // Code 0 is windflow-flow's name for the rated speed, 13.5 m/s. Written as 0 in the wind file
    // it would be a calm. The single speed column serves both farms of two_farms.
    for (int code : codes) wind += "code " + std::to_string(code) + "," + (code == 0 ? "13.5" : std::to_string(code)) + "\n";
    dir.write("wind.csv", wind);
    const ProgramRun run = testing::run_in(dir, kSeries + " " + c.farms + " --wind wind.csv --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> rows = read_csv(dir.read("out/series.csv"));
    ASSERT_EQ(rows.size(), std::size(codes));
    for (std::size_t t = 0; t < rows.size(); ++t) {
      const Row& row = rows[t];
      const std::string at = std::string(c.fixture) + " " + row.at("time");
      const ProgramRun flow = testing::run_in(
          dir, kFlow + " " + c.farms + " --speed " + std::to_string(codes[t]) + " --out flow" + std::to_string(t));
      // Where windflow-flow gives up with status 3, the series goes on: its row keeps the time and
      // the speed, and the results stay empty.
      if (flow.status == 3) {
        EXPECT_EQ(row.at("status"), "beyond the farms' limit") << at;
        EXPECT_EQ(row.at("farm1_P_MW"), "") << at;
        EXPECT_EQ(row.at("P_loss_MW"), "") << at;
        EXPECT_EQ(row.at("farm1_speed_m_s"), codes[t] == 0 ? "13.5" : std::to_string(codes[t])) << at;
        // The comparisons below would call number() on empty fields, which throws.
        continue;
      }
      ASSERT_EQ(flow.status, 0) << flow.err;
      EXPECT_EQ(row.at("status"), "solved") << at;
      const std::vector<Row> farms = read_csv(dir.read("flow" + std::to_string(t) + "/farms.csv"));
      // Row k of farms.csv, counted from 0, belongs to the columns farm(k+1)_ of the series; both
      // follow the order of the --farm options.
      for (std::size_t k = 0; k < farms.size(); ++k) {
        const std::string f = "farm" + std::to_string(k + 1) + "_";
        for (const char* q : {"P_MW", "Q_Mvar", "slip", "V_pu"})
          expect_close(number(row, f + q), number(farms[k], q), at + " " + f + q);
      }
      const std::map<std::string, double> summary = read_summary(dir.read("flow" + std::to_string(t) + "/summary.csv"));
      for (const char* q : {"P_loss_MW", "Q_loss_Mvar", "V_min_pu", "V_min_bus", "V_max_pu", "V_max_bus"})
        expect_close(number(row, q), summary.at(q), at + " " + q);
    }
  }
}

// Every bus's voltage of a state in a file of rows: buses.csv's V_pu, by bus.
using Voltages = std::map<int, double>;

struct Flow {
  Voltages V;
  double P_loss = 0.0;  // MW
  std::vector<Row> farms;  // farms.csv
  std::map<std::string, double> summary;
};

// tests/reference's network without the farms, every bus's V and the losses.
Flow without_farms(const TempDir& dir) {
  const ProgramRun run =
      testing::run_in(dir, "python3 '" + kSource + "/tests/reference/reference_flow.py' . --without-farms");
  EXPECT_EQ(run.status, 0) << run.err;
  Flow flow;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    int bus = 0;
    std::string type;
    double V = 0.0;
    if (words >> bus >> type >> V) flow.V[bus] = V;
    if (line.rfind("  losses: P = ", 0) == 0) flow.P_loss = std::stod(line.substr(14)) * 100.0;
  }
  return flow;
}

// windflow-flow at a speed code with the farms given.
Flow flow_of(const TempDir& dir, const std::string& farms, int code, const std::string& out) {
  const ProgramRun run =
      testing::run_in(dir, kFlow + " " + farms + " --speed " + std::to_string(code) + " --out " + out);
  EXPECT_EQ(run.status, 0) << run.err;
  Flow flow;
  for (const Row& row : read_csv(dir.read(out + "/buses.csv"))) flow.V[std::stoi(row.at("bus"))] = number(row, "V_pu");
  flow.farms = read_csv(dir.read(out + "/farms.csv"));
  flow.summary = read_summary(dir.read(out + "/summary.csv"));
  flow.P_loss = flow.summary.at("P_loss_MW");
  return flow;
}

// A year of wind as it happens, hour by hour: each hour is windflow-flow's
// operating point with the farms whose wind gives power, on the network
// without the others' capacitors, or with none the network without the
// farms (tests/reference, no part of the program); the summary's losses
// change against that network, its hours outside the band split by cause.
TEST(SeriesProgram, EachHourIsWindflowFlowWithTheConnectedFarmsOrTheNetworkWithoutThem) {
  if (!testing::have_program("python3")) GTEST_SKIP() << "needs python3";
  TempDir dir;
  for (const auto& file : std::filesystem::directory_iterator(kFixtures + std::string("two_farms")))
    std::filesystem::copy(file.path(), dir.file(file.path().filename().string()));
  const std::string system = dir.read("windsystem.txt");
  // two_farms: farm 1 at bus 1 (the shunt of 0.15 p.u.), farm 2 at bus 2 (0.10 p.u.).
  auto network_without = [&](const std::string& shunt) {
    std::string text = system;
    text.replace(text.find("\n3\n"), 3, "\n2\n");
    text.erase(text.find(shunt), shunt.size());
    return text;
  };
  struct Hour {
    const char* speeds;  // the wind file's row after the time
    int code1, code2;    // each farm's speed code, -1 where its wind gives no power
  };
  const Hour hours[] = {{"4,3", -1, -1},  {"17,17", 17, 17}, {"4.9,11", -1, 11}, {"13.5,30", 0, -1},
                        {"26,25.5", -1, -1}, {"11,11", 11, 11}, {"7,0", 7, -1},   {"0,19", -1, 19}};
  std::string wind = "time,north,south\n";
  for (std::size_t t = 0; t < std::size(hours); ++t) wind += "h" + std::to_string(t) + "," + hours[t].speeds + "\n";
  dir.write("wind.csv", wind);
  const double v_min = 1.01, v_max = 1.03;
  const ProgramRun run = testing::run_in(dir, kSeries + " --farm windfarm.txt --farm windfarm2.txt --wind wind.csv "
                                                 "--v-min 1.01 --v-max 1.03 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Row> rows = read_csv(dir.read("out/series.csv"));
  const std::map<std::string, double> summary = read_summary(dir.read("out/summary.csv"));
  ASSERT_EQ(rows.size(), std::size(hours));

  const Flow without = without_farms(dir);
  double loss_change = 0.0, low_farm = 0.0, low_base = 0.0, high_farm = 0.0, high_base = 0.0;
  double worst_low_farm = HUGE_VAL;
  int worst_low_farm_bus = 0;
  for (std::size_t t = 0; t < rows.size(); ++t) {
    const Hour& h = hours[t];
    const Row& row = rows[t];
    SCOPED_TRACE(row.at("time"));
    TempDir hour;
    Flow flow;
    if (h.code1 < 0 && h.code2 < 0) {
      hour.write("windsystem.txt", system);
      hour.write("windfarm.txt", dir.read("windfarm.txt"));
      hour.write("windfarm2.txt", dir.read("windfarm2.txt"));
      flow = without_farms(hour);
    } else if (h.code1 < 0 || h.code2 < 0) {
      // One farm: the other's capacitor leaves with it.
      hour.write("windsystem.txt", network_without(h.code1 < 0 ? "1 0 0.15\n" : "2 0 0.10\n"));
      hour.write("windfarm.txt", dir.read(h.code1 < 0 ? "windfarm2.txt" : "windfarm.txt"));
      flow = flow_of(hour, "", h.code1 < 0 ? h.code2 : h.code1, "flow");
    } else {
      ASSERT_EQ(h.code1, h.code2);
      flow = flow_of(dir, "--farm windfarm.txt --farm windfarm2.txt", h.code1, "flow" + std::to_string(t));
    }
    EXPECT_EQ(row.at("status"), "solved");
    std::size_t connected = 0;
    for (int k = 0; k < 2; ++k) {
      const std::string f = "farm" + std::to_string(k + 1) + "_";
      const int bus = k + 1;
      if ((k == 0 ? h.code1 : h.code2) < 0) {
        EXPECT_EQ(row.at(f + "P_MW"), "0");
        EXPECT_EQ(row.at(f + "Q_Mvar"), "0");
        EXPECT_EQ(row.at(f + "slip"), "");
      } else {
        const Row& farm = flow.farms.at(connected++);
        for (const char* q : {"P_MW", "Q_Mvar", "slip"}) expect_close(number(row, f + q), number(farm, q), f + q);
      }
      expect_close(number(row, f + "V_pu"), flow.V.at(bus), f + "V_pu");
    }
    expect_close(number(row, "P_loss_MW"), flow.P_loss, "P_loss_MW");
    // The lowest and highest voltage, the first bus of each.
    auto lowest = std::min_element(flow.V.begin(), flow.V.end(), [](auto& a, auto& b) { return a.second < b.second; });
    auto highest = std::max_element(flow.V.begin(), flow.V.end(), [](auto& a, auto& b) { return a.second < b.second; });
    expect_close(number(row, "V_min_pu"), lowest->second, "V_min_pu");
    EXPECT_EQ(row.at("V_min_bus"), std::to_string(lowest->first));
    expect_close(number(row, "V_max_pu"), highest->second, "V_max_pu");
    EXPECT_EQ(row.at("V_max_bus"), std::to_string(highest->first));

    // The hour's causes: a bus outside the band is the farms' where it was
    // within it without them, or is further out by more than 1e-6 of it.
    loss_change += flow.P_loss - without.P_loss;
    bool by_farms_low = false, by_farms_high = false, low = false, high = false;
    for (const auto& [bus, V] : flow.V) {
      const double V0 = without.V.at(bus);
      if (V < v_min) {
        low = true;
        const bool farms = V0 >= v_min || V < V0 * (1 - 1e-6);
        by_farms_low = by_farms_low || farms;
        if (farms && V < worst_low_farm) worst_low_farm = V, worst_low_farm_bus = bus;
      }
      if (V > v_max) {
        high = true;
        by_farms_high = by_farms_high || V0 <= v_max || V > V0 * (1 + 1e-6);
      }
    }
    (by_farms_low ? low_farm : low_base) += low ? 1.0 : 0.0;
    (by_farms_high ? high_farm : high_base) += high ? 1.0 : 0.0;
  }
  expect_close(summary.at("loss_change_MWh"), loss_change, "loss_change_MWh");
  expect_close(summary.at("hours_V_low_farm"), low_farm, "hours_V_low_farm");
  expect_close(summary.at("hours_V_low_base"), low_base, "hours_V_low_base");
  expect_close(summary.at("hours_V_high_farm"), high_farm, "hours_V_high_farm");
  expect_close(summary.at("hours_V_high_base"), high_base, "hours_V_high_base");
  EXPECT_EQ(summary.at("worst_bus_low_farm"), worst_low_farm_bus);
  expect_close(summary.at("V_low_farm_pu"), worst_low_farm, "V_low_farm_pu");
  // The band was chosen so that each cause has hours.
  EXPECT_GT(low_farm, 0.0);
  EXPECT_GT(low_base, 0.0);
  EXPECT_GT(high_base, 0.0);
  EXPECT_NE(run.out.find("losses: "), std::string::npos);
}

// With --always-connected an idle farm stays at its bus, drawing its
// magnetising power V^2 / Xm at slip 0 (the farm's Xm in per unit: Xm ohm x
// 100 MVA / (VN^2 N), two_farms' farm 1 2.69 ohm, 0.69 kV, 100 machines,
// farm 2 2.20 ohm, 0.69 kV, 60).
TEST(SeriesProgram, AlwaysConnectedMachinesDrawTheirMagnetisingPowerAtSlipZero) {
  TempDir dir;
  for (const auto& file : std::filesystem::directory_iterator(kFixtures + std::string("two_farms")))
    std::filesystem::copy(file.path(), dir.file(file.path().filename().string()));
  dir.write("wind.csv", "time,north,south\n0,3,11\n1,26,4\n");
  const std::string farms = " --farm windfarm.txt --farm windfarm2.txt --wind wind.csv";
  ASSERT_EQ(testing::run_in(dir, kSeries + farms + " --always-connected --out on").status, 0);
  ASSERT_EQ(testing::run_in(dir, kSeries + farms + " --out off").status, 0);
  const std::vector<Row> on = read_csv(dir.read("on/series.csv")), off = read_csv(dir.read("off/series.csv"));
  const double Xm1 = 2.69 * 100 / (0.69 * 0.69 * 100), Xm2 = 2.20 * 100 / (0.69 * 0.69 * 60);
  for (const auto& [t, k, Xm] : {std::tuple{0, 1, Xm1}, std::tuple{1, 1, Xm1}, std::tuple{1, 2, Xm2}}) {
    const std::string f = "farm" + std::to_string(k) + "_";
    const Row& row = on[t];
    EXPECT_EQ(number(row, f + "P_MW"), 0.0);
    EXPECT_EQ(number(row, f + "slip"), 0.0);
    expect_close(number(row, f + "Q_Mvar"), -std::pow(number(row, f + "V_pu"), 2) / Xm * 100.0, f + "Q_Mvar");
    EXPECT_EQ(off[t].at(f + "slip"), "");
    EXPECT_EQ(off[t].at(f + "Q_Mvar"), "0");
  }
}

// With --q-limits each hour is windflow-flow --q-limits at its speed: on
// case118 six generators meet their limits with the farm at bus 3.
TEST(SeriesProgram, WithReactiveLimitsEachHourIsWindflowFlowsWithThem) {
  TempDir dir;
  const std::string plant = " --case '" + testing::bench_case("case118.m") + "' --farm '" +
                            testing::bench_case("case118-farm.txt") + "'";
  const int codes[] = {9, 17, 0, 11, 17};
  std::string wind = "time,v\ncalm,3\n";
  for (int code : codes) wind += "code " + std::to_string(code) + "," + (code == 0 ? "13.5" : std::to_string(code)) + "\n";
  dir.write("wind.csv", wind);
  const ProgramRun within = testing::run_in(dir, kSeries + plant + " --wind wind.csv --q-limits --out limited");
  ASSERT_EQ(within.status, 0);
  EXPECT_EQ(within.err, "");
  // Without the limits held the run says where they are passed: the hours
  // with the farm connected and the calm one alike.
  const ProgramRun beyond = testing::run_in(dir, kSeries + plant + " --wind wind.csv --out free");
  ASSERT_EQ(beyond.status, 0);
  EXPECT_EQ(beyond.err,
            "warning: 6 PV buses' generators are beyond their reactive limits in 6.00 of the 6.00 hours (buses 19, "
            "32, 34, 92, 103 and 1 more); --q-limits holds them there\n");
  const std::vector<Row> rows = read_csv(dir.read("limited/series.csv")), free = read_csv(dir.read("free/series.csv"));
  ASSERT_EQ(rows.size(), std::size(codes) + 1);
  for (std::size_t t = 0; t < std::size(codes); ++t) {
    const Row& row = rows[t + 1];
    SCOPED_TRACE(row.at("time"));
    const std::string out = "flow" + std::to_string(t);
    const ProgramRun flow =
        testing::run_in(dir, kFlow + plant + " --q-limits --speed " + std::to_string(codes[t]) + " --out " + out);
    ASSERT_EQ(flow.status, 0) << flow.err;
    EXPECT_NE(flow.out.find("6 PV buses are held at a reactive limit"), std::string::npos) << flow.out;
    const Row farm = read_csv(dir.read(out + "/farms.csv")).at(0);
    for (const char* q : {"P_MW", "Q_Mvar", "slip", "V_pu"}) expect_close(number(row, std::string("farm1_") + q), number(farm, q), q);
    const std::map<std::string, double> summary = read_summary(dir.read(out + "/summary.csv"));
    for (const char* q : {"P_loss_MW", "Q_loss_Mvar", "V_min_pu", "V_max_pu"}) expect_close(number(row, q), summary.at(q), q);
    // The limits move the point.
    EXPECT_GT(std::fabs(number(row, "Q_loss_Mvar") - number(free[t + 1], "Q_loss_Mvar")), 1e-3);
  }
}

// Two farms, each its own speed column, half-hour steps, a turbine of the
// user's, voltage limits that some steps pass; then the farm that meets the
// network's limit.
TEST(SeriesProgram, SummaryIsTheSumOfTheSteps) {
  struct Case {
    const char* fixture;
    const char* farms;
    const char* wind;
    const char* limits;
  };
  const Case cases[] = {
      {"two_farms", "--farm windfarm.txt --farm windfarm2.txt",
       "time,north,south\n"
       "\"Mon, 00:00\",3,4\n"
       "\"Mon, 00:30\",7.2,12.5\n"
       "\"Mon, 01:00\",12.5,7.2\n"
       "\"Mon, 01:30\",16,24\n"
       "\"Mon, 02:00\",26,30\n"
       "=Mon 02:30,11,11\n",
       "--v-min 1.006 --v-max 1.025"},
      {"beyond_limit", "",
       "time,v\n0,4\n1,6\n2,9.5\n3,11\n4,12\n5,13\n6,17\n7,12\n8,24\n9,25.5\n",
       "--v-min 0.9 --v-max 1.0"},
  };
  const double hours = 0.5;
  // A turbine of 600 kW: cut-in 3 m/s, rated 12, cut-out 25.
  auto curve_kW = [](double v) { return v < 3 || v > 25 ? 0.0 : v >= 12 ? 600.0 : 600.0 * (v - 3) / 9; };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& file : std::filesystem::directory_iterator(kFixtures + c.fixture))
      std::filesystem::copy(file.path(), dir.file(file.path().filename().string()));
    dir.write("wind.csv", c.wind);
    dir.write("turbine.csv", "speed_m_s,power_kW\n3,0\n12,600\n25,600\n");
    const ProgramRun run = testing::run_in(dir, kSeries + " " + c.farms + " --wind wind.csv --power-curve turbine.csv "
                                                   "--step-hours 0.5 " + c.limits + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> rows = read_csv(dir.read("out/series.csv"));
    const std::map<std::string, double> summary = read_summary(dir.read("out/summary.csv"));
    std::istringstream limits(c.limits);
    std::string skip;
    double v_min = 0.0, v_max = 0.0;
    limits >> skip >> v_min >> skip >> v_max;
    const std::vector<int> N = std::string(c.fixture) == "two_farms" ? std::vector<int>{100, 60} : std::vector<int>{400};

    std::vector<double> energy(N.size(), 0.0);
    double loss = 0.0, below = 0.0, above = 0.0, farm_below = 0.0, farm_above = 0.0, unsolved = 0.0, Q_max = 0.0;
    int solved = 0;
    // The lowest and the highest bus of the hours outside the band, whatever the cause.
    const Row* lowest = nullptr;
    const Row* highest = nullptr;
    for (const Row& row : rows) {
      if (row.at("status") != "solved") {
        unsolved += hours;
        continue;
      }
      ++solved;
      double Q = 0.0;
      bool farm_low = false, farm_high = false;
      for (std::size_t k = 0; k < N.size(); ++k) {
        const std::string f = "farm" + std::to_string(k + 1) + "_";
        const double P = number(row, f + "P_MW");
        // Each farm delivers N times its turbine's power at its own speed.
        EXPECT_NEAR(P, N[k] * curve_kW(number(row, f + "speed_m_s")) / 1000, 1e-7) << row.at("time");
        energy[k] += P * hours;
        Q += number(row, f + "Q_Mvar");
        farm_low = farm_low || number(row, f + "V_pu") < v_min;
        farm_high = farm_high || number(row, f + "V_pu") > v_max;
      }
      loss += number(row, "P_loss_MW") * hours;
      if (number(row, "V_min_pu") < v_min) {
        below += hours;
        if (!lowest || number(row, "V_min_pu") < number(*lowest, "V_min_pu")) lowest = &row;
      }
      if (number(row, "V_max_pu") > v_max) {
        above += hours;
        if (!highest || number(row, "V_max_pu") > number(*highest, "V_max_pu")) highest = &row;
      }
      if (farm_low) farm_below += hours;
      if (farm_high) farm_above += hours;
      Q_max = std::max(Q_max, -Q);
    }
    const std::string at = c.fixture;
    EXPECT_EQ(summary.at("steps"), rows.size()) << at;
    expect_close(summary.at("hours"), rows.size() * hours, at + " hours");
    double total = 0.0;
    for (std::size_t k = 0; k < N.size(); ++k) {
      const std::string farm = "farm" + std::to_string(k + 1);
      expect_close(summary.at("energy_MWh_" + farm), energy[k], at + " energy of " + farm);
      expect_close(summary.at("capacity_factor_" + farm), energy[k] / (N[k] * 0.6 * rows.size() * hours),
                   at + " capacity factor of " + farm);
      total += energy[k];
    }
    expect_close(summary.at("energy_MWh"), total, at + " energy");
    expect_close(summary.at("loss_energy_MWh"), loss, at + " losses");
    // Each hour with a bus outside the band counts once, for the farms or
    // for the network without them.
    expect_close(summary.at("hours_V_low_base") + summary.at("hours_V_low_farm"), below, at + " hours below");
    expect_close(summary.at("hours_V_high_base") + summary.at("hours_V_high_farm"), above, at + " hours above");
    // The same in the figures of earlier files, and each side's worst bus.
    expect_close(summary.at("losses_MWh"), loss, at + " losses_MWh");
    expect_close(summary.at("hours_V_below"), below, at + " hours_V_below");
    expect_close(summary.at("hours_V_above"), above, at + " hours_V_above");
    for (const auto& [side, row, bus, V] : {std::tuple{"low", lowest, "V_min_bus", "V_min_pu"},
                                            std::tuple{"high", highest, "V_max_bus", "V_max_pu"}}) {
      const std::string worst = std::string("worst_bus_") + side, voltage = std::string("V_") + side + "_pu";
      if (!row) {
        EXPECT_EQ(summary.count(worst) + summary.count(voltage), 0u) << at << " " << side;
        continue;
      }
      EXPECT_EQ(summary.at(worst), number(*row, bus)) << at << " " << side;
      expect_close(summary.at(voltage), number(*row, V), at + " " + voltage);
    }
    const std::pair<const char*, double> counted[] = {{"hours_farm_V_below", farm_below},
                                                      {"hours_farm_V_above", farm_above},
                                                      {"hours_unsolved", unsolved},
                                                      {"Q_farm_max_Mvar", Q_max}};
    for (const auto& [name, value] : counted) expect_close(summary.at(name), value, at + " " + name);
    // The limits were chosen so that each count is neither none nor all.
    EXPECT_GT(below + above, 0.0) << at;
    EXPECT_LT(below, solved * hours) << at;
    const std::string svg = dir.read("out/series.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << at;
    // The title names the network and the farms' buses.
    EXPECT_NE(svg.find(at == "two_farms" ? "windsystem.txt, 2 farms: 100 turbines at bus 1, 60 at bus 2"
                                         : "windsystem.txt, 400 turbines at bus"),
              std::string::npos)
        << at;
    if (at == "two_farms") {
      // A label is written back quoted where it holds a comma, and never as
      // a formula for a spreadsheet.
      EXPECT_EQ(dir.read("out/series.csv").find("\n\"Mon, 00:00\",3,"), dir.read("out/series.csv").find('\n'));
      EXPECT_EQ(rows.back().at("time"), "'=Mon 02:30");
    } else {
      EXPECT_GT(unsolved, 0.0);
    }
  }
}

// The console's figures are the summary's, however large: a step of 1e200
// hours gives an energy of some 1e201 MWh, every digit of it printed.
TEST(SeriesProgram, TheConsoleShowsTheSummarysFiguresWhole) {
  TempDir dir;
  for (const auto& file : std::filesystem::directory_iterator(kFixtures + std::string("beyond_limit")))
    std::filesystem::copy(file.path(), dir.file(file.path().filename().string()));
  dir.write("wind.csv", "time,v\n0,9\n1,11\n2,17\n");
  const ProgramRun run = testing::run_in(dir, kSeries + " --wind wind.csv --step-hours 1e200 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, double> summary = read_summary(dir.read("out/summary.csv"));
  for (const auto& [label, quantity] : {std::pair{"energy: ", "energy_MWh"}, std::pair{"losses: ", "loss_energy_MWh"}}) {
    const std::size_t at = run.out.find(label);
    ASSERT_NE(at, std::string::npos) << run.out;
    const double shown = std::stod(run.out.substr(at + std::strlen(label)));
    EXPECT_GT(summary.at(quantity), 1e200) << quantity;
    EXPECT_NEAR(shown / summary.at(quantity), 1.0, 1e-11) << quantity << ": " << run.out;
  }
}

TEST(SeriesProgram, WeibullWritesTheExpectedYear) {
  TempDir dir;
  const ProgramRun run =
      testing::run_in(dir, kSeries + " '" + kSource + "/examples/ieee14' --weibull 2,8.5 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/series.csv")));
  const std::vector<Row> rows = read_csv(dir.read("out/summary.csv"));
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.at("quantity"));
  const std::vector<std::string> expected = {
      "weibull_k",          "weibull_c_m_s",      "hours",             "energy_MWh",         "energy_MWh_farm1",
      "capacity_factor_farm1", "loss_energy_MWh", "losses_MWh",       "loss_change_MWh",    "hours_V_below",
      "worst_bus_low",      "V_low_pu",           "hours_V_low_base",  "worst_bus_low_base", "V_low_base_pu",
      "hours_V_low_farm",   "worst_bus_low_farm", "V_low_farm_pu",     "hours_V_above",      "worst_bus_high",
      "V_high_pu",          "hours_V_high_base",  "worst_bus_high_base", "V_high_base_pu",   "hours_V_high_farm",
      "worst_bus_high_farm", "V_high_farm_pu",    "hours_farm_V_below", "hours_farm_V_above", "hours_unsolved",
      "Q_farm_max_Mvar"};
  EXPECT_EQ(names, expected);
  const std::map<std::string, double> summary = read_summary(dir.read("out/summary.csv"));
  EXPECT_EQ(summary.at("weibull_k"), 2.0);
  EXPECT_EQ(summary.at("weibull_c_m_s"), 8.5);
  EXPECT_EQ(summary.at("hours"), 8760.0);
  EXPECT_EQ(summary.at("energy_MWh"), summary.at("energy_MWh_farm1"));
  EXPECT_NE(run.out.find("Weibull wind (k = 2, c = 8.5 m/s)"), std::string::npos) << run.out;
}

// A calm year (a scale of 2 or 3 m/s, a shape of 8) holds no speed at the
// 5 m/s cut-in: the largest draw and the worst buses are of the speeds it
// holds, not of the curve's listed speeds.  Idle the machines draw nothing;
// kept connected, what an hour of wind below cut-in has them draw.
TEST(SeriesProgram, AWeibullYearsExtremesAreOfTheSpeedsItHolds) {
  const std::string ieee14 = " '" + kSource + "/examples/ieee14'";
  TempDir dir;
  dir.write("wind.csv", "time,v\n0,4\n");
  ASSERT_EQ(testing::run_in(dir, kSeries + ieee14 + " --wind wind.csv --always-connected --out hour").status, 0);
  const double idle_draw = -number(read_csv(dir.read("hour/series.csv")).at(0), "farm1_Q_Mvar");
  EXPECT_GT(idle_draw, 5.0);
  struct Year {
    const char* options;
    double Q_max;
  };
  for (const Year& year : {Year{"--weibull 8,2", 0.0}, Year{"--weibull 8,3", 0.0},
                           Year{"--weibull 8,2 --always-connected", idle_draw}}) {
    SCOPED_TRACE(year.options);
    ASSERT_EQ(testing::run_in(dir, kSeries + ieee14 + " " + year.options + " --out out").status, 0);
    const std::map<std::string, double> summary = read_summary(dir.read("out/summary.csv"));
    expect_close(summary.at("Q_farm_max_Mvar"), year.Q_max, "Q_farm_max_Mvar");
    EXPECT_LT(summary.at("energy_MWh"), 1e-20);
    // Bus 13 is held above the band by its generator all year.  The farm's
    // bus, above it too, rises with the farm's power, at speeds the year
    // never has; kept connected, the idle machines and their capacitor
    // raise it every hour.
    EXPECT_EQ(summary.at("worst_bus_high"), 13);
    EXPECT_EQ(summary.count("worst_bus_high_farm"), year.Q_max > 0.0 ? 1u : 0u);
  }
}

// A shape or a scale far from any wind's is still a year: every figure a
// number, the hours the year's.
TEST(SeriesProgram, WeibullOfAnyShapeAndScaleGivesNumbers) {
  for (const char* wind : {"1000,8", "2,1e-200", "1e-3,8", "2,1e300"}) {
    SCOPED_TRACE(wind);
    TempDir dir;
    const ProgramRun run =
        testing::run_in(dir, kSeries + " '" + kSource + "/examples/ieee14' --weibull " + wind + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [name, value] : read_summary(dir.read("out/summary.csv")))
      EXPECT_TRUE(std::isfinite(value)) << name;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
  }
}

TEST(SeriesProgram, BadInputStopsWithOneMessageAndWritesNothing) {
  struct Case {
    const char* args;
    const char* wind;  // wind.csv
    int status;
    const char* message;  // standard error, whole
  };
  const std::string ieee14 = "'" + kSource + "/examples/ieee14' ";
  const Case cases[] = {
      {"--wind wind.csv", "time,v\n0,7\n1,x7\n", 2,
       "wind.csv:3: the wind speed in column 2 (\"v\") is not a number: \"x7\"\n"},
      {"--wind wind.csv", "time,a,b\n0,7,8\n", 2,
       "wind.csv:1: the header has 3 columns; a series for 1 farm has 2 (the time and the wind speed)\n"},
      {"--wind wind.csv --power-curve curve.csv", "time,v\n0,7\n", 2,
       "curve.csv:3: the speed \"3\" is not above the row before's\n"},
      {"--wind wind.csv --weibull 2,8", "time,v\n0,7\n", 2,
       "windflow-series: give either --wind FILE.csv or --weibull K,C\nTry 'windflow-series --help'.\n"},
      {"", "time,v\n0,7\n", 2,
       "windflow-series: give either --wind FILE.csv or --weibull K,C\nTry 'windflow-series --help'.\n"},
      {"--weibull 0,8", "", 2,
       "windflow-series: --weibull takes the shape and the scale in m/s, both above 0, as K,C (e.g. 2,8.5), got "
       "'0,8'\nTry 'windflow-series --help'.\n"},
      {"--weibull 2,8 --step-hours 2", "", 2,
       "windflow-series: --step-hours is for --wind; --weibull gives a year\nTry 'windflow-series --help'.\n"},
      {"--wind wind.csv --v-min 1.05 --v-max 0.95", "time,v\n0,7\n", 2,
       "windflow-series: --v-min must be below --v-max\nTry 'windflow-series --help'.\n"},
      {"--wind wind.csv --step-hours -1", "time,v\n0,7\n", 2,
       "windflow-series: --step-hours takes a number of hours above 0, got '-1'\nTry 'windflow-series --help'.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("wind.csv", c.wind);
    // Faulty in every case, but only the case that passes --power-curve names it; the others must
    // end with their own message.
    dir.write("curve.csv", "speed_m_s,power_kW\n3,0\n3,100\n");
    const ProgramRun run = testing::run_in(dir, kSeries + " " + ieee14 + c.args + " --out out");
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.err, c.message) << c.args;
    // Not even an empty folder may be left behind, so the input has to be checked before the
    // output folder is made.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.args;
  }
}

// Input that reads but is unlikely gets a hint on standard error, and the
// run goes on: a Weibull wind of shape and scale swapped, a wind in km/h
// beyond the cut-out at every step, machines of 690 V written as 690 kV.
TEST(SeriesProgram, ImplausibleInputGetsAHintAndTheRunGoesOn) {
  struct Case {
    const char* args;
    const char* farm_VN;  // windfarm.txt's VN
    std::string err;      // standard error, whole
  };
  const std::string farm = "windflow-series: hint: farm 1 (windfarm.txt) delivers no energy: its wind gives no power "
                           "at any step (the power curve's 5 to 25 m/s); are the speeds in m/s?\n";
  const Case cases[] = {
      {"--weibull 8,2", "0.69",
       "windflow-series: hint: --weibull 8,2 is a shape K of 8 and a scale C of 2 m/s: K is the shape, C the scale in "
       "m/s (a wind's K is about 2, its C 5 to 10 m/s)\n" + farm},
      {"--weibull 2,8", "0.69", ""},
      {"--wind kmh.csv", "0.69", farm},
      {"--wind wind.csv", "0.69", ""},
      {"--wind wind.csv", "690",
       "windfarm.txt:5: hint: the machines' rated voltage VN is 690 kV, above 35 kV: VN is in kV (690 V is 0.69)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + ", VN " + c.farm_VN);
    TempDir dir;
    for (const char* name : {"windsystem.txt", "windfarm.txt"})
      dir.write(name, testing::read_file(kSource + "/examples/ieee14/" + name));
    std::string farm_text = dir.read("windfarm.txt");
    farm_text.replace(farm_text.find("VN 0.69"), 7, std::string("VN ") + c.farm_VN);
    dir.write("windfarm.txt", farm_text);
    dir.write("kmh.csv", "time,v\n0,30\n1,45\n");
    dir.write("wind.csv", "time,v\n0,3\n1,9\n");
    const ProgramRun run = testing::run_in(dir, kSeries + " " + c.args + " --out out --gnuplot /nonexistent");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find("out/series.svg not written")), c.err);
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/summary.csv")));
  }
}

TEST(SeriesProgram, NoSolutionEvenAtZeroPowerExitsThree) {
  TempDir dir;
  // 500 MW through 0.5 p.u. of reactance: beyond what the line carries.
  dir.write("windsystem.txt",
            "3\n1 0 0 0 0 0 0 0\n2 0 500 100 0 0 0 0\n3 3 0 0 0 0 0 1.0\n"
            "2\n1 2 0.01 0.1 0\n2 3 0.01 0.5 0\n0\n");
  dir.write("windfarm.txt", testing::read_file(kSource + "/examples/ieee14/windfarm.txt"));
  dir.write("wind.csv", "time,v\n0,7\n");
  // The farm's bus is 3 in ieee14; here it is 1.
  std::string farm = dir.read("windfarm.txt");
  // If the example's farm file no longer had "bus 3", find would return npos and replace would
  // throw, rather than leave the farm at a wrong bus unnoticed.
  farm.replace(farm.find("bus 3"), 5, "bus 1");
  dir.write("windfarm.txt", farm);
  const ProgramRun run = testing::run_in(dir, kSeries + " --wind wind.csv --out out");
  // Status 3 is for a network that gives the series no state to start from. A step beyond the
  // farms' limit only marks its row, and the run still ends with 0.
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.err, "windsystem.txt: the network has no power flow solution, even without the farms\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

}  // namespace
}  // namespace windflow
