#include "solver/mismatch.h"

#include <cmath>

namespace windflow {

double power_mismatch(const std::vector<double>& Pspec, const std::vector<double>& Qspec, const Matrix& G,
                      const Matrix& B, const std::vector<Bus>& buses, std::vector<double>& dx, int n, int m,
                      double Pe, double Pm) {
  // P_i = V_i * sum_j V_j (G_ij cos theta_ij + B_ij sin theta_ij), every bus but the slack
  for (int i = 1; i <= n - 1; ++i) {
    double S = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double theta_ij = buses[i].theta - buses[j].theta;
      S += buses[j].V * (G(i, j) * std::cos(theta_ij) + B(i, j) * std::sin(theta_ij));
    }
    dx[i] = Pspec[i] - S * buses[i].V;
  }
  // Q_i = V_i * sum_j V_j (G_ij sin theta_ij - B_ij cos theta_ij), PQ buses only
  for (int i = 1; i <= m; ++i) {
    double S = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double theta_ij = buses[i].theta - buses[j].theta;
      S += buses[j].V * (G(i, j) * std::sin(theta_ij) - B(i, j) * std::cos(theta_ij));
    }
    dx[n + i - 1] = Qspec[i] - S * buses[i].V;
  }
  // Electrical minus mechanical: the iteration adds the slip correction.
  dx[n + m] = Pe - Pm;

  double largest = dx[1];
  for (int k = 1; k <= n + m - 1; ++k)
    if (!(std::fabs(largest) >= std::fabs(dx[k]))) largest = dx[k];
  return largest;
}

}  // namespace windflow
