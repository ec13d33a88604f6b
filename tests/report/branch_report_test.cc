#include "report/branch_report.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "network/branch_model.h"
#include "test_support.h"

namespace windflow {
namespace {

Network two_bus_network(double V1, double theta1, double V2, double theta2) {
  Network net;
  net.n = 2;
  net.buses.resize(3);
  net.buses[1].V = V1;
  net.buses[1].theta = theta1;
  net.buses[2].V = V2;
  net.buses[2].theta = theta2;
  return net;
}

TEST(BranchReport, TablesAndLosses) {
  Network net = two_bus_network(1.0, 0.0, 0.95, -0.1);
  net.branches = {{}, {1, 2, 0.01, 0.1, 0.02}, {2, -1, 0.0, 0.2, 0.98}};
  net.nbranch = 2;
  net.shunts = {{}, {2, 0.01, 0.3}};
  net.nshunt = 1;
  const std::vector<Bus>& buses = net.buses;
  const std::vector<Branch>& branches = net.branches;
  std::ostringstream console;
  std::ostringstream result;
  ReportStreams out(console, result);
  report_branch_flows(net, out);
  EXPECT_EQ(console.str(), result.str());

  const BranchFlow a = branch_flow(branches[1], buses);
  const BranchFlow b = branch_flow(branches[2], buses);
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
  expected << "   2" << std::setw(12) << V2sq * 0.01 << std::setw(12) << -V2sq * 0.3 << "\n" << rule << "\n";
  expected << "Ploss=" << a.Pij + a.Pji + b.Pij + b.Pji + V2sq * 0.01 << "\n";
  expected << "Qloss=" << a.Qij + a.Qji + b.Qij + b.Qji - V2sq * 0.3 << "\n";
  EXPECT_EQ(result.str(), expected.str());
}

TEST(BranchReport, WithoutShuntsTheHeadingsStay) {
  Network net = two_bus_network(1.0, 0.0, 1.0, 0.0);
  net.branches = {{}, {1, 2, 0.01, 0.1, 0.02}};
  net.nbranch = 1;
  net.shunts = {{}};
  std::ostringstream console;
  std::ostringstream result;
  ReportStreams out(console, result);
  report_branch_flows(net, out);
  const std::string rule(104, '-');
  EXPECT_NE(result.str().find("接地支路\n节点号     Pij         Qij\n" + rule + "\nPloss=0.000000\nQloss=-0.040000\n"),
            std::string::npos)
      << result.str();
}

}  // namespace
}  // namespace windflow
