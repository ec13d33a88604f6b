#include "report/branch_report.h"

#include <iomanip>
#include <string>

#include "network/branch_model.h"
#include "report/layout.h"

namespace windflow {

void report_branch_flows(const Network& net, const OperatingPoint& point, ReportStreams& out) {
  const std::string rule(kSectionRuleWidth, '-');
  out.line() << rule;
  out.to_both();
  out.line() << "输出线路功率";
  out.to_both();
  out.line() << std::setw(4) << "i" << std::setw(4) << "j" << std::setw(10) << "Pij" << std::setw(12) << "Qij"
             << std::setw(12) << "Pji" << std::setw(12) << "Qji";
  out.to_both();
  for (const Branch& br : net.branches) {
    const BranchFlow f = branch_flow(br, point.V, point.theta);
    out.line() << std::setw(4) << net.buses[br.from].number << std::setw(4) << net.buses[br.to].number
               << std::setw(12) << f.Pij << std::setw(12) << f.Qij << std::setw(12) << f.Pji << std::setw(12) << f.Qji;
    out.to_both();
  }

  out.line() << std::setw(8) << "接地支路";
  out.to_both();
  out.line() << std::setw(4) << "节点号" << std::setw(8) << "Pij" << std::setw(12) << "Qij";
  out.to_both();
  for (const Shunt& shunt : net.shunts) {
    const ShuntPower p = shunt_power(shunt, point.V);
    out.line() << std::setw(4) << net.buses[shunt.bus].number << std::setw(12) << p.P << std::setw(12) << p.Q;
    out.to_both();
  }

  const Losses losses = network_losses(net, point.V, point.theta);
  out.line() << rule;
  out.to_both();
  out.line() << "Ploss=" << losses.Ploss;
  out.to_both();
  out.line() << "Qloss=" << losses.Qloss;
  out.to_both();
}

}  // namespace windflow
