#include "iteration/joint_iteration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "network/admittance.h"
#include "report/iteration_report.h"
#include "report/report_streams.h"
#include "support/test_support.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"
#include "platform/text_output.h"

namespace windflow {
namespace {

struct Solved {
  Network net;
  PowerFlowResult result;
  std::string console;
  std::string report;
  Admittance Y;
};

Solved solve(const Network& network, const WindFarm& farm, int wind_speed, double Pm,
             int max_iterations = kJointMaxIterations) {
  Solved out{network, {}, "", "", build_admittance(network)};
  JointWorkspace ws(out.net, out.Y);
  StringOutput console;
  StringOutput result;
  ReportStreams streams(console, result);
  IterationReport log(streams, shown_speed(wind_speed));
  out.result = solve_by_joint_iteration(out.net, farm, Pm, ws, log, max_iterations);
  out.console = console.text;
  out.report = result.text;
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void expect_solution(const Solved& solved, const WindFarm& farm, double Pm) {
  ASSERT_EQ(solved.result.status, PowerFlowStatus::kConverged) << solved.report;
  const Network& net = solved.net;
  const OperatingPoint& point = solved.result.point;
  const int n = net.bus_count();
  const int m = net.count(BusType::kPQ);
  const int w = net.index_of(farm.bus);
  // Mismatches recomputed at the final state with the generators at the final voltage and slip.
  const GeneratorPower gen = generator_power(point.V[w], solved.result.slip, farm);
  const double Pe = gen.Pe;
  const double Qe = gen.Qe;
  JointWorkspace ws(net, solved.Y);
  for (int i = 0; i < n - 1; ++i) ws.Pspec[i] = net.buses[i].Pg - net.buses[i].Pl;
  for (int i = 0; i < m; ++i) ws.Qspec[i] = net.buses[i].Qg - net.buses[i].Ql;
  ws.Pspec[w] = Pe;
  ws.Qspec[w] = Qe;
  ws.injections.update(point.V, point.theta);
  // The final state is one correction beyond a state within the tolerance, and the
  // iteration converges linearly and not monotonically: of the order of the
  // tolerance, not far below it.
  EXPECT_LT(std::fabs(power_mismatch(ws, Pe, Pm)), 5 * kJointTolerance);
  EXPECT_NEAR(Pe, Pm, 1e-5);
  // The wind bus keeps the powers of the last iteration's start, which lie within the tolerance.
  EXPECT_NEAR(point.Pg[w], Pe, 1e-4);
  EXPECT_NEAR(point.Qg[w], Qe, 1e-4);
  EXPECT_LT(solved.result.slip, 0.0);
}

TEST(JointIteration, SolvesTheFixtureNetworksAtEveryListedSpeed) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network three = testing::network_from(testing::kThreeBusText, farm);
  farm.bus = testing::kFiveBusWindBus;
  const Network five = testing::network_from(testing::kFiveBusText, farm);
  for (const TurbinePower& entry : kPowerTable) {
    const double Pm = farm.N * entry.per_unit;
    WindFarm at_one = farm;
    at_one.bus = 1;
    expect_solution(solve(three, at_one, entry.speed, Pm), at_one, Pm);
    expect_solution(solve(five, farm, entry.speed, Pm), farm, Pm);
  }
}

TEST(JointIteration, SolvesTheExampleNetworksAtEveryListedSpeed) {
  for (const char* name : testing::kExampleNames) {
    const testing::Example e = testing::load_example(name);
    for (const TurbinePower& entry : kPowerTable) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(entry.speed));
      const double Pm = e.farm.N * entry.per_unit;
      expect_solution(solve(e.net, e.farm, entry.speed, Pm), e.farm, Pm);
    }
  }
}

TEST(JointIteration, WritesTheSpeedLineHeadingLogLinesRuleAndTime) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(testing::kThreeBusText, farm);
  const Solved solved = solve(net, farm, 0, farm.N * 0.006);
  const std::vector<std::string> lines = lines_of(solved.report);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "当风速v为 13.500000m/s");
  EXPECT_EQ(lines[1], "迭代次数       转差s      最大功率误差");
  // Each log line is the count, the slip and the largest mismatch in widths 4, 10, 18.
  const int iterations = solved.result.iterations;
  for (int k = 1; k <= iterations; ++k) {
    const std::string& line = lines[1 + k];
    std::istringstream fields(line);
    int count = 0;
    double s = 0.0;
    double largest = 0.0;
    fields >> count >> s >> largest;
    std::ostringstream again;
    again.setf(std::ios::fixed);
    again.precision(6);
    again << std::setw(4) << count << std::setw(10) << s << std::setw(18) << largest;
    EXPECT_EQ(line, again.str());
    EXPECT_EQ(count, k);
  }
  std::ostringstream last;
  last.setf(std::ios::fixed);
  last.precision(6);
  last << solved.result.slip;
  EXPECT_NE(lines[1 + iterations].find(last.str()), std::string::npos);
  EXPECT_EQ(lines[2 + iterations], std::string(29, '-'));
  EXPECT_EQ(testing::mask_run_time(lines[3 + iterations]), "程序耗时:  #seconds\n");
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(4 + iterations));

  const std::vector<std::string> console = lines_of(solved.console);
  EXPECT_EQ(console[2 + iterations], std::string(34, '-'));
  EXPECT_EQ(testing::mask_run_time(console[3 + iterations]), "程序耗时：#seconds\n");
}

TEST(JointIteration, SpeedLineShowsTheSpeedAsTyped) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(testing::kThreeBusText, farm);
  EXPECT_EQ(lines_of(solve(net, farm, 9, 0.08).report)[0], "当风速v为  9.000000m/s");
  EXPECT_EQ(lines_of(solve(net, farm, -3, 0.0).report)[0], "当风速v为 -3.000000m/s");
}

// Bus 1 carries the farm and a shunt that takes exactly what the generators give at
// the starting slip; the line to the slack bus carries nothing at equal voltages.
TEST(JointIteration, AStartWithinToleranceStillWritesOneLineAndCorrects) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  const double Pe0 = generator_power(1.0, kStartSlip, farm).Pe;
  const double Qe0 = generator_power(1.0, kStartSlip, farm).Qe;
  const std::string text = "2\n1 0 0 0 0 0 0 1\n2 3 0 0 0 0 0 1\n1\n1 2 0.01 0.1 0\n1\n1 " + std::to_string(Pe0) +
                           " " + std::to_string(-Qe0) + "\n";
  farm.shunt_scale = 1.0;
  const Network net = testing::network_from(text, farm);
  // Mechanical power equal to the shunt's conductance load: balanced from the start but
  // for the rounding of the shunt values written with six decimals.
  const Solved solved = solve(net, farm, 11, net.shunts[0].G);
  ASSERT_EQ(solved.result.status, PowerFlowStatus::kConverged);
  EXPECT_EQ(solved.result.iterations, 1);
  EXPECT_NE(solved.result.point.V[0], 1.0);  // the correction was applied
  EXPECT_EQ(lines_of(solved.report)[2].substr(0, 4), "   1");
}

TEST(JointIteration, MechanicalPowerBeyondTheMachinesPeakFailsQuicklyWithAMessage) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(testing::kThreeBusText, farm);
  const double peak = 1.0 / (2 * (farm.X1 + farm.X2));
  const auto start = std::chrono::steady_clock::now();
  const Solved solved = solve(net, farm, 11, 2 * peak);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_NE(solved.result.status, PowerFlowStatus::kConverged);
  const std::vector<std::string> lines = lines_of(solved.report);
  EXPECT_NE(lines.back().find("潮流计算"), std::string::npos);
  EXPECT_EQ(solved.console, solved.report);  // no timing lines, so both streams agree
  EXPECT_EQ(solved.report.find("程序耗时"), std::string::npos);
}

TEST(JointIteration, TheIterationLimitEndsASlowCaseWithItsMessage) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(testing::kThreeBusText, farm);
  const Solved solved = solve(net, farm, 11, 0.135, 3);
  EXPECT_EQ(solved.result.status, PowerFlowStatus::kNoConvergence);
  EXPECT_EQ(solved.result.iterations, 3);
  const std::vector<std::string> lines = lines_of(solved.report);
  ASSERT_EQ(lines.size(), 6u);  // speed line, heading, three log lines, the message
  std::ostringstream largest;
  largest.setf(std::ios::fixed);
  largest.precision(6);
  largest << solved.result.largest;
  EXPECT_EQ(lines[5], "潮流计算不收敛：迭代 3 次后最大功率误差仍为 " + largest.str());
  EXPECT_EQ(solved.console, solved.report);
}

TEST(JointIteration, ASingularJacobianIsAFailureNotAResult) {
  // No branch at all: the wind bus's angle column is empty.
  WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n0\n0\n", farm);
  const Solved solved = solve(net, farm, 11, 0.1);
  EXPECT_EQ(solved.result.status, PowerFlowStatus::kNotFinite);
  const std::vector<std::string> lines = lines_of(solved.report);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "潮流计算失败：第 1 次迭代出现非有限数值（迭代发散、雅可比矩阵奇异或电压为零），没有结果");
}

}  // namespace
}  // namespace windflow
