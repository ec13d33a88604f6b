#include "report/bus_report.h"

#include <cmath>
#include <iomanip>
#include <string>

namespace windflow {

void complete_bus_powers(int n, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                         const std::vector<int>& pv_buses, int npv) {
  for (int p = 1; p <= npv; ++p) {
    const int k = pv_buses[p];
    double S = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double theta_kj = buses[k].theta - buses[j].theta;
      S += buses[j].V * (G(k, j) * std::sin(theta_kj) - B(k, j) * std::cos(theta_kj));
    }
    buses[k].Qg = S * buses[k].V + buses[k].Ql;
  }
  double P = 0.0;
  double Q = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double c = std::cos(buses[n].theta - buses[j].theta);
    const double s = std::sin(buses[n].theta - buses[j].theta);
    P += buses[j].V * (G(n, j) * c + B(n, j) * s);
    Q += buses[j].V * (G(n, j) * s - B(n, j) * c);
  }
  buses[n].Pg = P * buses[n].V + buses[n].Pl;
  buses[n].Qg = Q * buses[n].V + buses[n].Ql;
}

void report_bus_results(int n, std::vector<Bus>& buses, const Matrix& G, const Matrix& B,
                        const std::vector<int>& pv_buses, int npv, int slack, ReportStreams& out) {
  complete_bus_powers(n, buses, G, B, pv_buses, npv);
  const double pi = 2 * std::asin(1.0);

  out.line() << std::setw(4) << "节点号" << std::setw(11) << "电压幅值" << std::setw(11) << "电压相角"
             << std::setw(11) << "负荷有功" << std::setw(11) << "负荷无功" << std::setw(11) << "发出有功"
             << std::setw(11) << "发出无功" << std::setw(11) << "节点类型";
  out.to_both();
  for (int k = 1; k <= n; ++k) {
    const Bus& b = buses[k];
    out.line() << std::setw(4) << k << std::setw(11) << b.V << std::setw(11) << b.theta * 180 / pi
               << std::setw(11) << b.Pl << std::setw(11) << b.Ql << std::setw(11) << b.Pg << std::setw(11)
               << b.Qg << std::setw(8) << b.type;
    out.to_both();
  }

  out.line() << "平衡节点功率向量 ";
  out.to_both();
  out.line() << slack << " (" << buses[slack].Pg << "," << buses[slack].Qg << ")";
  out.to_both();
  out.line() << std::string(104, '-');
  out.to_both();

  out.line() << std::setw(6) << "PV节点号" << std::setw(12) << "无功功率";
  out.to_both();
  for (int p = 1; p <= npv; ++p) {
    const int k = pv_buses[p];
    out.line() << std::setw(4) << k << std::setw(16) << buses[k].Qg;
    out.to_both();
  }
}

}  // namespace windflow
