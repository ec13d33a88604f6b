/*
 * Compares the printed branch flows, shunt powers and total losses with text built independently
 * for a small network. The voltages and angles are set by hand, not solved for, so the flows need
 * not balance any bus. One report call writes through ReportStreams into two string sinks, and the
 * expected numbers come from branch_flow at the same point.
 */
#include "report/branch_report.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "network/branch_model.h"
#include "support/test_support.h"
#include "platform/text_output.h"

namespace windflow {
namespace {

// Bus 1 (the farm's, a PQ bus) and the slack bus 2 joined by a line of total
// charging 0.04 and a transformer written from bus 2 with its ratio at bus 1.
Network two_buses(const std::string& shunts) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  // The shunt section ends the network text, so the argument must start with its own count: "0\n"
  // for none, "1\n" and a row for one.
  return testing::network_as_written(
      "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n2\n1 2 0.01 0.1 0.04\n2 -1 0.0 0.2 0.98\n" + shunts, farm);
}

OperatingPoint state(double V1, double theta1, double V2, double theta2) {
  OperatingPoint point;
  point.V = {V1, V2};
  point.theta = {theta1, theta2};
  return point;
}

TEST(BranchReport, TablesAndLosses) {
  const Network net = two_buses("1\n2 0.01 0.3\n");
  const OperatingPoint point = state(1.0, 0.0, 0.95, -0.1);
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  report_branch_flows(net, point, out);
  EXPECT_EQ(console.text, result.text);

  const BranchFlow a = branch_flow(net.branches[0], point.V, point.theta);
  const BranchFlow b = branch_flow(net.branches[1], point.V, point.theta);
  const double V2sq = 0.95 * 0.95;
  std::ostringstream expected;
  expected.setf(std::ios::fixed);
  expected.precision(6);
  const std::string rule(104, '-');
  expected << rule << "\n输出线路功率\n   i   j       Pij         Qij         Pji         Qji\n";
  expected << "   1   2" << std::setw(12) << a.Pij << std::setw(12) << a.Qij << std::setw(12) << a.Pji
           << std::setw(12) << a.Qji << "\n";
  expected << "   2   1" << std::setw(12) << b.Pij << std::setw(12) << b.Qij << std::setw(12) << b.Pji
           << std::setw(12) << b.Qji << "\n";
  expected << "接地支路\n节点号     Pij         Qij\n";
  // With V2 = 0.95 the square is 0.9025, so the shunt takes 0.009025 active and -0.270750
  // reactive; the minus is there because a positive susceptance supplies reactive power.
  expected << "   2" << std::setw(12) << V2sq * 0.01 << std::setw(12) << -V2sq * 0.3 << "\n" << rule << "\n";
  // A branch's loss is the sum of the powers entering at its two ends; the shunt's consumption is
  // added to it.
  expected << "Ploss=" << a.Pij + a.Pji + b.Pij + b.Pji + V2sq * 0.01 << "\n";
  expected << "Qloss=" << a.Qij + a.Qji + b.Qij + b.Qji - V2sq * 0.3 << "\n";
  EXPECT_EQ(result.text, expected.str());
}

TEST(BranchReport, WithoutShuntsTheHeadingsStay) {
  Network net = two_buses("0\n");
  net.branches.pop_back();  // the line alone: at a flat state it only charges
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  report_branch_flows(net, state(1.0, 0.0, 1.0, 0.0), out);
  const std::string rule(104, '-');
  // Equal voltages drive no series current, and each end takes half the charging, -0.02, hence
  // Qloss of -0.04. The rule directly after the headings shows that no shunt row was printed.
  EXPECT_NE(result.text.find("接地支路\n节点号     Pij         Qij\n" + rule + "\nPloss=0.000000\nQloss=-0.040000\n"),
            std::string::npos)
      << result.text;
}

}  // namespace
}  // namespace windflow
