#include "iteration/fallback.h"

#include <cmath>
#include <vector>

#include "iteration/clock.h"
#include "model/units.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "solver/linear_solver.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

// Where the joint iteration's point and the stable branch's differ by less
// than this, they are the same solution: the iteration stops within 1e-5 of
// the power balance, far within it.
constexpr double kSameVoltage = 1e-3;
constexpr double kSameAngle = 1e-3;        // radians
constexpr double kSameSlipShare = 1e-2;    // of the machine's critical slip

// Passes the joint iteration on to the caller's log, but holds back its
// outcome until the stable branch has had its say.
class HoldOutcome : public IterationLog {
 public:
  explicit HoldOutcome(IterationLog& log) : log_(log) {}
  void begin() override {
    start_ = clock_ms();
    log_.begin();
  }
  void iteration(int count, double slip, double largest) override { log_.iteration(count, slip, largest); }
  void converged(double seconds) override { seconds_ = seconds; }
  void failed(const PowerFlowResult&) override {}
  long long start() const { return start_; }
  double seconds() const { return seconds_; }

 private:
  IterationLog& log_;
  long long start_ = 0;
  double seconds_ = 0.0;
};

// The full method's steps, told only for the attempt that is reported.
struct Steps : StepLog {
  struct Step {
    int count;
    double slip;
    double largest;
  };
  std::vector<Step> steps;
  void iteration(int count, double slip, double largest) override { steps.push_back({count, slip, largest}); }
};

double wrapped(double angle) { return std::remainder(angle, 2 * kPi); }

// Every branch within 90 degrees of its angle, and the machines generating
// within their critical slip: where both hold, the point is the stable one.
bool looks_stable(const Network& net, const WindFarm& farm, const OperatingPoint& point, double Pm) {
  for (const Branch& br : net.branches)
    if (std::fabs(wrapped(point.theta[br.from] - point.theta[br.to] - br.shift)) > kPi / 2) return false;
  const double s = point.slip[0];
  return std::fabs(s) < std::fabs(critical_slip(farm)) && (Pm <= 0.0 || s <= 0.0);
}

bool same_point(const OperatingPoint& point, const FlowState& x, const WindFarm& farm) {
  for (std::size_t i = 0; i < x.V.size(); ++i) {
    if (std::fabs(point.V[i] - x.V[i]) > kSameVoltage) return false;
    if (std::fabs(wrapped(point.theta[i] - x.theta[i])) > kSameAngle) return false;
  }
  return std::fabs(point.slip[0] - x.slip[0]) <= kSameSlipShare * std::fabs(critical_slip(farm));
}

OperatingPoint point_of(const Network& net, const FlowState& x, const WindFarm& farm, int w) {
  OperatingPoint point;
  point.V = x.V;
  point.theta = x.theta;
  for (const Bus& bus : net.buses) {
    point.Pg.push_back(bus.Pg);
    point.Qg.push_back(bus.Qg);
  }
  const GeneratorPower gen = generator_power(x.V[w], x.slip[0], farm);
  point.Pg[w] = gen.Pe;
  point.Qg[w] = gen.Qe;
  point.slip = x.slip;
  point.Pe = {gen.Pe};
  point.Qe = {gen.Qe};
  return point;
}

PowerFlowResult fail(PowerFlowResult result, ExactNewtonOutcome outcome, IterationLog& log) {
  result.exact_newton = outcome;
  log.failed(result);
  return result;
}

}  // namespace

PowerFlowResult solve_operating_point(const Network& net, const Admittance& Y, const WindFarm& farm, double Pm,
                                      JointWorkspace& ws, IterationLog& log, int max_iterations) {
  HoldOutcome held(log);
  PowerFlowResult result = solve_by_joint_iteration(net, farm, Pm, ws, held, max_iterations);
  if (result.converged() && looks_stable(net, farm, result.point, Pm)) {
    log.converged(held.seconds());
    return result;
  }

  // The stable branch, solved dense: windflow's networks are small.
  const int w = net.index_of(farm.bus);
  const LinearSolverFactory dense = dense_solvers();
  FlowEquations equations(net, Y, {PlacedFarm{farm, w, Pm}});
  BranchOptions options;
  options.stops = {1.0};
  options.adaptive_steps = true;
  options.stops_only = true;
  const StableBranch branch = follow_stable_branch(equations, dense, options, equations.start_state());
  result.Pm = Pm;
  const bool converged_elsewhere = result.converged();
  if (converged_elsewhere) {
    if (branch.reached(1) && same_point(result.point, branch.stops[0].x, farm)) {
      log.converged(held.seconds());
      return result;
    }
    result.status = PowerFlowStatus::kUnstable;
  }
  switch (branch.end) {
    case BranchEnd::kNoBaseSolution: {
      // Without the machines at all, is there a solution?
      FlowEquations network_alone(net, Y, {});
      ExactNewton newton(network_alone, dense);
      FlowState x = network_alone.start_state();
      return fail(result,
                  newton.solve(x, 0.0).converged ? ExactNewtonOutcome::kMagnetisingDraw
                                                 : ExactNewtonOutcome::kNoNetworkSolution,
                  log);
    }
    case BranchEnd::kNose:
    case BranchEnd::kNetworkFold:
      if (!branch.reached(1)) {
        result.P_max = branch.lambda_max * Pm;
        return fail(result, ExactNewtonOutcome::kBeyondLimit, log);
      }
      break;
    case BranchEnd::kStalled:
      if (!branch.reached(1)) return fail(result, ExactNewtonOutcome::kNotFound, log);
      break;
    case BranchEnd::kNone:
    case BranchEnd::kCrossing:  // no quantity is monitored
    case BranchEnd::kLimitSwitch: break;
  }

  // The stable point.  The full method's steps from the iteration's own start,
  // where they reach it; else a step from the branch's point.
  const FlowState& stable = branch.stops[0].x;
  ExactNewton newton(equations, dense);
  FlowState x = equations.start_state();
  x.slip = {kStartSlip};
  Steps steps;
  ExactResult exact = newton.solve(x, 1.0, steps);
  if (!exact.converged || !same_point(point_of(net, x, farm, w), stable, farm)) {
    x = stable;
    steps.steps.clear();
    exact = newton.solve(x, 1.0, steps, 1);
  }
  if (!exact.converged) return fail(result, ExactNewtonOutcome::kNotFound, log);

  result.status = PowerFlowStatus::kConverged;
  result.exact_newton = ExactNewtonOutcome::kSolved;
  result.iterations = exact.iterations;
  result.slip = x.slip[0];
  result.largest = exact.largest;
  result.point = point_of(net, x, farm, w);
  if (converged_elsewhere)
    log.exact_newton_after_unstable();
  else
    log.exact_newton();
  for (const Steps::Step& step : steps.steps) log.iteration(step.count, step.slip, step.largest);
  log.converged(static_cast<double>(clock_ms() - held.start()) / 1000.0);
  return result;
}

}  // namespace windflow
