/*
 * Solves the power flow in place on the network's buses, with the generators' slip as a further
 * unknown. Each pass turns the present voltage and slip into generator powers, forms the
 * mismatches and the Jacobian, and solves for one correction of the whole state. The vector dx is
 * shared by these stages: it carries mismatches into the linear solve and corrections out. Values
 * are checked for finiteness between stages.
 */
#include "solver/newton.h"

#include <chrono>
#include <cmath>

#include "solver/gauss.h"
#include "solver/jacobian.h"
#include "solver/mismatch.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

// The steady clock never runs backwards, so a difference of two readings is a valid run time.
long long clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Both ends are inclusive; entry 0 is skipped by the callers, which count from 1.
bool all_finite(const std::vector<double>& v, int first, int last) {
  for (int k = first; k <= last; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

bool state_finite(const std::vector<Bus>& buses, int n, double s) {
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(buses[i].V) || !std::isfinite(buses[i].theta)) return false;
  return std::isfinite(s);
}

PowerFlowResult fail(PowerFlowResult result, PowerFlowStatus status, IterationLog& log) {
  result.status = status;
  log.failed(result);
  return result;
}

}  // namespace

PowerFlowResult solve_power_flow(Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                 SolverWorkspace& ws, IterationLog& log, int max_iterations) {
  const UnknownLayout& at = ws.at;
  const int n = at.n;
  const int m = at.m;
  const int w = farm.bus;
  std::vector<Bus>& buses = net.buses;
  std::vector<double>& dx = ws.dx;
  // The wind bus's entries set here are overwritten in each pass.
  for (int i = 1; i <= n - 1; ++i) ws.Pspec[i] = buses[i].Pg - buses[i].Pl;
  for (int i = 1; i <= m; ++i) ws.Qspec[i] = buses[i].Qg - buses[i].Ql;
  double s = kStartSlip;

  log.begin();
  const long long start = clock_ms();

  PowerFlowResult result;
  for (;;) {
    const double Vw = buses[w].V;
    const GeneratorPower gen = generator_power(Vw, s, farm);
    // The wind bus injects the generators' powers alone; its load takes no part.
    buses[w].Pg = gen.Pe;
    ws.Pspec[w] = gen.Pe;
    buses[w].Qg = gen.Qe;
    ws.Qspec[w] = gen.Qe;

    // The mismatch and the Jacobian both read these angle terms, so they must follow the state
    // first.
    ws.angles.update(buses, Y, n);
    const double largest = power_mismatch(buses, Y, ws, gen.Pe, Pm);
    if (!all_finite(dx, 1, at.order())) return fail(result, PowerFlowStatus::kNotFinite, log);
    form_jacobian(buses, Y, farm, Vw, s, ws);
    gauss_solve(ws.J, dx, at.order());
    // Checked before the buses are touched, so a bad solve leaves the previous state in them.
    if (!all_finite(dx, 1, at.order())) return fail(result, PowerFlowStatus::kNotFinite, log);

    for (int i = 1; i <= n - 1; ++i) buses[i].theta = buses[i].theta - dx[at.angle(i)];
    // dx holds relative voltage changes; the step divides by V.
    for (int i = 1; i <= m; ++i) buses[i].V = buses[i].V - dx[at.voltage(i)] / buses[i].V;
    s = s + dx[at.slip()];
    if (!state_finite(buses, n, s)) return fail(result, PowerFlowStatus::kNotFinite, log);

    // Counted only once the new state is finite: a kNotFinite result keeps the figures of the last
    // completed step.
    ++result.iterations;
    result.slip = s;
    result.largest = largest;
    log.iteration(result.iterations, s, largest);
    // Tested before the limit, so converging on the last permitted pass is a success.
    if (std::fabs(largest) <= kTolerance) break;
    if (result.iterations >= max_iterations) return fail(result, PowerFlowStatus::kNoConvergence, log);
  }

  const long long end = clock_ms();
  log.converged(static_cast<double>(end - start) / 1000.0);
  return result;
}

}  // namespace windflow
