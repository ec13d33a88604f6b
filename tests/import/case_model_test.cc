// The case model: the network the programs solve with --case and the one
// windflow-import writes, read back by windflow's own reader, are one
// network; and what either path refuses or leaves out, both do.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "import/case_model.h"
#include "import/convert.h"
#include "import/farm_template.h"
#include "import/fixture_text.h"
#include "import/power_case.h"
#include "input/network_file.h"
#include "model/error.h"
#include "network/admittance.h"
#include "support/test_support.h"

namespace windflow {
namespace {

const std::string kCases = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/";

// The case's bus number of each bus of the written file, by its index.
std::vector<long long> original_numbers(const std::string& busmap) {
  std::vector<long long> original;
  std::istringstream map(busmap);
  std::string row;
  std::getline(map, row);
  while (std::getline(map, row)) original.push_back(std::stoll(row.substr(row.find(',') + 1)));
  return original;
}

std::vector<std::string> published_cases() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kCases)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".m" || extension == ".cdf" || extension == ".raw") paths.push_back(entry.path().string());
  }
  for (const char* name : {"case118.m", "case300.m", "case2383wp.m", "case9241pegase.m"})
    paths.push_back(testing::bench_case(name));
  return paths;
}

// Every case without a phase shifter (the 20-bus format has none), the farm
// at its first PQ bus: bus by bus through the map, the same types, set
// points, starting angles and injections, and every entry of the admittance
// matrix the same to 1e-12 of the largest (a transformer's charging is two
// shunts in the file, so the sums round differently).
TEST(CaseModel, TheNetworkOfACaseIsTheNetworkItsImportWrites) {
  int compared = 0;
  for (const std::string& path : published_cases()) {
    SCOPED_TRACE(path);
    const PowerCase pc = read_power_case_file(path);
    // The model as the 20-bus format holds it: remote generators hold their own voltages.
    const Network net = with_own_voltages_held(pc, case_model(pc)).net;
    bool shifts = false;
    for (const Branch& br : net.branches) shifts = shifts || br.shift != 0.0;
    if (shifts) continue;
    int wind = 0;
    while (net.buses[wind].type != BusType::kPQ) ++wind;
    const ConvertedCase converted = convert_case(pc, net.buses[wind].number);
    std::istringstream text(converted.windsystem);
    const Network written =
        read_network(text, "windsystem.txt", testing::farm_from(farm_template(converted.wind_bus)), INT_MAX);
    const std::vector<long long> original = original_numbers(converted.busmap);
    ASSERT_EQ(written.bus_count(), net.bus_count());
    std::vector<int> in_case(written.bus_count());
    for (int k = 0; k < written.bus_count(); ++k) {
      SCOPED_TRACE("bus " + std::to_string(original[k]));
      const int i = net.index_of(static_cast<int>(original[k]));
      ASSERT_GE(i, 0);
      in_case[k] = i;
      const Bus& a = net.buses[i];
      const Bus& b = written.buses[k];
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.V, b.V);
      EXPECT_EQ(a.theta, b.theta);
      EXPECT_NEAR(a.Pg - a.Pl, b.Pg - b.Pl, 1e-14);
      EXPECT_NEAR(a.Qg - a.Ql, b.Qg - b.Ql, 1e-14);
    }
    const Admittance Y = build_admittance(net);
    const Admittance Yw = build_admittance(written);
    ASSERT_EQ(Yw.nonzeros(), Y.nonzeros());
    double largest = 0.0;
    for (int e = 0; e < Y.nonzeros(); ++e) largest = std::max({largest, std::fabs(Y.G(e)), std::fabs(Y.B(e))});
    for (int k = 0; k < written.bus_count(); ++k)
      for (int e = Yw.row_begin(k); e < Yw.row_end(k); ++e) {
        const int i = in_case[k], j = in_case[Yw.column(e)];
        EXPECT_NEAR(Yw.G(e), Y.G(i, j), 1e-12 * largest) << "G between " << original[k] << " and " << net.buses[j].number;
        EXPECT_NEAR(Yw.B(e), Y.B(i, j), 1e-12 * largest) << "B between " << original[k] << " and " << net.buses[j].number;
      }
    ++compared;
  }
  EXPECT_GE(compared, 16);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture has no " + from);
  return text.replace(at, from.size(), to);
}

// The message of what `path` throws, or "".
template <typename Path>
std::string refusal(Path path) {
  try {
    path();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    return e.what();
  }
  return "";
}

// What the import refused and --case solved, and what either named wrongly:
// refused by both at its line, in the same words.
TEST(CaseModel, BothPathsRefuseWhatNoPowerFlowTakesAlike) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  const std::string slack_gen = "\t400\t0\t0\t100\t-100\t1.02\t";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a slack set point of -1.06", replaced(gaps, slack_gen, "\t400\t0\t0\t100\t-100\t-1.06\t"),
       "gaps.m:18: bus 400 holds its voltage at -1.06 p.u.; a set point must be above 0"},
      {"a slack set point of 0", replaced(gaps, slack_gen, "\t400\t0\t0\t100\t-100\t0\t"),
       "gaps.m:18: bus 400 holds its voltage at 0 p.u.; a set point must be above 0"},
      {"a negative ratio", replaced(gaps, "0\t0.1\t0\t0\t0\t0\t1.05", "0\t0.1\t0\t0\t0\t0\t-1.05"),
       "gaps.m:28: the branch 20-1 has a ratio below 0"},
      {"a PQ bus starting from -1 p.u.", replaced(gaps, "\t5\t1\t20\t10\t0\t5\t1\t1\t", "\t5\t1\t20\t10\t0\t5\t1\t-1\t"),
       "gaps.m:10: bus 5 starts from a negative voltage magnitude, Vm = -1"},
      {"an island", replaced(replaced(gaps, "\t5\t7\t0.02\t0.06\t0\t0\t0\t0\t0\t0\t1", "\t5\t7\t0.02\t0.06\t0\t0\t0\t0\t0\t0\t0"),
                             "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t1", "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t0"),
       "gaps.m:13: bus 7 is joined to the reference bus by no branch in service"},
      {"x = 1e-300", replaced(gaps, "\t1\t400\t0.01\t0.04\t", "\t1\t400\t0\t1e-300\t"),
       "gaps.m:29: the branch 1-400's impedance, r = 0 and x = 1e-300 p.u. on the 100 MVA base, is too small: its "
       "admittance leaves the range of numbers"},
      {"a base of 1e300 MVA", replaced(gaps, "mpc.baseMVA = 100;", "mpc.baseMVA = 1e300;"),
       "gaps.m:26: the branch 400-5's impedance, r = 1e-300 and x = 5e-300 p.u. on the 100 MVA base (the case's base "
       "is 1e+300 MVA), is too small: its admittance leaves the range of numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerCase pc = read_power_case(c.text, "gaps.m");
    EXPECT_EQ(refusal([&] { network_of_case(pc); }), c.message);
    EXPECT_EQ(refusal([&] { convert_case(pc, 5); }), c.message);
  }
}

// MATPOWER takes a branch in service to an isolated bus out of service: both
// paths leave it out, and the import says so.
TEST(CaseModel, ABranchToAnIsolatedBusIsLeftOutWithANote) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  const std::string to_isolated = "\t9\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t1";
  const PowerCase plain = read_power_case(gaps, "gaps.m");
  const PowerCase dropped = read_power_case(replaced(gaps, "\t1\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t0", to_isolated), "gaps.m");
  const ConvertedCase converted = convert_case(dropped, 7);
  EXPECT_EQ(converted.windsystem, convert_case(plain, 7).windsystem);
  EXPECT_EQ(converted.notes.at(0), "the branch 9-5 at line 31 ends at an isolated bus and is left out, as MATPOWER leaves it out");
  EXPECT_EQ(network_of_case(dropped).branches.size(), network_of_case(plain).branches.size());
  const PowerCase twice = read_power_case(replaced(gaps, "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t1", to_isolated + "\t-360\t360;\n" + to_isolated), "gaps.m");
  EXPECT_EQ(case_model(twice).notes.at(0),
            "2 branches end at isolated buses and are left out, as MATPOWER leaves them out (the first: 9-5 at line 32)");
}

// A generator in service at an isolated bus takes no part either, in the
// import and with --case alike, with a note (RAW's IDE 4 bus is the same
// case: tests/import/raw_case_test.cc).
TEST(CaseModel, AGeneratorAtAnIsolatedBusIsLeftOutWithANote) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  const std::string last = "\t5\t8\t2\t10\t-10\t1.0\t100\t1\t20\t0;\n";
  const std::string at_9 = "\t9\t6\t1\t10\t-10\t1.0\t100\t1\t20\t0;\n";
  const PowerCase plain = read_power_case(gaps, "gaps.m");
  const PowerCase once = read_power_case(replaced(gaps, last, last + at_9), "gaps.m");
  EXPECT_EQ(convert_case(once, 7).windsystem, convert_case(plain, 7).windsystem);
  EXPECT_EQ(case_model(once).notes.at(0),
            "the generator at line 23, at bus 9, stands at an isolated bus and is left out, as MATPOWER leaves it out");
  const Network net = network_of_case(once), plain_net = network_of_case(plain);
  ASSERT_EQ(net.bus_count(), plain_net.bus_count());
  for (int k = 0; k < net.bus_count(); ++k) EXPECT_EQ(net.buses[k].Pg, plain_net.buses[k].Pg) << "bus " << k;
  const PowerCase twice = read_power_case(replaced(gaps, last, last + at_9 + at_9), "gaps.m");
  EXPECT_EQ(case_model(twice).notes.at(0),
            "2 generators stand at isolated buses and are left out, as MATPOWER leaves them out (the first at line 23, "
            "at bus 9)");
}

// Hand values of the case model: a case on a 10 MVA base (impedances
// scaled by 100/10 onto the program's base, admittances by 10/100, powers
// and a shunt's Mvar as they are), the reactive limits of two generators at
// one bus added, and a PV bus whose only generator is out of service a PQ
// bus, nothing holding its voltage.
TEST(CaseModel, ACaseOnItsOwnBaseHasTheHandValues) {
  const PowerCase c = read_power_case(
      "function mpc = base10\n"
      "mpc.version = '2';\n"
      "mpc.baseMVA = 10;\n"
      "mpc.bus = [\n"
      "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
      "\t2\t2\t4\t1\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
      "\t3\t2\t2\t1\t0\t5\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
      "];\n"
      "mpc.gen = [\n"
      "\t1\t0\t0\t99\t-99\t1.02\t10\t1\t99\t0;\n"
      "\t2\t3\t0\t30\t-10\t1.01\t10\t1\t99\t0;\n"
      "\t2\t1\t0\t20\t-5\t1.01\t10\t1\t99\t0;\n"
      "\t3\t1\t0\t20\t-5\t1.03\t10\t0\t99\t0;\n"
      "];\n"
      "mpc.branch = [\n"
      "\t1\t2\t0.01\t0.1\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
      "\t2\t3\t0\t0.05\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
      "];\n",
      "base10.m");
  const Network net = network_of_case(c);
  ASSERT_EQ(net.bus_count(), 3);
  EXPECT_EQ(net.buses[1].type, BusType::kPV);
  EXPECT_DOUBLE_EQ(net.buses[1].Qmax, 0.5);
  EXPECT_DOUBLE_EQ(net.buses[1].Qmin, -0.15);
  EXPECT_DOUBLE_EQ(net.buses[1].Pg, 0.04);
  EXPECT_DOUBLE_EQ(net.buses[1].Pl, 0.04);
  EXPECT_EQ(net.buses[2].type, BusType::kPQ);
  EXPECT_EQ(net.buses[2].Qmax, HUGE_VAL);
  EXPECT_EQ(net.buses[2].Qmin, -HUGE_VAL);
  const Admittance Y = build_admittance(net);
  const std::complex<double> y12 = 1.0 / std::complex<double>(0.1, 1.0), y23 = 1.0 / std::complex<double>(0, 0.5);
  const std::complex<double> expected[3][3] = {{y12 + std::complex<double>(0, 0.001), -y12, 0.0},
                                               {-y12, y12 + std::complex<double>(0, 0.001) + y23, -y23},
                                               {0.0, -y23, y23 + std::complex<double>(0, 0.05)}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(Y.G(i, j), expected[i][j].real(), 1e-12) << i << "," << j;
      EXPECT_NEAR(Y.B(i, j), expected[i][j].imag(), 1e-12) << i << "," << j;
    }
}

// The three ratings of a branch, in MVA whatever the case's base, per unit
// of the program's 100 MVA in the network: MATPOWER's RATE_A..RATE_C, the
// CDF's ratings 1 to 3 (columns 51-55, 57-61, 63-67); the RAW reader's in
// RawCase.TheThreeVersionsOfOneNetworkGiveOneCase.
TEST(CaseModel, TheBranchesCarryTheirThreeRatings) {
  const std::string matpower =
      "function mpc = rated\n"
      "mpc.version = '2';\n"
      "mpc.baseMVA = 10;\n"
      "mpc.bus = [\n"
      "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
      "\t2\t1\t4\t1\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
      "];\n"
      "mpc.gen = [\n"
      "\t1\t0\t0\t99\t-99\t1.02\t10\t1\t99\t0;\n"
      "];\n"
      "mpc.branch = [\n"
      "\t1\t2\t0.01\t0.1\t0.02\t120\t130\t140\t0\t0\t1\t-360\t360;\n"
      "];\n";
  const std::string cdf = testing::import_case("ieee14.cdf");
  const std::string first_branch = "0.0528    0     0     0    0";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"rated.m", matpower}, {"ieee14.cdf", testing::replaced(cdf, first_branch, "0.0528  120   130   140    0")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Network net = network_of_case(read_power_case(c.text, c.name));
    EXPECT_DOUBLE_EQ(net.branches[0].rating, 1.2);
    EXPECT_DOUBLE_EQ(net.branches[0].rating_A, 1.2);
    EXPECT_DOUBLE_EQ(net.branches[0].rating_B, 1.3);
    EXPECT_DOUBLE_EQ(net.branches[0].rating_C, 1.4);
  }
}

}  // namespace
}  // namespace windflow
