#include "solver/workspace.h"

#include <cmath>

namespace windflow {

void AngleTable::update(const std::vector<Bus>& buses, int n) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (j == i) {
        cos(i, i) = 1.0;
        sin(i, i) = 0.0;
        continue;
      }
      const double theta_ij = buses[i].theta - buses[j].theta;
      cos(i, j) = std::cos(theta_ij);
      sin(i, j) = std::sin(theta_ij);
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
