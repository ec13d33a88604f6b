#include "solver/injections.h"

#include <cmath>

namespace windflow {

Injections::Injections(const Admittance& Y)
    : Y_(Y),
      p_(Y.nonzeros(), 0.0),
      q_(Y.nonzeros(), 0.0),
      P_(Y.n(), 0.0),
      Q_(Y.n(), 0.0),
      SP_(Y.n(), 0.0),
      SQ_(Y.n(), 0.0) {
  pair_.assign(Y.nonzeros(), -1);
  // Row by row, the entries (j, i) of each row j come in the order of i:
  // where the pattern is symmetric, as a network's is, each is the first of
  // its row not yet taken.  An entry above the diagonal opens its pair; the
  // one below, in a later row, finds it at its mirror.
  int pairs = 0;
  std::vector<int> next(Y.n());
  for (int j = 0; j < Y.n(); ++j) next[j] = Y.row_begin(j);
  for (int i = 0; i < Y.n(); ++i)
    for (int k = Y.row_begin(i); k < Y.row_end(i); ++k) {
      const int j = Y.column(k);
      const bool in_turn = next[j] < Y.row_end(j) && Y.column(next[j]) == i;
      const int mirror = in_turn ? next[j]++ : Y.find(j, i);
      if (j > i) pair_[k] = pairs++;
      if (j < i && mirror >= 0) pair_[k] = pair_[mirror];
    }
  cos_.assign(pairs, 1.0);
  sin_.assign(pairs, 0.0);
}

double Injections::p(int i, int j) const {
  const int k = Y_.find(i, j);
  return k < 0 ? 0.0 : p_[k];
}

double Injections::q(int i, int j) const {
  const int k = Y_.find(i, j);
  return k < 0 ? 0.0 : q_[k];
}

double reactive_injection(const Admittance& Y, int i, const std::vector<double>& V, const std::vector<double>& theta) {
  double Q = 0.0;
  for (int k = Y.row_begin(i); k < Y.row_end(i); ++k) {
    const int j = Y.column(k);
    double c = 1.0;
    double s = 0.0;
    if (j != i) {
      const double theta_ij = theta[i] - theta[j];
      c = std::cos(theta_ij);
      s = std::sin(theta_ij);
    }
    const double q = Y.G(k) * s - Y.B(k) * c;
    Q += V[j] * q;
  }
  return Q * V[i];
}

void Injections::update(const std::vector<double>& V, const std::vector<double>& theta) {
  const int n = Y_.n();
  for (int i = 0; i < n; ++i) {
    double P = 0.0;
    double Q = 0.0;
    double SP = 0.0;
    double SQ = 0.0;
    for (int k = Y_.row_begin(i); k < Y_.row_end(i); ++k) {
      const int j = Y_.column(k);
      double c = 1.0;
      double s = 0.0;
      if (j > i || (j < i && pair_[k] < 0)) {
        const double theta_ij = theta[i] - theta[j];
        c = std::cos(theta_ij);
        s = std::sin(theta_ij);
        if (j > i) {
          cos_[pair_[k]] = c;
          sin_[pair_[k]] = s;
        }
      } else if (j < i) {
        // theta_ji = -theta_ij exactly, and cos and sin are even and odd to
        // the bit: the mirror's cosine, its sine negated, but for equal
        // angles, whose difference is +0 both ways.
        c = cos_[pair_[k]];
        s = sin_[pair_[k]] == 0.0 ? 0.0 : -sin_[pair_[k]];
      }
      const double p = Y_.G(k) * c + Y_.B(k) * s;
      const double q = Y_.G(k) * s - Y_.B(k) * c;
      p_[k] = p;
      q_[k] = q;
      P += V[j] * p;
      Q += V[j] * q;
      if (j == i) continue;
      SP += V[j] * p;
      SQ += V[j] * q;
    }
    P_[i] = P * V[i];
    Q_[i] = Q * V[i];
    SP_[i] = SP;
    SQ_[i] = SQ;
  }
}

}  // namespace windflow
