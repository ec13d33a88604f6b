#include "solver/bus_powers.h"

#include <cmath>

namespace windflow {

void complete_bus_powers(Network& net, const Admittance& Y) {
  const int n = net.n;
  std::vector<Bus>& buses = net.buses;
  const Matrix& G = Y.G;
  const Matrix& B = Y.B;
  for (int k = 1; k <= n; ++k) {
    if (buses[k].type != kPV) continue;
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

}  // namespace windflow
