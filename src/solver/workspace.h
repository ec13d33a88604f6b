// What one power flow works in: the layout of the unknowns, the specified
// injections, the mismatch and correction vector, the Jacobian and the table
// of angle-difference cosines and sines.  Sized once from the network, so the
// iteration allocates nothing.
#pragma once

#include <vector>

#include "input/network_file.h"
#include "network/admittance.h"
#include "network/matrix.h"

namespace windflow {

// Rows of the mismatch vector and columns of the Jacobian:
//   angle(i)    i = 1..n-1   active power of bus i, unknown theta_i
//   voltage(i)  i = 1..m     reactive power of PQ bus i, unknown V_i
//   slip()                   the generators' power balance, unknown s
struct UnknownLayout {
  int n = 0;
  int m = 0;
  int angle(int i) const { return i; }
  int voltage(int i) const { return n - 1 + i; }
  int slip() const { return n + m; }
  int order() const { return n + m; }
};

// cos and sin of theta_i - theta_j for every pair of buses at one state, and
// the bracketed terms of the power sums that the mismatch and the Jacobian
// share:
//   p_ij = G_ij cos theta_ij + B_ij sin theta_ij,   q_ij = G_ij sin theta_ij - B_ij cos theta_ij.
struct AngleTable {
  explicit AngleTable(int n) : cos(n), sin(n), p(n), q(n) {}
  void update(const std::vector<Bus>& buses, const Admittance& Y, int n);
  Matrix cos;
  Matrix sin;
  Matrix p;
  Matrix q;
};

struct SolverWorkspace {
  explicit SolverWorkspace(const Network& net);

  UnknownLayout at;
  std::vector<double> Pspec;  // 1..n-1
  std::vector<double> Qspec;  // 1..m
  std::vector<double> dx;     // 1..n+m, laid out as `at`
  Matrix J;                   // order n+m
  AngleTable angles;
};

}  // namespace windflow
