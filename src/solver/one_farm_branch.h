// One farm's stable branch to its end, traced in local parameters: each step
// holds fixed the one unknown that moves most along the branch -- lambda
// while the branch rises steeply, the farm's slip once it leads, the voltage
// or angle of a bus where the network itself collapses -- and Newton solves
// the rows with that unknown held.  The bordered system's last row is then a
// single 1, so that its factorisation costs what the Jacobian's does, and the
// tangent at a point comes from the corrector's last factorisation.
//
// The branch ends as the trace of solver/continuation.h has it: at the nose
// (lambda at its largest: lambda's part of the tangent turns negative) or at
// a fold of the network, where the network at fixed slip turns singular (the
// sign of its determinant turns; there the slip's part of the tangent turns
// back).  The nose is located as the extremum of lambda along the unknown
// that leads there, from the cubic through the bracket's ends with their
// slopes; the fold between points of opposite signs.
// Where a step cannot be made the trace reports kStalled; follow_to_end
// (solver/continuation.h) then takes the trace in arclength.  The trace is
// made of the engine of solver/branch_trace.h.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "solver/continuation.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"

namespace windflow {

struct OneFarmOptions {
  // The end located only until the cell [k c, (k+1) c) of lambda that holds
  // it is known (a farm's size: its whole turbines); 0: closely, far below
  // 1e-9 in the slip.
  double lambda_cell = 0.0;
  bool keep_path = false;  // every stable point with dx/dlambda in the branch's path
  // A lambda at which the branch is solved exactly on the way, into the
  // branch's stops where reached (< 0: none).
  double stop = -1.0;
  // The trace ends at its first point beyond this lambda (BranchEnd::kNone,
  // lambda_max and at_end that point's), where it gets there before an end:
  // a step depends only on the steps before it, so the points up to there
  // are those of the whole trace.
  double until = HUGE_VAL;
  // The trace's start: the state given is solved at this lambda, where it
  // must lie on the rising stable side (its slip between the critical and
  // 0, falling as lambda rises), else the trace reports kNoBaseSolution; at
  // 0 the network's state, the slip solved at lambda = 0 here.
  double from_lambda = 0.0;
};

class OneFarmBranch {
 public:
  // For equations of one farm.  They and the solvers must outlive this.
  OneFarmBranch(FlowEquations& equations, const LinearSolverFactory& solvers);
  ~OneFarmBranch();
  OneFarmBranch(const OneFarmBranch&) = delete;
  OneFarmBranch& operator=(const OneFarmBranch&) = delete;

  // The branch from `from` at lambda = 0 (the network's state, the slip
  // solved here) to its end.
  StableBranch follow(const FlowState& from, const OneFarmOptions& options);

  // Newton at a fixed lambda from x (each step cut back until the mismatch
  // falls, as the exact Newton method's): true with x solved there and
  // dx/dlambda in `slope`, laid out as the unknowns, in the bordered system
  // the trace has factorised before (its pattern analysed once).
  bool solve_at(double lambda, FlowState& x, std::vector<double>& slope);

  int factorisations() const;

 private:
  class LocalParameters;
  std::unique_ptr<LocalParameters> trace_;
};

// The same, once.
StableBranch follow_in_local_parameters(FlowEquations& equations, const LinearSolverFactory& solvers,
                                        const FlowState& from, const OneFarmOptions& options = {});

}  // namespace windflow
