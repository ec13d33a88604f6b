/*
 * Finds a wind farm's operating point by trying the cheap joint iteration first and the full
 * Newton method only where that does not converge. Before Newton starts, the farm's curve supplies
 * the power limit and critical slip, which rule out impossible powers and later judge each
 * solution. Up to two Newton attempts follow, the first from the network's state and the second
 * from the curve. The caller's log hears of failure once, after the outcome has been decided.
 */
#include "solver/fallback.h"

#include <vector>

#include "solver/clock.h"
#include "solver/exact_newton.h"
#include "solver/farm_curve.h"

namespace windflow {
namespace {

// Passes the joint iteration on to the caller's log, but keeps its failure
// back until the full Newton method has had its turn.
class HoldFailure : public IterationLog {
 public:
  explicit HoldFailure(IterationLog& log) : log_(log) {}
  void begin() override {
    // Taken before the joint iteration runs, so the time reported after a fallback covers both
    // methods.
    start_ = clock_ms();
    log_.begin();
  }
  void iteration(int count, double slip, double largest) override { log_.iteration(count, slip, largest); }
  void converged(double seconds) override { log_.converged(seconds); }
  void failed(const PowerFlowResult&) override {}
  long long start() const { return start_; }

 private:
  IterationLog& log_;
  long long start_ = 0;
};

// The full method's steps, told only for the attempt that succeeds.
struct Steps : IterationLog {
  struct Step {
    int count;
    double slip;
    double largest;
  };
  std::vector<Step> steps;
  void iteration(int count, double slip, double largest) override { steps.push_back({count, slip, largest}); }
};

}  // namespace

PowerFlowResult solve_operating_point(const Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      JointWorkspace& ws, IterationLog& log, int max_iterations) {
  HoldFailure held(log);
  PowerFlowResult result = solve_power_flow(net, farm, Pm, ws, held, max_iterations);
  if (result.converged()) return result;

  result.Pm = Pm;
  FarmCurve curve(net, Y, farm);
  // Without a usable curve there is no nose to compare with, so P_max and s_critical are not set
  // on this path.
  if (!curve.ok()) {
    result.full_newton = FullNewtonOutcome::kNoNetworkSolution;
    log.failed(result);
    return result;
  }
  const Nose& nose = curve.nose();
  result.P_max = nose.P;
  result.s_critical = nose.s;
  // A power exactly at the nose still goes on to Newton.
  if (Pm > nose.P) {
    result.full_newton = FullNewtonOutcome::kBeyondLimit;
    log.failed(result);
    return result;
  }

  ExactNewton newton(net, Y, farm);
  // Both ends count as stable. If nose.s were -0.05, a slip of -0.02 would pass, while -0.08 and
  // 0.01 would not.
  auto stable = [&](double s) { return s <= 0.0 && s >= nose.s; };
  State state = state_of(net);
  double s = kStartSlip;
  Steps steps;
  ExactResult exact = newton.solve_with_slip(state, s, Pm, steps);
  // Kept apart from exact, which the second attempt replaces, so that a failure can still tell an
  // unstable solution from none at all.
  bool unstable_found = exact.converged && !stable(s);
  if (!exact.converged || !stable(s)) {
    CurvePoint point;
    // Drops the first attempt's steps so that the log is not told them. If the curve yields no
    // point either, the reset result fails the check below.
    steps.steps.clear();
    exact = ExactResult{};
    if (curve.operating_point(Pm, point, &state)) {
      s = point.s;
      exact = newton.solve_with_slip(state, s, Pm, steps);
      unstable_found = unstable_found || (exact.converged && !stable(s));
    }
  }
  if (!exact.converged || !stable(s)) {
    result.full_newton = unstable_found ? FullNewtonOutcome::kUnstableOnly : FullNewtonOutcome::kNotFound;
    log.failed(result);
    return result;
  }

  // From here the fields left by the failed joint iteration are replaced with Newton's.
  result.status = PowerFlowStatus::kConverged;
  result.full_newton = FullNewtonOutcome::kSolved;
  result.iterations = exact.iterations;
  result.slip = s;
  result.largest = exact.largest;
  OperatingPoint& point = result.point;
  point.V = state.V;
  point.theta = state.theta;
  const int w = newton.wind_bus();
  for (const Bus& bus : net.buses) {
    point.Pg.push_back(bus.Pg);
    point.Qg.push_back(bus.Qg);
  }
  // The wind bus generates what the farm delivers at the solution, not the value stored in the
  // network.
  point.Pg[w] = exact.Pe;
  point.Qg[w] = exact.Qe;
  point.slip = {s};
  point.Pe = {exact.Pe};
  point.Qe = {exact.Qe};
  log.full_newton();
  for (const Steps::Step& step : steps.steps) log.iteration(step.count, step.slip, step.largest);
  log.converged(static_cast<double>(clock_ms() - held.start()) / 1000.0);
  return result;
}

}  // namespace windflow
