// The hosting map end to end: each bus's figures against windflow-limit run
// on its own with the farm moved to that bus, and the map alike on one job
// and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/test_support.h"

namespace windflow {
namespace {

const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";
const char* const kMapped = "3,5,8";

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// The rows of a CSV file by their first field, each a map from the heading.
std::map<std::string, std::map<std::string, std::string>> rows_of(const std::string& text) {
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> heading = fields(line);
  std::map<std::string, std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    for (std::size_t k = 0; k < heading.size() && k < f.size(); ++k) rows[f[0]][heading[k]] = f[k];
  }
  return rows;
}

// The example's farm file with its bus (the second line) replaced.
std::string farm_at(const std::string& farm, const std::string& bus) {
  const std::size_t first = farm.find('\n');
  const std::size_t second = farm.find('\n', first + 1);
  return farm.substr(0, first + 1) + "bus " + bus + farm.substr(second);
}

void write_ieee14(const testing::TempDir& dir, const std::string& bus) {
  const std::string from = testing::example_dir("ieee14");
  dir.write("windsystem.txt", testing::read_file(from + "windsystem.txt"));
  dir.write("windfarm.txt", farm_at(testing::read_file(from + "windfarm.txt"), bus));
}

double relative(double x, double y) { return std::fabs(x - y) / std::max(std::fabs(x), 1e-300); }
double relative(const std::string& a, const std::string& b) { return relative(std::stod(a), std::stod(b)); }

TEST(HostingProgram, EachBusIsTheLimitOfTheFarmMovedThere) {
  testing::TempDir map;
  write_ieee14(map, "3");
  const testing::ProgramRun run = testing::run_in(map, kLimit + " --buses " + kMapped + " --jobs 1 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hosted = rows_of(map.read("out/hosting.csv"));
  ASSERT_EQ(hosted.size(), 3u) << map.read("out/hosting.csv");
  for (const std::string bus : {"3", "5", "8"}) {
    SCOPED_TRACE("bus " + bus);
    testing::TempDir alone;
    write_ieee14(alone, bus);
    const testing::ProgramRun single = testing::run_in(alone, kLimit + " --out out");
    ASSERT_EQ(single.status, 0) << single.err;
    std::map<std::string, std::string> summary;
    for (const auto& [name, row] : rows_of(alone.read("out/summary.csv"))) summary[name] = row.at("value");
    const auto& row = hosted.at(bus);
    EXPECT_EQ(row.at("N_max"), summary.at("N_max"));
    EXPECT_LT(relative(std::stod(row.at("P_max_MW")), 100 * std::stod(summary.at("P_max_pu"))), 1e-8);
    EXPECT_LT(relative(row.at("slip_at_P_max"), summary.at("slip_at_P_max")), 1e-8);
    EXPECT_LT(relative(row.at("V_at_P_max_pu"), summary.at("V_wind_at_P_max_pu")), 1e-8);
    // The smallest limit binds.
    const int N_host = std::stoi(row.at("N_host"));
    EXPECT_EQ(N_host, std::min(std::stoi(row.at("N_max")), std::stoi(row.at("N_max_voltage"))));
  }
}

// --buses all maps the network's PQ buses, every one and nothing else (the
// types read here from windsystem.txt's own records).  On tie_fold the limit
// of buses 1 to 3 is the tie's fold, which ends the voltage's rise too: a
// size limited alike by both is a stability limit, never a voltage one.
TEST(HostingProgram, AllMapsEveryPQBusAndAFoldAtTheVoltageLimitIsStability) {
  testing::TempDir dir;
  const std::string network = testing::read_file(testing::fixture_dir("tie_fold") + "windsystem.txt");
  dir.write("windsystem.txt", network);
  dir.write("windfarm.txt", testing::read_file(testing::fixture_dir("tie_fold") + "windfarm.txt"));
  ASSERT_EQ(testing::run_in(dir, kLimit + " --buses all --out out").status, 0);
  std::stringstream records(network);
  int n = 0;
  records >> n;
  std::set<std::string> pq;
  for (int k = 1; k <= n; ++k) {
    std::string number, type, rest;
    records >> number >> type;
    for (int field = 0; field < 6; ++field) records >> rest;
    if (type == "0") pq.insert(std::to_string(k));
  }
  const auto hosted = rows_of(dir.read("out/hosting.csv"));
  std::set<std::string> mapped;
  int ties = 0;
  for (const auto& [bus, row] : hosted) {
    mapped.insert(bus);
    if (std::stoi(row.at("N_max_voltage")) < std::stoi(row.at("N_max"))) continue;
    ++ties;
    EXPECT_EQ(row.at("host_limited_by"), "stability") << "bus " << bus;
    EXPECT_EQ(row.at("N_host"), row.at("N_max")) << "bus " << bus;
  }
  EXPECT_EQ(mapped, pq);
  EXPECT_GE(ties, 1);
}

// More buses than the factorisations the map keeps (one sparsity pattern per
// bus): each row of case118's map of eight buses is the bus mapped alone.
TEST(HostingProgram, EachRowOfALongMapIsItsBusMappedAlone) {
  const std::string network = "'" + testing::bench_case("case118.m") + "'";
  const std::string buses[] = {"2", "3", "7", "11", "13", "16", "20", "22"};
  testing::TempDir dir;
  dir.write("windfarm.txt", testing::read_file(testing::example_dir("ieee14") + "windfarm.txt"));
  std::string list;
  for (const std::string& bus : buses) list += (list.empty() ? "" : ",") + bus;
  ASSERT_EQ(testing::run_in(dir, kLimit + " --case " + network + " --buses " + list + " --jobs 1 --out map").status, 0);
  const std::string map = dir.read("map/hosting.csv");
  std::stringstream lines(map);
  std::string heading, row;
  std::getline(lines, heading);
  std::map<std::string, std::string> by_bus;
  while (std::getline(lines, row)) by_bus[row.substr(0, row.find(','))] = row;
  ASSERT_EQ(by_bus.size(), 8u) << map;
  for (const std::string& bus : buses) {
    SCOPED_TRACE("bus " + bus);
    ASSERT_EQ(testing::run_in(dir, kLimit + " --case " + network + " --buses " + bus + " --jobs 1 --out alone").status, 0);
    const std::string alone = dir.read("alone/hosting.csv");
    EXPECT_EQ(alone, heading + "\n" + by_bus.at(bus) + "\n");
  }
}

// The rows of a CSV file in order, each a map from the heading.
std::vector<std::map<std::string, std::string>> records_of(const std::string& text) {
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> heading = fields(line);
  std::vector<std::map<std::string, std::string>> records;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    records.emplace_back();
    for (std::size_t k = 0; k < heading.size() && k < f.size(); ++k) records.back()[heading[k]] = f[k];
  }
  return records;
}

// A case of three buses: the farm's bus 3 joined to the load bus 2 by a line
// rated 14 MVA whose charging makes its two ends' apparent powers differ (the
// farm's end the larger), written FROM-TO.
const char* const kRatedLine =
    "function mpc = rated\n"
    "mpc.version = '2';\n"
    "mpc.baseMVA = 100;\n"
    "mpc.bus = [\n"
    "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t2\t1\t5\t2\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t3\t1\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "];\n"
    "mpc.gen = [\n"
    "\t1\t0\t0\t999\t-999\t1\t100\t1\t999\t0;\n"
    "];\n"
    "mpc.branch = [\n"
    "\t1\t2\t0.01\t0.05\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\tFROM\tTO\t0.05\t0.1\t0.1\t14\t0\t0\t0\t0\t1\t-360\t360;\n"
    "];\n";

// The voltage limit's upper bound (the radial feeder's bus 11, near the
// substation, rises above 1.05 p.u.) and the thermal limit at whichever end
// of the rated line binds, in either direction the line is written: at the
// map's N windflow-flow finds every bus within v_max and the line within its
// rating at both ends, at N + 1 not.
TEST(HostingProgram, TheVoltageAndThermalLimitsAreWhereWindflowFlowCrossesThem) {
  const std::string flow = std::string("'") + testing::kWindflowFlow + "'";
  const std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  auto sized = [&](const std::string& bus, int N) {
    std::string text = farm_at(farm, bus);
    return text.replace(0, text.find('\n'), "N " + std::to_string(N));
  };
  {
    testing::TempDir dir;
    dir.write("windsystem.txt", testing::read_file(testing::fixture_dir("radial_feeder") + "windsystem.txt"));
    dir.write("windfarm.txt", sized("11", 30));
    ASSERT_EQ(testing::run_in(dir, kLimit + " --buses 11 --out map").status, 0);
    const auto row = rows_of(dir.read("map/hosting.csv")).at("11");
    ASSERT_EQ(row.at("host_limited_by"), "voltage");
    const int N = std::stoi(row.at("N_max_voltage"));
    for (const int n : {N, N + 1}) {
      dir.write("sized.txt", sized("11", n));
      ASSERT_EQ(testing::run_in(dir, flow + " --farm sized.txt --out flow").status, 0);
      double highest = 0.0;
      for (const auto& bus : records_of(dir.read("flow/buses.csv"))) highest = std::max(highest, std::stod(bus.at("V_pu")));
      if (n == N) {
        EXPECT_LE(highest, 1.05 + 1e-9) << n << " turbines";
      } else {
        EXPECT_GT(highest, 1.05) << n << " turbines";
        // The element that binds is the bus highest one turbine on, at its voltage there.
        std::string at;
        for (const auto& bus : records_of(dir.read("flow/buses.csv")))
          if (std::stod(bus.at("V_pu")) == highest) at = bus.at("bus");
        EXPECT_EQ(row.at("host_element"), "bus " + at);
        EXPECT_LT(std::fabs(std::stod(row.at("host_element_value")) - highest), 1e-9);
      }
    }
  }
  for (const char* written : {"2\t3", "3\t2"}) {
    SCOPED_TRACE(written);
    testing::TempDir dir;
    std::string rated = kRatedLine;
    rated.replace(rated.find("FROM\tTO"), 7, written);
    dir.write("rated.m", rated);
    dir.write("windfarm.txt", sized("3", 30));
    ASSERT_EQ(testing::run_in(dir, kLimit + " --case rated.m --buses 3 --out map").status, 0);
    const auto row = rows_of(dir.read("map/hosting.csv")).at("3");
    ASSERT_EQ(row.at("host_limited_by"), "thermal");
    const int N = std::stoi(row.at("N_max_thermal"));
    for (const int n : {N, N + 1}) {
      dir.write("sized.txt", sized("3", n));
      ASSERT_EQ(testing::run_in(dir, flow + " --case rated.m --farm sized.txt --out flow").status, 0);
      const auto branches = records_of(dir.read("flow/branches.csv"));
      ASSERT_EQ(branches.size(), 2u);
      const auto& line = branches[1];
      const double from = std::hypot(std::stod(line.at("P_from_MW")), std::stod(line.at("Q_from_Mvar")));
      const double to = std::hypot(std::stod(line.at("P_to_MW")), std::stod(line.at("Q_to_Mvar")));
      if (n == N) {
        EXPECT_LE(std::max(from, to), 14.0) << n << " turbines";
      } else {
        EXPECT_GT(std::max(from, to), 14.0) << n << " turbines";
        EXPECT_LT(std::min(from, to), 14.0) << n << " turbines: one end alone binds";
        EXPECT_EQ(row.at("host_element"), std::string("branch ") + written[0] + "-" + written[2]);
        EXPECT_LT(relative(std::stod(row.at("host_element_value")), std::max(from, to)), 1e-8);
      }
    }
  }
}

// With two farms the first is mapped, the second held at its power: each
// bus's N_max as the reference computes it for the first farm moved there,
// and P_max, the slip and the voltage there as it finds the end of the first
// farm's branch in its power with the second held (tests/reference/README.md).
TEST(HostingProgram, TheMapOfOneFarmBesideAnotherAgreesWithTheReference) {
  const std::string fixture = testing::fixture_dir("two_farms");
  testing::TempDir dir;
  for (const char* file : {"windsystem.txt", "windfarm.txt", "windfarm2.txt"})
    dir.write(file, testing::read_file(fixture + file));
  ASSERT_EQ(testing::run_in(dir, kLimit + " --farm windfarm.txt --farm windfarm2.txt --buses 3,4 --out map").status, 0);
  const auto hosted = rows_of(dir.read("map/hosting.csv"));
  for (const std::string bus : {"3", "4"}) {
    SCOPED_TRACE("bus " + bus);
    testing::TempDir moved;
    moved.write("windsystem.txt", testing::read_file(fixture + "windsystem.txt"));
    moved.write("windfarm2.txt", testing::read_file(fixture + "windfarm2.txt"));
    moved.write("windfarm.txt", farm_at(testing::read_file(fixture + "windfarm.txt"), bus));
    const testing::ProgramRun reference = testing::run_in(
        moved, "python3 '" + std::string(WINDFLOW_SOURCE_DIR) + "/tests/reference/reference_flow.py' . --nmax");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::size_t at = reference.out.find("N_max at 17 m/s");
    ASSERT_NE(at, std::string::npos) << reference.out;
    const std::size_t equals = reference.out.find("= ", at);
    EXPECT_EQ(hosted.at(bus).at("N_max"), reference.out.substr(equals + 2, reference.out.find('\n', equals) - equals - 2));
    const testing::ProgramRun held = testing::run_in(
        moved, "python3 '" + std::string(WINDFLOW_SOURCE_DIR) + "/tests/reference/reference_flow.py' . --hold-others --no-pv");
    ASSERT_EQ(held.status, 0) << held.err;
    const std::string end = held.out.substr(held.out.find("End of the stable branch"));
    ASSERT_NE(end.find("kind: nose"), std::string::npos) << end;
    // "farm at bus B: P = ...  slip = ...  V = ..." of the end, farm 1 first.
    const std::string first = end.substr(end.find("farm at bus " + bus + ": P = "));
    auto figure = [&](const std::string& name) { return std::stod(first.substr(first.find(name + " = ") + name.size() + 3)); };
    const auto& row = hosted.at(bus);
    EXPECT_NEAR(std::stod(row.at("P_max_MW")), figure("P") * 100, 1e-8);
    EXPECT_NEAR(std::stod(row.at("slip_at_P_max")), figure("slip"), 1e-9);
    EXPECT_NEAR(std::stod(row.at("V_at_P_max_pu")), figure("V"), 1e-9);
  }
}

TEST(HostingProgram, SeveralJobsWriteTheMapOfOne) {
  testing::TempDir dir;
  write_ieee14(dir, "3");
  ASSERT_EQ(testing::run_in(dir, kLimit + " --buses all --jobs 1 --out one").status, 0);
  ASSERT_EQ(testing::run_in(dir, kLimit + " --buses all --jobs 3 --out three").status, 0);
  EXPECT_EQ(dir.read("one/hosting.csv"), dir.read("three/hosting.csv"));
}

// Each row's N_max for the buses of a published network: the largest farm
// that windflow-flow, tracing its own branch in the farm's power, still
// solves at the strongest wind; one more turbine ends the branch at `end`
// (the words of windflow-flow's message).
void expect_largest_farms_that_flow_solves(const char* network_file, const char* buses, const char* limited_by,
                                          const char* end) {
  const std::string flow = std::string("'") + testing::kWindflowFlow + "'";
  const std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  SCOPED_TRACE(network_file);
  const std::string network = "'" + testing::bench_case(network_file) + "'";
  testing::TempDir dir;
  dir.write("windfarm.txt", farm);
  const testing::ProgramRun map =
      testing::run_in(dir, kLimit + " --case " + network + " --buses " + buses + " --jobs 2 --out out");
  ASSERT_EQ(map.status, 0) << map.err;
  for (const auto& [bus, row] : rows_of(dir.read("out/hosting.csv"))) {
    SCOPED_TRACE("bus " + bus);
    EXPECT_EQ(row.at("limited_by"), limited_by);
    const int N_max = std::stoi(row.at("N_max"));
    for (const int N : {N_max, N_max + 1}) {
      std::string sized = farm_at(farm, bus);
      sized.replace(0, sized.find('\n'), "N " + std::to_string(N));
      dir.write("sized.txt", sized);
      const testing::ProgramRun run = testing::run_in(dir, flow + " --case " + network + " --farm sized.txt --out flow");
      EXPECT_EQ(run.status, N == N_max ? 0 : 3) << N << " turbines: " << run.err;
      if (N > N_max) {
        EXPECT_NE(run.err.find(end), std::string::npos) << run.err;
      }
    }
  }
}

// Buses of the published networks where the largest farm is ended by a fold
// of the network, not by the machines' nose.
TEST(HostingProgram, AFoldLimitedBusHostsTheLargestFarmThatFlowSolves) {
  expect_largest_farms_that_flow_solves("case300.m", "9021", "fold", "a fold of the network");
  expect_largest_farms_that_flow_solves("case2383wp.m", "689,2368", "fold", "a fold of the network");
}

// case118's bus 5 (beside its 40 Mvar reactor): the trace of the farm's size
// in the farm's own parameters stalls short of the end, and the trace in
// arclength that takes over ends it at the nose.
TEST(HostingProgram, WhereTheFarmsOwnTraceStallsTheArclengthTraceEndsItsBranch) {
  expect_largest_farms_that_flow_solves("case118.m", "5", "nose", "the nose of the farms' power");
}

// The apparent power at the more loaded end of the branch in row `k` of a
// branches.csv, MVA.
double loading_MVA(const std::vector<std::map<std::string, std::string>>& branches, std::size_t k) {
  const auto& b = branches.at(k);
  return std::max(std::hypot(std::stod(b.at("P_from_MW")), std::stod(b.at("Q_from_Mvar"))),
                  std::hypot(std::stod(b.at("P_to_MW")), std::stod(b.at("Q_to_Mvar"))));
}

// The rated line's case with line 1-2 rated 9 MVA, which the load at bus 2
// and the charging of line 2-3 load above it without the farm, and line 2-3
// unrated: the farm at bus 3 first relieves line 1-2, then loads it again.
std::string overloaded_case() {
  std::string text = kRatedLine;
  text.replace(text.find("0.01\t0.05\t0\t0"), 13, "0.01\t0.05\t0\t9");
  text.replace(text.find("FROM\tTO"), 7, "2\t3");
  text.replace(text.find("0.1\t14"), 6, "0.1\t0");
  return text;
}

// Line 1-2's loading without the farm, MVA, solved here: the radial network
// of slack 1, the load at bus 2 and the empty bus 3 behind line 2-3, by
// fixed-point iteration on the complex voltages.
double overloaded_line_without_farm() {
  using C = std::complex<double>;
  const C V1 = 1.0, z12(0.01, 0.05), z23(0.05, 0.1), S2(0.05, 0.02), half_charging(0.0, 0.05);
  C V2 = 1.0, V3 = 1.0;
  for (int k = 0; k < 200; ++k) {
    // Bus 3 takes nothing: the current through line 2-3 is its far end's charging.
    V3 = V2 / (1.0 + half_charging * z23);
    const C I2 = std::conj(S2 / V2) + (V2 - V3) / z23 + half_charging * V2;
    V2 = V1 - z12 * I2;
  }
  const C I12 = (V1 - V2) / z12;
  return 100 * std::max(std::abs(V1 * std::conj(I12)), std::abs(V2 * std::conj(I12)));
}

// A branch above its rating without the farm binds where the farm loads it
// above its loading there (1e-6 of it aside), as windflow-flow finds at
// N_host and N_host + 1; base_violations.csv lists it at the loading solved
// here; with --base-violations ignore it is left out.
TEST(HostingProgram, ABranchOverloadedWithoutTheFarmMayBeMadeNoWorse) {
  const std::string flow = std::string("'") + testing::kWindflowFlow + "'";
  const std::string farm = farm_at(testing::read_file(testing::example_dir("ieee14") + "windfarm.txt"), "3");
  auto sized = [&](int N) { return std::string(farm).replace(0, farm.find('\n'), "N " + std::to_string(N)); };
  testing::TempDir dir;
  dir.write("over.m", overloaded_case());
  dir.write("windfarm.txt", farm);
  const testing::ProgramRun run = testing::run_in(dir, kLimit + " --case over.m --buses 3 --out map");
  ASSERT_EQ(run.status, 0) << run.err;
  const double base = overloaded_line_without_farm();
  ASSERT_GT(base, 9.0);
  const auto broken = records_of(dir.read("map/base_violations.csv"));
  ASSERT_EQ(broken.size(), 1u) << dir.read("map/base_violations.csv");
  EXPECT_EQ(broken[0].at("kind"), "thermal");
  EXPECT_EQ(broken[0].at("element"), "branch 1-2");
  EXPECT_LT(relative(std::stod(broken[0].at("value")), base), 1e-9);
  EXPECT_EQ(broken[0].at("limit"), "9");
  EXPECT_NE(run.out.find("without the farm 1 limit is broken (base_violations.csv): branch 1-2 at 9.522 MVA "
                         "(rating 9 MVA);\n  the farm may not make it worse\n"),
            std::string::npos)
      << run.out;

  const auto row = rows_of(dir.read("map/hosting.csv")).at("3");
  ASSERT_EQ(row.at("host_limited_by"), "thermal");
  ASSERT_EQ(row.at("host_element"), "branch 1-2");
  const int N = std::stoi(row.at("N_host"));
  EXPECT_GE(N, 10);  // the farm relieves the line before it loads it again
  for (const int n : {N, N + 1}) {
    dir.write("sized.txt", sized(n));
    ASSERT_EQ(testing::run_in(dir, flow + " --case over.m --farm sized.txt --out flow").status, 0);
    const double S = loading_MVA(records_of(dir.read("flow/branches.csv")), 0);
    if (n == N) {
      EXPECT_LE(S, base * (1 + 1e-6)) << n << " turbines";
    } else {
      EXPECT_GT(S, base * (1 + 1e-6)) << n << " turbines";
      EXPECT_LT(relative(std::stod(row.at("host_element_value")), S), 1e-8);
    }
  }
  // The summary of the farm's own bus says the same.
  std::map<std::string, std::string> summary;
  for (const auto& [name, r] : rows_of(dir.read("map/summary.csv"))) summary[name] = r.at("value");
  for (const char* key : {"N_host", "host_limited_by", "host_element", "host_element_value", "N_max_voltage",
                          "N_max_thermal"})
    EXPECT_EQ(summary.at(key), row.at(key)) << key;
  EXPECT_EQ(summary.at("base_violations"), "1");

  // Left out, the line binds nothing: no other branch is rated.
  ASSERT_EQ(testing::run_in(dir, kLimit + " --case over.m --buses 3 --base-violations ignore --out ignored").status,
            0);
  const auto ignored = rows_of(dir.read("ignored/hosting.csv")).at("3");
  EXPECT_EQ(ignored.at("N_max_thermal"), ignored.at("N_max"));
  EXPECT_EQ(ignored.at("host_limited_by"), "voltage");
  EXPECT_EQ(ignored.at("N_max_voltage"), row.at("N_max_voltage"));
}

// The network: MATPOWER's case30 with the example's farm at bus 30,
// whose hosting capacity a branch's rating binds, and at bus 8, whose line
// 6-8 is loaded above its rating without the farm.  The console's first line
// gives the answer; windflow-flow at N_host finds every rated branch within
// its rating (or its loading without the farm), at N_host + 1 the named one
// beyond it at the named loading.
TEST(HostingProgram, TheHostingAnswerOfCase30IsWhereWindflowFlowCrossesTheNamedBranch) {
  const std::string flow = std::string("'") + testing::kWindflowFlow + "'";
  const std::string network = "'" + std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/case30.m'";
  const std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  struct Case {
    const char* bus;
    const char* first_line;
    const char* branch;  // from-to of the binding branch
    double rating;       // MVA, or its loading without the farm where held to it
  };
  // RATE_A of each row of the case's branch table.
  std::vector<double> ratings;
  {
    const std::string text = testing::read_file(std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/case30.m");
    std::stringstream rows(text.substr(text.find("mpc.branch = [") + 15));
    std::string line;
    while (std::getline(rows, line) && line.find("];") == std::string::npos) {
      std::stringstream fields(line);
      double value = 0.0;
      for (int k = 0; k < 6; ++k) fields >> value;
      ratings.push_back(value);
    }
  }
  testing::TempDir dir;
  for (const Case& c : {Case{"30",
                             "bus 30 hosts 41 turbines (26.0 MW at the strongest wind): thermal, branch 25-27 "
                             "(16 MVA); voltage 78, stability 148\n",
                             "25-27", 16},
                        Case{"8",
                             "bus 8 hosts 35 turbines (22.2 MW at the strongest wind): thermal, branch 6-8 (34.83 MVA "
                             "without the farm); voltage 83, stability 510\n",
                             "6-8", 0}}) {
    SCOPED_TRACE("bus " + std::string(c.bus));
    dir.write("windfarm.txt", farm_at(farm, c.bus));
    const testing::ProgramRun run = testing::run_in(dir, kLimit + " --case " + network + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.first_line);
    std::map<std::string, std::string> summary;
    for (const auto& [name, r] : rows_of(dir.read("out/summary.csv"))) summary[name] = r.at("value");
    EXPECT_EQ(summary.at("host_element"), std::string("branch ") + c.branch);
    const int N = std::stoi(summary.at("N_host"));
    EXPECT_LT(relative(std::stod(summary.at("P_host_MW")), N * 0.635), 1e-12);
    const auto broken = records_of(dir.read("out/base_violations.csv"));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].at("element"), "branch 6-8");
    const double base_6_8 = std::stod(broken[0].at("value"));
    for (const int n : {N, N + 1}) {
      std::string sized = farm_at(farm, c.bus);
      sized.replace(0, sized.find('\n'), "N " + std::to_string(n));
      dir.write("sized.txt", sized);
      ASSERT_EQ(testing::run_in(dir, flow + " --case " + network + " --farm sized.txt --out flow").status, 0);
      const auto branches = records_of(dir.read("flow/branches.csv"));
      // Each rated branch against its rating (6-8 against its loading
      // without the farm), the case's rows in the order windflow-flow writes them.
      ASSERT_EQ(branches.size(), ratings.size());
      double worst = -1.0;
      std::string worst_branch;
      double worst_S = 0.0;
      for (std::size_t k = 0; k < branches.size(); ++k) {
        const std::string name = branches[k].at("from") + "-" + branches[k].at("to");
        const double held = name == "6-8" ? base_6_8 * (1 + 1e-6) : ratings[k];
        const double S = loading_MVA(branches, k);
        if (S / held - 1 > worst) {
          worst = S / held - 1;
          worst_branch = name;
          worst_S = S;
        }
      }
      if (n == N) {
        EXPECT_LE(worst, 0.0) << worst_branch << " at " << worst_S << " MVA";
      } else {
        EXPECT_GT(worst, 0.0);
        EXPECT_EQ(worst_branch, c.branch);
        EXPECT_LT(relative(std::stod(summary.at("host_element_value")), worst_S), 1e-8);
        if (c.rating > 0) {
          EXPECT_GT(worst_S, c.rating);
        }
      }
    }
  }
}

}  // namespace
}  // namespace windflow
