// PV buses held at their generators' reactive limits (windflow-flow
// --q-limits).  A PV bus whose generators would give more than Qmax, or less
// than Qmin, to hold its set voltage is held at that limit instead, a PQ bus
// whose voltage goes free; a bus held at Qmax whose voltage rises above its
// set value (or at Qmin, falls below it) could hold that value again within
// its limits and is released.  Generators of a fixed reactive power
// (Qmin = Qmax) hold no voltage at all: their bus is PQ from the start.
//
// Each round switches every bus that asks for it, at the operating point on
// the stable branch: the point moves continuously from the one before as
// each switched bus's generation goes from what it gave to its limit (or a
// released bus's voltage from what it had to its set value), in as many
// steps of Newton's method as that takes.  Where that path cannot be
// followed, the stable branch of the switched network is traced from the
// farms at zero power, as for any flow.
#pragma once

#include <string>
#include <vector>

#include "model/network.h"
#include "solver/continuation.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"

namespace windflow {

// Rounds of switching before the limits are said not to settle.
constexpr int kMaxLimitRounds = 20;

// Where a PV bus's reactive power stands.
enum class HeldAt { kFree, kQmin, kQmax, kFixed };

// The PV buses of `net` whose generators' reactive power is fixed
// (Qmin = Qmax), made PQ buses at that power; the others kFree.
std::vector<HeldAt> hold_fixed_generators(Network& net);

struct LimitedFlow {
  bool solved = false;
  // Where not solved: the limits did not settle within kMaxLimitRounds
  // (`unsettled` names the buses still switching), or else where the stable
  // branch of the switched network ended.
  std::string unsettled;
  BranchEnd end = BranchEnd::kNone;
  double lambda_max = 1.0;
  int factorisations = 0;
};

// From x, the operating point of `net` (as `held` has it) on the stable
// branch at the farms' full power: switches the buses beyond their limits or
// released from them, round after round, until none asks for it.  `given` is
// the network as read (its PV buses' set values and limits); `net`, x and
// `held` are updated in place.
LimitedFlow hold_reactive_limits(const Network& given, const std::vector<PlacedFarm>& farms,
                                 const LinearSolverFactory& solvers, Network& net, FlowState& x,
                                 std::vector<HeldAt>& held);

}  // namespace windflow
