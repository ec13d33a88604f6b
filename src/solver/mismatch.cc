#include "solver/mismatch.h"

#include <cmath>

namespace windflow {

double power_mismatch(const std::vector<Bus>& buses, const Admittance& /*Y*/, SolverWorkspace& ws, double Pe,
                      double Pm) {
  const UnknownLayout& at = ws.at;
  const int n = at.n;
  const int m = at.m;
  const Matrix& p = ws.angles.p;
  const Matrix& q = ws.angles.q;
  std::vector<double>& dx = ws.dx;
  // P_i = V_i * sum_j V_j (G_ij cos theta_ij + B_ij sin theta_ij), every bus but the slack
  for (int i = 1; i <= n - 1; ++i) {
    double S = 0.0;
    for (int j = 1; j <= n; ++j) S += buses[j].V * p(i, j);
    dx[at.angle(i)] = ws.Pspec[i] - S * buses[i].V;
  }
  // Q_i = V_i * sum_j V_j (G_ij sin theta_ij - B_ij cos theta_ij), PQ buses only
  for (int i = 1; i <= m; ++i) {
    double S = 0.0;
    for (int j = 1; j <= n; ++j) S += buses[j].V * q(i, j);
    dx[at.voltage(i)] = ws.Qspec[i] - S * buses[i].V;
  }
  // Electrical minus mechanical: the iteration adds the slip correction.
  dx[at.slip()] = Pe - Pm;

  double largest = dx[1];
  for (int k = 1; k <= at.order() - 1; ++k)
    if (!(std::fabs(largest) >= std::fabs(dx[k]))) largest = dx[k];
  return largest;
}

}  // namespace windflow
