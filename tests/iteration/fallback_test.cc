// Where the joint iteration stops short, the full Newton method: the built
// program run on the example grown between the iteration's reach and the
// network's limit, and beyond that limit.  The printed report is checked
// against the physics (power balance, bus mismatches from the printed
// voltages, branch flows adding up at every bus).
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "network/admittance.h"
#include "study/limit.h"
#include "support/fixtures.h"
#include "support/report_checks.h"
#include "support/report_parser.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::check_bus_mismatches;
using testing::check_flows_add_up;
using testing::check_power_balance;
using testing::Example;
using testing::kHalfDigit;
using testing::parse_report;
using testing::PrintedBranch;
using testing::PrintedReport;
using testing::PrintedShunt;
using testing::ProgramRun;
using testing::TempDir;

// The physics checks of the printed report, as tests/apps/examples_test.cc has
// them.  Buses go by their printed numbers, from 1.

// The ieee14 example's farm file with N machines.
std::string ieee14_farm_with(int N) {
  std::string farm_text = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  farm_text.replace(farm_text.find("N 30\n"), 5, "N " + std::to_string(N) + "\n");
  return farm_text;
}

void write_case(const TempDir& dir, const std::string& farm_text) {
  dir.write("windfarm.txt", farm_text);
  dir.write("windsystem.txt", testing::read_file(testing::example_dir("ieee14") + "windsystem.txt"));
}

// The example farm grown to 400 turbines at the strongest wind: beyond what the
// joint iteration reaches, within what the network can take (about 530).
// The full Newton method's report holds the physics to the printed digits.
TEST(Fallback, AFarmBetweenTheTwoLimitsIsSolvedAndReported) {
  testing::Example e = testing::load_example("ieee14");
  const std::string farm_text = ieee14_farm_with(400);
  e.farm = testing::farm_from(farm_text);
  TempDir dir;
  write_case(dir, farm_text);
  const ProgramRun program = testing::run_program(dir, "17\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const std::string result = dir.read("result.txt");
  const std::size_t switched = result.find("\n上述迭代未收敛，以下结果由完整牛顿法求得\n");
  ASSERT_NE(switched, std::string::npos) << result;
  EXPECT_EQ(result.find("潮流计算"), std::string::npos);
  // The full method's log lines in the iteration log's format, then the rule.
  std::istringstream log(result.substr(result.find('\n', switched + 1) + 1));
  std::string line;
  int count = 0;
  while (std::getline(log, line) && line != std::string(29, '-')) {
    EXPECT_EQ(line.size(), 32u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 4)), ++count);
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 10);

  const PrintedReport r = parse_report(result);
  ASSERT_EQ(r.buses.size(), static_cast<std::size_t>(e.net.bus_count() + 1));
  check_power_balance(e, r);
  check_bus_mismatches(e, r);
  check_flows_add_up(e, r);
  EXPECT_NEAR(r.buses[e.farm.bus].Pg, 400 * 0.00635, kHalfDigit);  // Pe = Pm
}

TEST(Fallback, AFarmBeyondTheLimitNamesBothPowers) {
  const std::string farm_text = ieee14_farm_with(600);
  const WindFarm farm = testing::farm_from(farm_text);
  const Network net = testing::load_example("ieee14").net;
  const std::optional<Nose> nose = farms_limit({farm}, net, dense_solvers());
  ASSERT_TRUE(nose);
  TempDir dir;
  write_case(dir, farm_text);
  const ProgramRun program = testing::run_program(dir, "17\n");
  EXPECT_EQ(program.status, 3);
  std::ostringstream expected;
  expected << std::fixed << std::setprecision(6) << "\n完整牛顿法：风电场机械功率 " << 600 * 0.00635
           << " p.u. 超过电网所能接纳的最大功率 " << nose->P << " p.u.，没有运行点\n";
  const std::string result = dir.read("result.txt");
  EXPECT_EQ(result.substr(result.size() - expected.str().size()), expected.str()) << result;
}

void write_fixture(const TempDir& dir, const std::string& name) {
  for (const char* file : {"windfarm.txt", "windsystem.txt"})
    dir.write(file, testing::read_file(testing::fixture_dir(name) + file));
}

// The joint iteration converges on the far side of the tie's power-angle
// curve: a true solution with the tie 7-8 at 127.95 degrees, beyond its
// largest transfer.  The program says so after the iteration's log and
// reports the stable point, the tie at 59.8938676221 degrees and the slack
// bus taking -3.14522731885 p.u. (tests/reference/README.md, `far_side`).
TEST(Fallback, TheFarSideOfATieGivesWayToTheStablePoint) {
  TempDir dir;
  write_fixture(dir, "far_side");
  const ProgramRun program = testing::run_program(dir, "17\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const std::string result = dir.read("result.txt");
  const std::string switched = "上述迭代收敛到的运行点不在稳定分支上，以下结果由完整牛顿法求得";
  ASSERT_NE(result.find("\n" + switched + "\n"), std::string::npos) << result;
  // The heading, the joint iteration's steps 1, 2, ..., the line, the full
  // method's steps from 1, the rule.
  std::istringstream lines(result);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  ASSERT_NE(line.find("迭代次数"), std::string::npos) << line;
  int joint_steps = 0;
  while (std::getline(lines, line) && line != switched) {
    ASSERT_EQ(line.size(), 32u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 4)), ++joint_steps);
  }
  EXPECT_EQ(joint_steps, 24);
  int full_steps = 0;
  while (std::getline(lines, line) && line != std::string(29, '-')) {
    ASSERT_EQ(line.size(), 32u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 4)), ++full_steps);
  }
  EXPECT_GE(full_steps, 1);

  const PrintedReport r = parse_report(result);
  const testing::Fixture f = testing::load_fixture("far_side");
  const Example e{f.farms[0], f.net, f.as_written};
  ASSERT_EQ(r.buses.size(), static_cast<std::size_t>(e.net.bus_count() + 1));
  EXPECT_NE(result.find("\n   7   1.015000  59.893868 "), std::string::npos);
  EXPECT_NE(result.find("\n8 (-3.145227,"), std::string::npos);
  EXPECT_NEAR(r.buses[7].theta_deg, 59.8938676221, kHalfDigit);
  EXPECT_NEAR(r.buses[8].Pg, -3.14522731885, kHalfDigit);
  check_power_balance(e, r);
  check_bus_mismatches(e, r);
  check_flows_add_up(e, r);
}

// At the strongest wind the farm's 400 x 0.00635 = 2.54 p.u. is more than
// this network takes: its stable branch ends at lambda_max = 0.891832286901
// (tests/reference/README.md, `beyond_limit`), and the message names
// lambda_max Pm = 2.26525400873 p.u.
TEST(Fallback, BeyondTheNetworksLimitTheMessageNamesTheLargestPower) {
  TempDir dir;
  write_fixture(dir, "beyond_limit");
  const ProgramRun program = testing::run_program(dir, "17\n");
  EXPECT_EQ(program.status, 3);
  const std::string expected =
      "\n完整牛顿法：风电场机械功率 2.540000 p.u. 超过电网所能接纳的最大功率 2.265254 p.u.，没有运行点\n";
  const std::string result = dir.read("result.txt");
  ASSERT_GE(result.size(), expected.size());
  EXPECT_EQ(result.substr(result.size() - expected.size()), expected) << result;
}

// Where the stable branch has no start, the report says why: the network
// has no solution even without the farm, or only without the machines'
// magnetising draw.  The farm of 400 machines draws V^2/Xm with
// Xm = 1.4125 p.u.; behind the short line 1-2 that is a shunt of -j0.703 at
// bus 2, whose Thevenin source from the slack bus (E = 0.9343, X = 0.09343)
// carries at most E^2 / 2X = 4.67 p.u. to a load of unity power factor,
// against 5 p.u. without it: a load of 4.8 p.u. at bus 2 is carried by the
// network alone and not with the machines at slip 0.
TEST(Fallback, WithoutABaseSolutionTheReportSaysWhy) {
  struct Case {
    const char* network;
    const char* message;
  };
  for (const Case& c :
       {Case{"3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n",
             "完整牛顿法：不计风电场时电网也没有潮流解"},
        Case{"3\n1 0 0 0 0 0 0 0\n2 0 480 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0 0.01 0\n2 3 0 0.1 0\n0\n",
             "完整牛顿法：电网在转差为 0 时承担不了发电机的励磁无功，没有潮流解"}}) {
    TempDir dir;
    dir.write("windfarm.txt", testing::read_file(testing::fixture_dir("tie_fold") + "windfarm.txt"));
    dir.write("windsystem.txt", c.network);
    const ProgramRun program = testing::run_program(dir, "17\n");
    EXPECT_EQ(program.status, 3) << c.message;
    const std::string result = dir.read("result.txt");
    const std::string tail = "\n" + std::string(c.message) + "\n";
    ASSERT_GE(result.size(), tail.size());
    EXPECT_EQ(result.substr(result.size() - tail.size()), tail) << result;
  }
}

}  // namespace
}  // namespace windflow
