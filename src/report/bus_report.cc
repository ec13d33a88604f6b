#include "report/bus_report.h"

#include <iomanip>
#include <string>

#include "report/layout.h"

namespace windflow {

void report_bus_results(const Network& net, ReportStreams& out) {
  const std::vector<Bus>& buses = net.buses;
  out.line() << std::setw(4) << "节点号" << std::setw(11) << "电压幅值" << std::setw(11) << "电压相角"
             << std::setw(11) << "负荷有功" << std::setw(11) << "负荷无功" << std::setw(11) << "发出有功"
             << std::setw(11) << "发出无功" << std::setw(11) << "节点类型";
  out.to_both();
  for (int k = 1; k <= net.n; ++k) {
    const Bus& b = buses[k];
    out.line() << std::setw(4) << k << std::setw(11) << b.V << std::setw(11) << degrees(b.theta) << std::setw(11)
               << b.Pl << std::setw(11) << b.Ql << std::setw(11) << b.Pg << std::setw(11) << b.Qg << std::setw(8)
               << b.type;
    out.to_both();
  }

  out.line() << "平衡节点功率向量 ";
  out.to_both();
  out.line() << net.slack << " (" << buses[net.slack].Pg << "," << buses[net.slack].Qg << ")";
  out.to_both();
  out.line() << std::string(kSectionRuleWidth, '-');
  out.to_both();

  out.line() << std::setw(6) << "PV节点号" << std::setw(12) << "无功功率";
  out.to_both();
  for (int k = 1; k <= net.n; ++k) {
    if (buses[k].type != kPV) continue;
    out.line() << std::setw(4) << k << std::setw(16) << buses[k].Qg;
    out.to_both();
  }
}

}  // namespace windflow
