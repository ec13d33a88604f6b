#include "solver/exact_newton.h"

#include <cmath>

#include "solver/gauss.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

constexpr int kMaxStepHalvings = 40;

double largest_of(const std::vector<double>& F, int order) {
  double largest = 0.0;
  for (int k = 1; k <= order; ++k)
    if (!(std::fabs(largest) >= std::fabs(F[k]))) largest = F[k];
  return largest;
}

double norm2(const std::vector<double>& F, int order) {
  double sum = 0.0;
  for (int k = 1; k <= order; ++k) sum += F[k] * F[k];
  return sum;
}

}  // namespace

ExactNewton::ExactNewton(const Network& net, const Admittance& Y, const WindFarm& farm)
    : Y_(Y),
      farm_(farm),
      at_{net.n, net.m},
      angles_(net.n),
      P_(net.n + 1, 0.0),
      Q_(net.n + 1, 0.0),
      F_(net.n + net.m + 1, 0.0),
      F_trial_(net.n + net.m + 1, 0.0),
      dx_(net.n + net.m + 1, 0.0),
      J_(net.n + net.m),
      trial_(net.buses) {}

void ExactNewton::computed_powers(const std::vector<Bus>& buses) {
  const int n = at_.n;
  angles_.update(buses, Y_, n);
  for (int i = 1; i <= n; ++i) {
    double P = 0.0;
    double Q = 0.0;
    for (int j = 1; j <= n; ++j) {
      P += buses[j].V * angles_.p(i, j);
      Q += buses[j].V * angles_.q(i, j);
    }
    P_[i] = buses[i].V * P;
    Q_[i] = buses[i].V * Q;
  }
}

double ExactNewton::mismatch(const std::vector<Bus>& buses, double s, bool slip_free, double Pm,
                             std::vector<double>& F) {
  const int w = farm_.bus;
  computed_powers(buses);
  for (int i = 1; i <= at_.n - 1; ++i) F[at_.angle(i)] = P_[i] - (buses[i].Pg - buses[i].Pl);
  for (int i = 1; i <= at_.m; ++i) F[at_.voltage(i)] = Q_[i] - (buses[i].Qg - buses[i].Ql);
  // The wind bus injects the generators' powers alone.
  const GeneratorPower gen = generator_power(buses[w].V, s, farm_);
  F[at_.angle(w)] = P_[w] - gen.Pe;
  F[at_.voltage(w)] = Q_[w] - gen.Qe;
  if (slip_free) F[at_.slip()] = gen.Pe - Pm;
  return largest_of(F, slip_free ? at_.order() : at_.order() - 1);
}

// With P_i, Q_i the computed injections and the angle differences of the
// state, for j != i:
//   dP_i/dtheta_j =  V_i V_j (G_ij sin - B_ij cos)    dP_i/dV_j = V_i (G_ij cos + B_ij sin)
//   dQ_i/dtheta_j = -V_i V_j (G_ij cos + B_ij sin)    dQ_i/dV_j = V_i (G_ij sin - B_ij cos)
// and on the diagonal
//   dP_i/dtheta_i = -Q_i - B_ii V_i^2                 dP_i/dV_i = P_i / V_i + G_ii V_i
//   dQ_i/dtheta_i =  P_i - G_ii V_i^2                 dQ_i/dV_i = Q_i / V_i - B_ii V_i.
// The generators' powers are subtracted at the wind bus, so their slopes enter
// its rows with a minus sign; the slip row Pe - Pm takes them as they are.
void ExactNewton::jacobian(const std::vector<Bus>& buses, double s, bool slip_free, Matrix& J) {
  const int n = at_.n;
  const int m = at_.m;
  const int w = farm_.bus;
  const Matrix& G = Y_.G;
  const Matrix& B = Y_.B;
  computed_powers(buses);
  for (int i = 1; i <= at_.order(); ++i)
    for (int j = 1; j <= at_.order(); ++j) J(i, j) = 0.0;
  for (int i = 1; i <= n - 1; ++i) {
    const double Vi = buses[i].V;
    const bool pq = i <= m;
    for (int j = 1; j <= n - 1; ++j) {
      const double c = angles_.cos(i, j);
      const double sn = angles_.sin(i, j);
      if (j == i) {
        J(at_.angle(i), at_.angle(i)) = -Q_[i] - B(i, i) * Vi * Vi;
        if (pq) J(at_.voltage(i), at_.angle(i)) = P_[i] - G(i, i) * Vi * Vi;
      } else {
        const double Vj = buses[j].V;
        J(at_.angle(i), at_.angle(j)) = Vi * Vj * (G(i, j) * sn - B(i, j) * c);
        if (pq) J(at_.voltage(i), at_.angle(j)) = -Vi * Vj * (G(i, j) * c + B(i, j) * sn);
      }
    }
    for (int j = 1; j <= m; ++j) {
      const double c = angles_.cos(i, j);
      const double sn = angles_.sin(i, j);
      if (j == i) {
        J(at_.angle(i), at_.voltage(i)) = P_[i] / Vi + G(i, i) * Vi;
        J(at_.voltage(i), at_.voltage(i)) = Q_[i] / Vi - B(i, i) * Vi;
      } else {
        J(at_.angle(i), at_.voltage(j)) = Vi * (G(i, j) * c + B(i, j) * sn);
        if (pq) J(at_.voltage(i), at_.voltage(j)) = Vi * (G(i, j) * sn - B(i, j) * c);
      }
    }
  }
  const double Vw = buses[w].V;
  const GeneratorSlopes d = generator_slopes(Vw, s, farm_);
  const double dPe_dVw = d.Vw_dPe_dVw / Vw;
  const double dQe_dVw = d.Vw_dQe_dVw / Vw;
  J(at_.angle(w), at_.voltage(w)) -= dPe_dVw;
  J(at_.voltage(w), at_.voltage(w)) -= dQe_dVw;
  if (!slip_free) return;
  J(at_.angle(w), at_.slip()) = -d.dPe_ds;
  J(at_.voltage(w), at_.slip()) = -d.dQe_ds;
  J(at_.slip(), at_.voltage(w)) = dPe_dVw;
  J(at_.slip(), at_.slip()) = d.dPe_ds;
}

void ExactNewton::apply(std::vector<Bus>& buses, double& s, bool slip_free, double step) const {
  for (int i = 1; i <= at_.n - 1; ++i) buses[i].theta += step * dx_[at_.angle(i)];
  for (int i = 1; i <= at_.m; ++i) buses[i].V += step * dx_[at_.voltage(i)];
  if (slip_free) s += step * dx_[at_.slip()];
}

ExactResult ExactNewton::solve(std::vector<Bus>& buses, double& s, bool slip_free, double Pm, IterationLog& log) {
  const int order = slip_free ? at_.order() : at_.order() - 1;
  ExactResult result;
  double largest = mismatch(buses, s, slip_free, Pm, F_);
  log.begin();
  while (std::isfinite(largest) && std::fabs(largest) > kExactTolerance && result.iterations < kExactMaxIterations) {
    jacobian(buses, s, slip_free, J_);
    for (int k = 1; k <= order; ++k) dx_[k] = -F_[k];
    if (!pivoting_solve(J_, dx_, order)) break;
    // Cut the step back until the mismatch falls.
    const double before = norm2(F_, order);
    double step = 1.0;
    double trial_s = s;
    double trial_largest = 0.0;
    bool fell = false;
    for (int halving = 0; halving <= kMaxStepHalvings; ++halving, step /= 2) {
      trial_ = buses;
      trial_s = s;
      apply(trial_, trial_s, slip_free, step);
      trial_largest = mismatch(trial_, trial_s, slip_free, Pm, F_trial_);
      if (std::isfinite(trial_largest) && norm2(F_trial_, order) < before) {
        fell = true;
        break;
      }
    }
    if (!fell) break;
    buses.swap(trial_);
    s = trial_s;
    F_.swap(F_trial_);
    ++result.iterations;
    log.iteration(result.iterations, s, largest);
    largest = trial_largest;
  }
  result.largest = largest;
  result.converged = std::isfinite(largest) && std::fabs(largest) <= kExactTolerance;
  const GeneratorPower gen = generator_power(buses[farm_.bus].V, s, farm_);
  buses[farm_.bus].Pg = gen.Pe;
  buses[farm_.bus].Qg = gen.Qe;
  return result;
}

ExactResult ExactNewton::solve_fixed_slip(std::vector<Bus>& buses, double s) {
  IterationLog quiet;
  return solve(buses, s, false, 0.0, quiet);
}

ExactResult ExactNewton::solve_with_slip(std::vector<Bus>& buses, double& s, double Pm, IterationLog& log) {
  return solve(buses, s, true, Pm, log);
}

}  // namespace windflow
