#include "report/bus_report.h"

#include <iomanip>
#include <string>

#include "model/units.h"
#include "report/layout.h"

namespace windflow {

void report_bus_results(const Network& net, const OperatingPoint& point, ReportStreams& out) {
  const std::vector<Bus>& buses = net.buses;
  out.line() << std::setw(4) << "节点号" << std::setw(11) << "电压幅值" << std::setw(11) << "电压相角"
             << std::setw(11) << "负荷有功" << std::setw(11) << "负荷无功" << std::setw(11) << "发出有功"
             << std::setw(11) << "发出无功" << std::setw(11) << "节点类型";
  out.to_both();
  int slack = 0;
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& b = buses[k];
    out.line() << std::setw(4) << b.number << std::setw(11) << point.V[k] << std::setw(11) << degrees(point.theta[k])
               << std::setw(11) << b.Pl << std::setw(11) << b.Ql << std::setw(11) << point.Pg[k] << std::setw(11)
               << point.Qg[k] << std::setw(8) << type_code(b.type);
    out.to_both();
    if (b.type == BusType::kSlack) slack = k;
  }

  out.line() << "平衡节点功率向量 ";
  out.to_both();
  out.line() << buses[slack].number << " (" << point.Pg[slack] << "," << point.Qg[slack] << ")";
  out.to_both();
  out.line() << std::string(kSectionRuleWidth, '-');
  out.to_both();

  out.line() << std::setw(6) << "PV节点号" << std::setw(12) << "无功功率";
  out.to_both();
  for (int k = 0; k < net.bus_count(); ++k) {
    if (buses[k].type != BusType::kPV) continue;
    out.line() << std::setw(4) << buses[k].number << std::setw(16) << point.Qg[k];
    out.to_both();
  }
}

}  // namespace windflow
