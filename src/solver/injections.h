// The injections kernel: the power each bus injects into the network at one
// state, and the terms their partial derivatives are made of.  Both solution
// methods (the joint iteration and the exact Newton method) and the powers
// of the solution are built on it, so each sum is written once.
//
// With theta_ij = theta_i - theta_j and Y = G + jB:
//   p_ij = G_ij cos theta_ij + B_ij sin theta_ij
//   q_ij = G_ij sin theta_ij - B_ij cos theta_ij
//   P_i  = V_i sum_j V_j p_ij        Q_i  = V_i sum_j V_j q_ij      (every j, i included)
//   SP_i = sum_{j != i} V_j p_ij     SQ_i = sum_{j != i} V_j q_ij   (the other buses)
// and the partial derivatives, the voltages as relative changes (V_j d/dV_j):
//   dP_i/dtheta_j = V_i V_j q_ij     V_j dP_i/dV_j = V_i V_j p_ij    (j != i)
//   dQ_i/dtheta_j = -V_i V_j p_ij    V_j dQ_i/dV_j = V_i V_j q_ij
//   dP_i/dtheta_i = -V_i SQ_i        V_i dP_i/dV_i = V_i SP_i + 2 V_i^2 G_ii
//   dQ_i/dtheta_i =  V_i SP_i        V_i dQ_i/dV_i = V_i SQ_i - 2 V_i^2 B_ii
// Every sum runs over j in increasing order from 0.0, over the entries of Y
// that a branch or a shunt makes: a pair of buses that no branch joins adds
// a term of exactly zero, which changes no sum.
#pragma once

#include <vector>

#include "network/admittance.h"

namespace windflow {

class Injections {
 public:
  // Sized once for the network of Y; Y must outlive the kernel.
  explicit Injections(const Admittance& Y);

  // The terms at the state (V, theta), every bus.
  void update(const std::vector<double>& V, const std::vector<double>& theta);

  int n() const { return Y_.n(); }
  double P(int i) const { return P_[i]; }
  double Q(int i) const { return Q_[i]; }
  double SP(int i) const { return SP_[i]; }
  double SQ(int i) const { return SQ_[i]; }
  // p_ij and q_ij of the entry k of Y (network/admittance.h), 0 for a pair
  // of buses that no branch joins.
  double p(int k) const { return p_[k]; }
  double q(int k) const { return q_[k]; }
  double p(int i, int j) const;
  double q(int i, int j) const;

  const Admittance& Y() const { return Y_; }

 private:
  const Admittance& Y_;
  // By entry (i, j) of Y off its diagonal, the place in cos_ and sin_ of
  // the pair {i, j}, or -1 below the diagonal where (j, i) is no entry.
  std::vector<int> pair_;
  std::vector<double> cos_;  // cos and sin of theta_ij, j > i, by pair
  std::vector<double> sin_;
  std::vector<double> p_;  // by entry of Y
  std::vector<double> q_;
  std::vector<double> P_;  // by bus
  std::vector<double> Q_;
  std::vector<double> SP_;
  std::vector<double> SQ_;
};

// Q_i of Y's network at the state (V, theta) alone, without a kernel: the
// bits Injections::update gives it (the same terms in the same order; a
// mirror's cos and sin there are those of this entry's own angle to the bit).
double reactive_injection(const Admittance& Y, int i, const std::vector<double>& V, const std::vector<double>& theta);

}  // namespace windflow
