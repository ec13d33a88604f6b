/*
 * Prints the power at both ends of each branch, the power of each shunt and the network's losses.
 * The figures are computed from the point's V and theta as they are printed, and nothing is
 * stored. Each row is built in the one line buffer of ReportStreams, so it has to be sent before
 * line() clears that buffer for the next.
 */
#include "report/branch_report.h"

#include <string>

#include "network/branch_model.h"
#include "report/rule_widths.h"

namespace windflow {

void report_branch_flows(const Network& net, const OperatingPoint& point, ReportStreams& out) {
  const std::string rule(kSectionRuleWidth, '-');
  out.line() << rule;
  out.to_both();
  out.line() << "输出线路功率";
  out.to_both();
  out.line() << width(4) << "i" << width(4) << "j" << width(10) << "Pij" << width(12) << "Qij"
             << width(12) << "Pji" << width(12) << "Qji";
  out.to_both();
  for (const Branch& br : net.branches) {
    const BranchFlow f = branch_flow(br, point.V, point.theta);
    // from and to are positions in net.buses, not bus numbers; the row shows the number the bus
    // carries.
    out.line() << width(4) << net.buses[br.from].number << width(4) << net.buses[br.to].number
               << width(12) << f.Pij << width(12) << f.Qij << width(12) << f.Pji << width(12) << f.Qji;
    out.to_both();
  }

  out.line() << width(8) << "接地支路";
  out.to_both();
  out.line() << width(4) << "节点号" << width(8) << "Pij" << width(12) << "Qij";
  out.to_both();
  for (const Shunt& shunt : net.shunts) {
    const ShuntPower p = shunt_power(shunt, point.V);
    out.line() << width(4) << net.buses[shunt.bus].number << width(12) << p.P << width(12) << p.Q;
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
