#include "iteration/joint_iteration.h"

#include <algorithm>
#include <cmath>

#include "iteration/clock.h"
#include "iteration/gauss.h"
#include "solver/largest_by_magnitude.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

bool all_finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool state_finite(const JointWorkspace& ws, double s) { return all_finite(ws.V) && all_finite(ws.theta) && std::isfinite(s); }

PowerFlowResult fail(PowerFlowResult result, PowerFlowStatus status, IterationLog& log) {
  result.status = status;
  log.failed(result);
  return result;
}

}  // namespace

JointWorkspace::JointWorkspace(const Network& net, const Admittance& Y)
    : at{net.bus_count(), net.count(BusType::kPQ)},
      V(net.bus_count(), 0.0),
      theta(net.bus_count(), 0.0),
      Pspec(at.n - 1, 0.0),
      Qspec(at.m, 0.0),
      dx(at.order(), 0.0),
      J(at.order()),
      injections(Y) {}

double power_mismatch(JointWorkspace& ws, double Pe, double Pm) {
  const UnknownLayout& at = ws.at;
  const Injections& inj = ws.injections;
  for (int i = 0; i < at.n - 1; ++i) ws.dx[at.angle(i)] = ws.Pspec[i] - inj.P(i);
  for (int i = 0; i < at.m; ++i) ws.dx[at.voltage(i)] = ws.Qspec[i] - inj.Q(i);
  // Electrical minus mechanical: the iteration adds the slip correction.
  ws.dx[at.slip()] = Pe - Pm;
  return largest_by_magnitude(ws.dx, 0, at.order() - 1);
}

// In the terms of the injections kernel, for the mismatch rows (specified
// minus computed power, hence the signs):
//   P-angle    diagonal  V_i SQ_i                     off  -V_i V_j q_ij
//   P-voltage  diagonal -V_i SP_i - 2 V_i^2 G_ii      off  -V_i V_j p_ij
//   Q-angle    diagonal -V_i SP_i                     off   V_i V_j p_ij
//   Q-voltage  diagonal -V_i SQ_i + 2 V_i^2 B_ii      off  -V_i V_j q_ij
// The generators' powers enter the specified injections of the wind bus w, so
// their slopes (windfarm/generator.h) join rows angle(w) and voltage(w).  The
// slip row is the slope of F = -(1 - s) Pe, not of the slip mismatch Pe - Pm;
// its sign is why the iteration adds the slip correction.
void form_jacobian(const WindFarm& farm, int w, double Vw, double s, JointWorkspace& ws) {
  const UnknownLayout& at = ws.at;
  const int n = at.n;
  const int m = at.m;
  const Injections& inj = ws.injections;
  const Admittance& Y = inj.Y();
  const std::vector<double>& V = ws.V;
  Matrix& J = ws.J;
  const GeneratorSlopes d = generator_slopes(Vw, s, farm);

  // Entries of buses that no branch joins are zero.
  J.set_zero();
  for (int i = 0; i < n - 1; ++i) {
    const double SP = inj.SP(i);
    const double SQ = inj.SQ(i);
    const double Vi = V[i];
    const bool pq = i < m;
    const int P_row = at.angle(i);
    const int Q_row = at.voltage(i);
    for (int k = Y.row_begin(i); k < Y.row_end(i); ++k) {
      const int j = Y.column(k);
      const double p = inj.p(k);
      const double q = inj.q(k);
      if (j == i) {
        J(P_row, at.angle(i)) = Vi * SQ;
        if (!pq) continue;
        J(P_row, at.voltage(i)) = -Vi * SP - 2 * Vi * Vi * Y.G_ii(i);
        J(Q_row, at.angle(i)) = -Vi * SP;
        J(Q_row, at.voltage(i)) = -Vi * SQ + 2 * Vi * Vi * Y.B_ii(i);
        continue;
      }
      if (j < n - 1) J(P_row, at.angle(j)) = -Vi * V[j] * q;
      if (j < m) J(P_row, at.voltage(j)) = -Vi * V[j] * p;
      if (!pq) continue;
      if (j < n - 1) J(Q_row, at.angle(j)) = Vi * V[j] * p;
      if (j < m) J(Q_row, at.voltage(j)) = -Vi * V[j] * q;
    }
  }

  J(at.angle(w), at.slip()) = d.dPe_ds;
  J(at.voltage(w), at.slip()) = d.dQe_ds;
  J(at.angle(w), at.voltage(w)) += d.Vw_dPe_dVw;
  J(at.voltage(w), at.voltage(w)) += d.Vw_dQe_dVw;
  J(at.slip(), at.voltage(w)) = d.Vw_dF_dVw;
  J(at.slip(), at.slip()) = d.dF_ds;
}

PowerFlowResult solve_by_joint_iteration(const Network& net, const WindFarm& farm, double Pm, JointWorkspace& ws,
                                         IterationLog& log, int max_iterations) {
  const UnknownLayout& at = ws.at;
  const int n = at.n;
  const int m = at.m;
  const int w = net.index_of(farm.bus);
  std::vector<double>& V = ws.V;
  std::vector<double>& theta = ws.theta;
  std::vector<double>& dx = ws.dx;
  for (int i = 0; i < n; ++i) {
    V[i] = net.buses[i].V;
    theta[i] = net.buses[i].theta;
  }
  for (int i = 0; i < n - 1; ++i) ws.Pspec[i] = net.buses[i].Pg - net.buses[i].Pl;
  for (int i = 0; i < m; ++i) ws.Qspec[i] = net.buses[i].Qg - net.buses[i].Ql;
  double s = kStartSlip;

  log.begin();
  const long long start = clock_ms();

  PowerFlowResult result;
  GeneratorPower gen;
  for (;;) {
    const double Vw = V[w];
    gen = generator_power(Vw, s, farm);
    // The wind bus injects the generators' powers alone; its load takes no part.
    ws.Pspec[w] = gen.Pe;
    ws.Qspec[w] = gen.Qe;

    ws.injections.update(V, theta);
    const double largest = power_mismatch(ws, gen.Pe, Pm);
    if (!all_finite(dx)) return fail(result, PowerFlowStatus::kNotFinite, log);
    form_jacobian(farm, w, Vw, s, ws);
    gauss_solve(ws.J, dx);
    if (!all_finite(dx)) return fail(result, PowerFlowStatus::kNotFinite, log);

    for (int i = 0; i < n - 1; ++i) theta[i] = theta[i] - dx[at.angle(i)];
    // dx holds relative voltage changes; the step divides by V.
    for (int i = 0; i < m; ++i) V[i] = V[i] - dx[at.voltage(i)] / V[i];
    s = s + dx[at.slip()];
    if (!state_finite(ws, s)) return fail(result, PowerFlowStatus::kNotFinite, log);

    ++result.iterations;
    result.slip = s;
    result.largest = largest;
    log.iteration(result.iterations, s, largest);
    if (std::fabs(largest) <= kJointTolerance) break;
    if (result.iterations >= max_iterations) return fail(result, PowerFlowStatus::kNoConvergence, log);
  }

  const long long end = clock_ms();
  log.converged(static_cast<double>(end - start) / 1000.0);

  OperatingPoint& point = result.point;
  point.V = V;
  point.theta = theta;
  point.Pg.resize(n);
  point.Qg.resize(n);
  for (int i = 0; i < n; ++i) {
    point.Pg[i] = net.buses[i].Pg;
    point.Qg[i] = net.buses[i].Qg;
  }
  // The generators' powers at the start of the last iteration, not at its end.
  point.Pg[w] = gen.Pe;
  point.Qg[w] = gen.Qe;
  point.slip = {s};
  point.Pe = {gen.Pe};
  point.Qe = {gen.Qe};
  return result;
}

}  // namespace windflow
