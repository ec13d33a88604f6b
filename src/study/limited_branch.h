// The farms' stable branch with the generators held within their reactive
// limits (the studies' --q-limits).  As the farms' power (or the first farm's
// size) rises, a PV bus whose generators reach a limit becomes a PQ bus
// generating it, at the crossing located on the trace as closely as the nose
// (a monitored quantity of solver/continuation.h), and the trace goes on from
// there in the switched network; a bus held at a limit whose held voltage
// passes its set value again is released, as windflow-flow releases it
// (study/reactive_limits.h).  The limits are first settled at the trace's
// start, round after round as windflow-flow settles them.
//
// A switch can leave no stable branch beyond it: where, in the switched
// network, the quantity that switched would cross back at once as the power
// rises (the new PQ bus's voltage rising past its set value with the farms'
// power at Qmax, falling at Qmin; a released bus's reactive power going back
// beyond its limit), no operating point within the limits lies beyond the
// crossing on this branch.  The branch ends there: BranchEnd::kLimitSwitch,
// a nose made by the limit, with the bus that switched.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "model/network.h"
#include "network/admittance.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "study/reactive_limits.h"

namespace windflow {

class LimitedBranch {
 public:
  // `given`: the network as read (its PV buses' set values and limits); Y
  // its admittance (switching never changes it).  Both, and the solvers,
  // must outlive this.  The trace starts from `given` with the generators of
  // a fixed reactive power PQ (hold_fixed_generators), or from start_from's.
  LimitedBranch(const Network& given, const Admittance& Y, std::vector<PlacedFarm> farms, Scaling scaling,
                const LinearSolverFactory& solvers);
  ~LimitedBranch();
  LimitedBranch(const LimitedBranch&) = delete;
  LimitedBranch& operator=(const LimitedBranch&) = delete;

  // The trace starts from `net` with its buses where `held` has them (an
  // operating point with the limits settled, the farms at zero power).
  void start_from(const Network& net, const std::vector<HeldAt>& held);

  // As follow_stable_branch from `start` (the network's state, at
  // options.from_lambda): the stops, the end, the path (each point in a part
  // of the trace, path_parts()).  options.monitors must be empty.
  StableBranch follow(const FlowState& start, const BranchOptions& options);
  // As follow_to_end: the end located to options.lambda_cell, in
  // pseudo-arclength with adaptive steps.
  StableBranch follow_to_end(const FlowState& start, const EndOptions& options);

  // After a follow.  The trace's parts, each a network between two switches:
  // part k begins at part_from(k).
  int parts() const { return static_cast<int>(parts_.size()); }
  const FlowEquations& equations(int part) const;
  double part_from(int part) const;
  int part_at(double lambda) const;  // the part whose lambda holds it
  const std::vector<int>& path_parts() const { return path_parts_; }
  // Newton at a fixed lambda from x (in place) in part `part`'s equations,
  // with dx/dlambda there in `slope` (empty where not known); false where it
  // does not converge.
  bool solve_at(int part, double lambda, FlowState& x, std::vector<double>& slope);

  // The switches made along the trace, each at its lambda, in order.
  struct Event {
    double lambda = 0.0;
    LimitSwitch change;
  };
  const std::vector<Event>& events() const { return events_; }
  // Where the branch ends at kLimitSwitch: the bus that switched there (-1 else).
  int switched_at_end() const { return switched_at_end_; }
  // The last part's network and where its buses stand.
  const Network& network_at_end() const;
  const std::vector<HeldAt>& held_at_end() const;

 private:
  struct Part;

  // Part k's network and buses, solved at `lambda` from x: the start's limits settled.
  bool settle_start(FlowState& x, double lambda, StableBranch& out);
  Part& add_part(Network net, std::vector<HeldAt> held, double from);
  // Whether the switched part can carry the branch on from its start x at
  // lambda: each switched quantity moves away from switching back.
  bool goes_on(Part& part, FlowState& y, double lambda, const std::vector<LimitSwitch>& made, int& factorisations);

  const Network& given_;
  const Admittance& Y_;
  std::vector<PlacedFarm> farms_;
  Scaling scaling_;
  const LinearSolverFactory& solvers_;
  Network start_net_;
  std::vector<HeldAt> start_held_;
  std::deque<std::unique_ptr<Part>> parts_;
  std::vector<int> path_parts_;
  std::vector<Event> events_;
  int switched_at_end_ = -1;
};

// The stable branch of eq's farms by the engine (follow_stable_branch,
// follow_to_end) or, with q_limits, within the generators' reactive limits
// (a LimitedBranch on eq's network, Y its admittance): one call for a study
// that does either.
StableBranch follow_branch(FlowEquations& eq, const Admittance& Y, const LinearSolverFactory& solvers,
                           const BranchOptions& options, bool q_limits);
StableBranch follow_branch_to_end(FlowEquations& eq, const Admittance& Y, const LinearSolverFactory& solvers,
                                  const EndOptions& options, bool q_limits);

}  // namespace windflow
