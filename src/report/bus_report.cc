/*
 * Prints a solved operating point bus by bus, then the slack bus power and the reactive power of
 * the PV buses. The point's arrays run parallel to net.buses, so one index k serves them all. The
 * table loop also finds the slack bus, and so has to run before the line that uses it.
 */
#include "report/bus_report.h"

#include <string>

#include "model/units.h"
#include "report/rule_widths.h"

namespace windflow {

void report_bus_results(const Network& net, const OperatingPoint& point, ReportStreams& out) {
  const std::vector<Bus>& buses = net.buses;
  out.line() << width(4) << "节点号" << width(11) << "电压幅值" << width(11) << "电压相角"
             << width(11) << "负荷有功" << width(11) << "负荷无功" << width(11) << "发出有功"
             << width(11) << "发出无功" << width(11) << "节点类型";
  out.to_both();
  int slack = 0;
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& b = buses[k];
    out.line() << width(4) << b.number << width(11) << point.V[k] << width(11) << degrees(point.theta[k])
               << width(11) << b.Pl << width(11) << b.Ql << width(11) << point.Pg[k] << width(11)
               << point.Qg[k] << width(8) << type_code(b.type);
    out.to_both();
    // A position in net.buses, not a bus number. Where several buses have this type, the last one
    // is shown.
    if (b.type == BusType::kSlack) slack = k;
  }

  out.line() << "平衡节点功率向量 ";
  out.to_both();
  out.line() << buses[slack].number << " (" << point.Pg[slack] << "," << point.Qg[slack] << ")";
  out.to_both();
  out.line() << std::string(kSectionRuleWidth, '-');
  out.to_both();

  out.line() << width(6) << "PV节点号" << width(12) << "无功功率";
  out.to_both();
  for (int k = 0; k < net.bus_count(); ++k) {
    if (buses[k].type != BusType::kPV) continue;
    out.line() << width(4) << buses[k].number << width(16) << point.Qg[k];
    out.to_both();
  }
}

}  // namespace windflow
