// The stable branch: the operating point reached continuously from the
// network with its farms at zero power.  At lambda = 0 every slip is 0 and the
// machines draw only their magnetising power; the farms' mechanical power
// lambda * Pm_k then rises to its value by pseudo-arclength continuation, a
// step along the tangent of the branch and a corrector back onto it.  A step
// is taken only where it continues the branch it came from (the corrector
// stays near its predictor and the tangent turns little), so the trace never
// jumps to another solution of the same equations.
//
// The branch ends at the first of two events:
//   the nose     lambda is at its largest (the lambda part of the tangent
//                turns negative): the farms' power can rise no further;
//   a network fold   the network with each machine held at its slip, a
//                constant admittance, becomes singular (for one farm the
//                slip part of the tangent turns back): the slip cannot pass.
// Each is located to far below 1e-9 in lambda.  A quantity the caller
// watches (a bus voltage against its band, a generator's reactive power
// against its limit) may end it earlier, where it crosses 0, located as
// closely; the trace can go on from there (from_lambda), with equations
// changed at the crossing.
//
// The trace is made of the engine of solver/branch_trace.h.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "solver/flow_equations.h"
#include "solver/linear_solver.h"

namespace windflow {

class ExactNewton;
class OneFarmBranch;

enum class BranchEnd {
  kNone,            // every stop was reached and the trace went no further
  kNose,            // the farms' power is at its largest
  kNetworkFold,     // the network at fixed slips is singular
  kNoBaseSolution,  // the network has no solution even with the farms at zero power
  kStalled,         // the trace could not go on, with no event in sight
  kCrossing,        // a monitored quantity crossed 0 (BranchOptions::monitors)
  // A trace whose equations change at a crossing (a PV bus's generators at a
  // reactive limit, study/limited_branch.h) ends there where the changed
  // equations carry no more power: a nose made by the switch.
  kLimitSwitch,
};

// Whether the stable branch ended at one of its ends: the nose, a fold of
// the network, or a nose made by a limit's switch.
inline bool ends_stable_branch(BranchEnd end) {
  return end == BranchEnd::kNose || end == BranchEnd::kNetworkFold || end == BranchEnd::kLimitSwitch;
}

struct BranchPoint {
  double lambda = 0.0;
  FlowState x;
  bool stable = true;  // before the end of the stable branch
  // In `path`, on the rising branch: dx/dlambda there, laid out as the
  // unknowns (empty at the end and beyond it).
  std::vector<double> dx_dlambda;
};

struct BranchOptions {
  std::vector<double> stops{1.0};  // lambdas at which to solve exactly, increasing
  bool to_end = false;             // go on after the last stop to the end of the branch
  // After the end, follow the curve this far on (in the trace's arclength,
  // a slip counted in units of the machine's critical slip), for a plot.
  double beyond_end = 0.0;
  bool keep_path = false;  // every accepted point in `path`
  // A fold located only until both ends of its bracket lie in one cell
  // [k c, (k+1) c) of lambda (0: to far below 1e-9). Lambda rises through a
  // fold, so the cell holds the fold's lambda: a farm's size needs only its
  // whole turbines. A nose is always located closely, since lambda at both
  // ends of its bracket lies below the top.
  double fold_lambda_cell = 0.0;
  // A nose located only until its lambda's cell [k c, (k+1) c) is known: the
  // largest lambda seen and the bound above it that the tangents at both
  // ends of the bracket give (lambda is concave about its top) lie in one
  // cell (0: to far below 1e-9).  The state at the end is then only near the
  // nose.
  double nose_lambda_cell = 0.0;
  // Each step sized from how far the last one turned and how far its
  // corrector moved, so that steps neither wait to double nor overshoot and
  // are cut; the first tangent taken from Newton's Jacobian at the base.  For
  // a trace whose path is not shown: the points it passes differ from the
  // plain doubling's.
  bool adaptive_steps = false;
  // Only whether the stops lie on the branch is asked (and, where one does
  // not, where the branch ends), as windflow's fallback asks: adaptive steps
  // aim at a smaller share of their limits, since such a trace stops beside
  // the network's limit, in the nose's bend, where a refused step costs a
  // whole corrector.
  bool stops_only = false;
  // The trace's start: the state given is solved at this lambda (0: the
  // network's own state, every slip then set to 0), so that a trace ended
  // at a crossing goes on from there.
  double from_lambda = 0.0;
  // The state given is already the solution at from_lambda (> 0) as Newton's
  // method from the trace's own start would reach it: not solved again.
  bool start_solved = false;
  // Quantities watched along the rising branch, each > 0 beyond its limit:
  // the trace ends at the first that crosses 0 from below, at the point of
  // the crossing (located to far below 1e-9 in lambda), before the nose or
  // a fold if it comes first.  A PV bus whose generator reaches its reactive
  // limit is one: the caller makes it a PQ bus there and goes on from the
  // crossing.  The trace then takes no quick way to its stops.
  using Monitor = std::function<double(const FlowState& x, double lambda)>;
  std::vector<Monitor> monitors;
};

struct StableBranch {
  BranchEnd end = BranchEnd::kNone;
  double lambda_max = 0.0;         // where the branch ends (kNose, kNetworkFold, kCrossing)
  FlowState at_end;                // the state there
  int crossed = -1;                // kCrossing: the monitor that crossed
  std::vector<BranchPoint> stops;  // the state at each stop reached, in order
  std::vector<BranchPoint> path;   // with keep_path: every accepted point, from lambda = 0
  int factorisations = 0;
  bool reached(std::size_t stop_count) const { return stops.size() == stop_count; }
};

// From `start` (the network's own state, every slip 0): the base solution at
// lambda = 0 (or from_lambda) from there or else from a flat start, then the
// branch, in pseudo-arclength.
StableBranch follow_stable_branch(FlowEquations& equations, const LinearSolverFactory& solvers,
                                  const BranchOptions& options, const FlowState& start);

// The end of the stable branch from `start` (the network's state at lambda
// = 0), whichever way reaches it: for one farm in local parameters
// (solver/one_farm_branch.h), the cheaper, and where that trace does not
// reach an end, and for several farms, in pseudo-arclength with adaptive
// steps.
struct EndOptions {
  // The end located only until the cell [k c, (k+1) c) of lambda that holds
  // it is known (a farm's size: its whole turbines); 0: closely.
  double lambda_cell = 0.0;
  bool keep_path = false;  // every stable point with dx/dlambda in the branch's path
  // For one farm: the trace ends at its first point beyond this lambda
  // (BranchEnd::kNone, lambda_max that point's) where it gets there before
  // an end, its points up to there the whole trace's (OneFarmOptions::until).
  // Where the local trace cannot go on, the arclength trace goes to the end.
  double until = HUGE_VAL;
  // For one farm: a lambda solved exactly on the way where the trace holds
  // lambda there, into the branch's stops (OneFarmOptions::stop; < 0: none).
  double stop = -1.0;
  // The trace's start: `start` solved at this lambda, on the rising stable
  // side (OneFarmOptions::from_lambda); 0: the network's state at lambda = 0.
  double from_lambda = 0.0;
};
// The options of the trace in pseudo-arclength to the end of the branch
// that EndOptions ask for: no stops, adaptive steps, the end to its cell.
BranchOptions arclength_to_end(const EndOptions& options);

class TraceToEnd {
 public:
  // The equations and the solvers must outlive this.
  TraceToEnd(FlowEquations& equations, const LinearSolverFactory& solvers);
  ~TraceToEnd();
  TraceToEnd(const TraceToEnd&) = delete;
  TraceToEnd& operator=(const TraceToEnd&) = delete;

  StableBranch follow(const FlowState& start, const EndOptions& options);

  // After follow: Newton at a fixed lambda from x (in place, each step cut
  // back until the mismatch falls), with dx/dlambda there in `slope` (laid
  // out as the unknowns; empty where not known): in the bordered system the
  // local trace factorised where it ended the branch (its pattern analysed
  // once), else by the exact Newton method.  False where it does not
  // converge.
  bool solve_at(double lambda, FlowState& x, std::vector<double>& slope);

 private:
  FlowEquations& eq_;
  const LinearSolverFactory& solvers_;
  std::unique_ptr<OneFarmBranch> local_;  // where the local trace ended the branch
  std::unique_ptr<ExactNewton> newton_;
};

// The same, once.
StableBranch follow_to_end(FlowEquations& equations, const LinearSolverFactory& solvers, const EndOptions& options,
                           const FlowState& start);

}  // namespace windflow
