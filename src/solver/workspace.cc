/*
 * Fills the table of angle terms for one state and sizes the solver's arrays. Indices run from 1,
 * so Qspec and dx hold one place more than their unknowns and place 0 is unused.
 */
#include "solver/workspace.h"

#include <cmath>

namespace windflow {

void AngleTable::update(const std::vector<Bus>& buses, const Admittance& Y, int n) {
  for (int i = 1; i <= n; ++i) {
    double* __restrict c = cos.row(i);
    double* __restrict s = sin.row(i);
    double* __restrict pi = p.row(i);
    double* __restrict qi = q.row(i);
    const double* G = Y.G.row(i);
    const double* B = Y.B.row(i);
    for (int j = 1; j <= n; ++j) {
      if (j == i) {
        // The angle difference is 0 here, which leaves p_ii = G_ii and q_ii = -B_ii.
        c[j] = 1.0;
        s[j] = 0.0;
      } else {
        const double theta_ij = buses[i].theta - buses[j].theta;
        c[j] = std::cos(theta_ij);
        s[j] = std::sin(theta_ij);
      }
      pi[j] = G[j] * c[j] + B[j] * s[j];
      qi[j] = G[j] * s[j] - B[j] * c[j];
    }
  }
}

SolverWorkspace::SolverWorkspace(const Network& net)
    : at{net.n, net.m},
      Pspec(net.n, 0.0),
      Qspec(net.m + 1, 0.0),
      dx(net.n + net.m + 1, 0.0),
      J(net.n + net.m),
      angles(net.n) {}

}  // namespace windflow
