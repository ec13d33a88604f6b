/*
 * Solves one operating point in stages, each tried only where the one before gives no acceptable
 * result. The farm's curve is built between the specified iteration and the Newton attempts,
 * because its nose supplies both the limit that Pm is compared with and the critical slip that
 * bounds a stable answer. A Newton solution works on copies of the buses and reaches the caller's
 * network and log only after it has converged and passed the slip test.
 */
#include "solver/full_newton.h"

#include <chrono>
#include <vector>

#include "solver/exact_newton.h"
#include "solver/farm_curve.h"

namespace windflow {
namespace {

long long clock_ms() {
  using namespace std::chrono;
  // A steady clock is not moved by changes of the wall time; its epoch is arbitrary, so only the
  // difference of two readings has a meaning.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Passes the specified iteration on to the caller's log, but keeps its
// failure back until the full Newton method has had its turn.
class HoldFailure : public IterationLog {
 public:
  explicit HoldFailure(IterationLog& log) : log_(log) {}
  void begin() override {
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

PowerFlowResult solve_operating_point(Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      SolverWorkspace& ws, IterationLog& log, int max_iterations) {
  // Copied before the first solve, which may change net: the curve and the first Newton attempt
  // must begin from these buses.
  const std::vector<Bus> start = net.buses;
  HoldFailure held(log);
  PowerFlowResult result = solve_power_flow(net, Y, farm, Pm, ws, held, max_iterations);
  if (result.converged()) return result;

  result.Pm = Pm;
  Network from_file = net;
  from_file.buses = start;
  FarmCurve curve(from_file, Y, farm);
  if (!curve.ok()) {
    result.full_newton = FullNewtonOutcome::kNoNetworkSolution;
    log.failed(result);
    return result;
  }
  const Nose& nose = curve.nose();
  result.P_max = nose.P;
  result.s_critical = nose.s;
  if (Pm > nose.P) {
    result.full_newton = FullNewtonOutcome::kBeyondLimit;
    log.failed(result);
    return result;
  }

  ExactNewton newton(from_file, Y, farm);
  // With nose.s = -0.02, a slip of -0.01 passes, while -0.03 and 0.01 both fail.
  auto stable = [&](double s) { return s <= 0.0 && s >= nose.s; };
  std::vector<Bus> buses = start;
  double s = kStartSlip;
  Steps steps;
  ExactResult exact = newton.solve_with_slip(buses, s, Pm, steps);
  // Kept across both attempts, so that the outcome can tell an unstable solution from none.
  bool unstable_found = exact.converged && !stable(s);
  if (!exact.converged || !stable(s)) {
    CurvePoint point;
    // The first attempt's steps must go, or the log would show them ahead of those of the attempt
    // that succeeds.
    steps.steps.clear();
    exact = ExactResult{};
    if (curve.operating_point(Pm, point, &buses)) {
      s = point.s;
      exact = newton.solve_with_slip(buses, s, Pm, steps);
      unstable_found = unstable_found || (exact.converged && !stable(s));
    }
  }
  if (!exact.converged || !stable(s)) {
    result.full_newton = unstable_found ? FullNewtonOutcome::kUnstableOnly : FullNewtonOutcome::kNotFound;
    log.failed(result);
    return result;
  }

  net.buses = buses;
  result.status = PowerFlowStatus::kConverged;
  result.full_newton = FullNewtonOutcome::kSolved;
  result.iterations = exact.iterations;
  result.slip = s;
  result.largest = exact.largest;
  log.full_newton();
  for (const Steps::Step& step : steps.steps) log.iteration(step.count, step.slip, step.largest);
  // The time runs from the held log's begin(), so it includes building the curve as well as the
  // Newton steps.
  log.converged(static_cast<double>(clock_ms() - held.start()) / 1000.0);
  return result;
}

}  // namespace windflow
