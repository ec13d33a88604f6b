#include "solver/exact_newton.h"

#include <cmath>

#include "solver/gauss.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

constexpr int kMaxStepHalvings = 40;

double norm2(const std::vector<double>& F, int order) {
  double sum = 0.0;
  for (int k = 0; k < order; ++k) sum += F[k] * F[k];
  return sum;
}

}  // namespace

State state_of(const Network& net) {
  State state;
  for (const Bus& bus : net.buses) {
    state.V.push_back(bus.V);
    state.theta.push_back(bus.theta);
  }
  return state;
}

ExactNewton::ExactNewton(const Network& net, const Admittance& Y, const WindFarm& farm)
    : Y_(Y),
      farm_(farm),
      w_(net.index_of(farm.bus)),
      at_{net.bus_count(), net.count(BusType::kPQ)},
      injections_(Y),
      F_(at_.order(), 0.0),
      F_trial_(at_.order(), 0.0),
      dx_(at_.order(), 0.0),
      J_(at_.order()),
      trial_(state_of(net)) {
  for (int i = 0; i < at_.n - 1; ++i) P_spec_.push_back(net.buses[i].Pg - net.buses[i].Pl);
  for (int i = 0; i < at_.m; ++i) Q_spec_.push_back(net.buses[i].Qg - net.buses[i].Ql);
}

double ExactNewton::mismatch(const State& state, double s, bool slip_free, double Pm, std::vector<double>& F) {
  injections_.update(state.V, state.theta);
  for (int i = 0; i < at_.n - 1; ++i) F[at_.angle(i)] = injections_.P(i) - P_spec_[i];
  for (int i = 0; i < at_.m; ++i) F[at_.voltage(i)] = injections_.Q(i) - Q_spec_[i];
  // The wind bus injects the generators' powers alone.
  const GeneratorPower gen = generator_power(state.V[w_], s, farm_);
  F[at_.angle(w_)] = injections_.P(w_) - gen.Pe;
  F[at_.voltage(w_)] = injections_.Q(w_) - gen.Qe;
  if (slip_free) F[at_.slip()] = gen.Pe - Pm;
  return largest_by_magnitude(F, 0, slip_free ? at_.order() : at_.order() - 1);
}

// With P_i, Q_i the computed injections and p_ij, q_ij the kernel's terms
// (solver/injections.h), for j != i:
//   dP_i/dtheta_j =  V_i V_j q_ij      dP_i/dV_j = V_i p_ij
//   dQ_i/dtheta_j = -V_i V_j p_ij      dQ_i/dV_j = V_i q_ij
// and on the diagonal
//   dP_i/dtheta_i = -Q_i - B_ii V_i^2  dP_i/dV_i = P_i / V_i + G_ii V_i
//   dQ_i/dtheta_i =  P_i - G_ii V_i^2  dQ_i/dV_i = Q_i / V_i - B_ii V_i.
// The generators' powers are subtracted at the wind bus, so their slopes enter
// its rows with a minus sign; the slip row Pe - Pm takes them as they are.
void ExactNewton::jacobian(const State& state, double s, bool slip_free, Matrix& J) {
  const int n = at_.n;
  const int m = at_.m;
  const int w = w_;
  const Matrix& G = Y_.G;
  const Matrix& B = Y_.B;
  const std::vector<double>& V = state.V;
  injections_.update(state.V, state.theta);
  for (int i = 0; i < at_.order(); ++i)
    for (int j = 0; j < at_.order(); ++j) J(i, j) = 0.0;
  for (int i = 0; i < n - 1; ++i) {
    const double Vi = V[i];
    const bool pq = i < m;
    const double P = injections_.P(i);
    const double Q = injections_.Q(i);
    const double* p = injections_.p_row(i);
    const double* q = injections_.q_row(i);
    for (int j = 0; j < n - 1; ++j) {
      if (j == i) {
        J(at_.angle(i), at_.angle(i)) = -Q - B(i, i) * Vi * Vi;
        if (pq) J(at_.voltage(i), at_.angle(i)) = P - G(i, i) * Vi * Vi;
      } else {
        J(at_.angle(i), at_.angle(j)) = Vi * V[j] * q[j];
        if (pq) J(at_.voltage(i), at_.angle(j)) = -Vi * V[j] * p[j];
      }
    }
    for (int j = 0; j < m; ++j) {
      if (j == i) {
        J(at_.angle(i), at_.voltage(i)) = P / Vi + G(i, i) * Vi;
        J(at_.voltage(i), at_.voltage(i)) = Q / Vi - B(i, i) * Vi;
      } else {
        J(at_.angle(i), at_.voltage(j)) = Vi * p[j];
        if (pq) J(at_.voltage(i), at_.voltage(j)) = Vi * q[j];
      }
    }
  }
  const double Vw = V[w];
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

void ExactNewton::apply(State& state, double& s, bool slip_free, double step) const {
  for (int i = 0; i < at_.n - 1; ++i) state.theta[i] += step * dx_[at_.angle(i)];
  for (int i = 0; i < at_.m; ++i) state.V[i] += step * dx_[at_.voltage(i)];
  if (slip_free) s += step * dx_[at_.slip()];
}

ExactResult ExactNewton::solve(State& state, double& s, bool slip_free, double Pm, IterationLog& log) {
  const int order = slip_free ? at_.order() : at_.order() - 1;
  ExactResult result;
  double largest = mismatch(state, s, slip_free, Pm, F_);
  log.begin();
  while (std::isfinite(largest) && std::fabs(largest) > kExactTolerance && result.iterations < kExactMaxIterations) {
    jacobian(state, s, slip_free, J_);
    for (int k = 0; k < order; ++k) dx_[k] = -F_[k];
    if (!pivoting_solve(J_, dx_, order)) break;
    // Cut the step back until the mismatch falls.
    const double before = norm2(F_, order);
    double step = 1.0;
    double trial_s = s;
    double trial_largest = 0.0;
    bool fell = false;
    for (int halving = 0; halving <= kMaxStepHalvings; ++halving, step /= 2) {
      trial_ = state;
      trial_s = s;
      apply(trial_, trial_s, slip_free, step);
      trial_largest = mismatch(trial_, trial_s, slip_free, Pm, F_trial_);
      if (std::isfinite(trial_largest) && norm2(F_trial_, order) < before) {
        fell = true;
        break;
      }
    }
    if (!fell) break;
    std::swap(state, trial_);
    s = trial_s;
    F_.swap(F_trial_);
    ++result.iterations;
    log.iteration(result.iterations, s, largest);
    largest = trial_largest;
  }
  result.largest = largest;
  result.converged = std::isfinite(largest) && std::fabs(largest) <= kExactTolerance;
  const GeneratorPower gen = generator_power(state.V[w_], s, farm_);
  result.Pe = gen.Pe;
  result.Qe = gen.Qe;
  return result;
}

ExactResult ExactNewton::solve_fixed_slip(State& state, double s) {
  IterationLog quiet;
  return solve(state, s, false, 0.0, quiet);
}

ExactResult ExactNewton::solve_with_slip(State& state, double& s, double Pm, IterationLog& log) {
  return solve(state, s, true, Pm, log);
}

}  // namespace windflow
