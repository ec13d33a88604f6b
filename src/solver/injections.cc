#include "solver/injections.h"

#include <cmath>

namespace windflow {

Injections::Injections(const Admittance& Y)
    : Y_(Y), n_(Y.G.order()), p_(n_), q_(n_), P_(n_, 0.0), Q_(n_, 0.0), SP_(n_, 0.0), SQ_(n_, 0.0) {}

void Injections::update(const std::vector<double>& V, const std::vector<double>& theta) {
  const int n = n_;
  for (int i = 0; i < n; ++i) {
    double* __restrict pi = p_.row(i);
    double* __restrict qi = q_.row(i);
    const double* G = Y_.G.row(i);
    const double* B = Y_.B.row(i);
    for (int j = 0; j < n; ++j) {
      double c = 1.0;
      double s = 0.0;
      if (j != i) {
        const double theta_ij = theta[i] - theta[j];
        c = std::cos(theta_ij);
        s = std::sin(theta_ij);
      }
      pi[j] = G[j] * c + B[j] * s;
      qi[j] = G[j] * s - B[j] * c;
    }
    double P = 0.0;
    double Q = 0.0;
    double SP = 0.0;
    double SQ = 0.0;
    for (int j = 0; j < n; ++j) {
      P += V[j] * pi[j];
      Q += V[j] * qi[j];
      if (j == i) continue;
      SP += V[j] * pi[j];
      SQ += V[j] * qi[j];
    }
    P_[i] = P * V[i];
    Q_[i] = Q * V[i];
    SP_[i] = SP;
    SQ_[i] = SQ;
  }
}

}  // namespace windflow
