// PV buses held at their generators' reactive limits (windflow-flow
// --q-limits).  A PV bus whose generators would give more than Qmax, or less
// than Qmin, to hold its set voltage is held at that limit instead, a PQ bus
// whose voltage goes free; a bus held at Qmax whose voltage rises above its
// set value (or at Qmin, falls below it) could hold that value again within
// its limits and is released.  Generators of a fixed reactive power
// (Qmin = Qmax) hold no voltage at all: their bus is PQ from the start.
//
// Each round switches every bus that asks for it (where that goes round in a
// cycle, the buses standing as at a round before, the rounds start again from
// the first point, one bus a round, the one furthest beyond), at the
// operating point on the stable branch: the point moves continuously from the one before as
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
#include "solver/injections.h"
#include "solver/linear_solver.h"

namespace windflow {

// Rounds of switching before the limits are said not to settle (one bus a
// round: two more for each bus that can switch).
constexpr int kMaxLimitRounds = 20;

// Where a PV bus's reactive power stands.
enum class HeldAt { kFree, kQmin, kQmax, kFixed };

// The PV buses of `net` whose generators' reactive power is fixed
// (Qmin = Qmax), made PQ buses at that power; the others kFree.
std::vector<HeldAt> hold_fixed_generators(Network& net);

// A bus that switches: held at a limit (kQmin, kQmax), from the reactive
// power its generators give to the limit, or released (kFree), from the
// voltage it has to its set value.
struct LimitSwitch {
  int bus = 0;
  HeldAt to = HeldAt::kFree;
  double from = 0.0;
  double to_value = 0.0;
};

// How far the buses of `net` are from switching at a state: a PV bus's
// generators beyond a reactive limit (their reactive power above Qmax or
// below Qmin), a bus held at Qmax whose held voltage rises above its set
// value (at Qmin, falls below it), each by how far in p.u. (> 0 beyond).
// `given` is the network as read, `held` where each bus stands; they and Y
// must outlive the watch.  The injections of the last two states asked of
// are kept, so that every bus asked of at a state (a trace asks of each bus
// at both ends of a step in turn) costs one computation of them.
class LimitWatch {
 public:
  LimitWatch(const Network& given, const Network& net, const Admittance& Y, const std::vector<HeldAt>& held);

  // The buses that can switch, in bus order: the PV buses with a finite
  // limit and the buses held at one.
  const std::vector<int>& buses() const { return buses_; }
  // One of them: its excess at x.
  double excess(int bus, const FlowState& x);
  // The largest excess over the buses (-inf where none can switch), and its
  // bus in *bus.
  double largest(const FlowState& x, int* bus = nullptr);
  // Every bus beyond by more than `tolerance`, in bus order, one switch each.
  std::vector<LimitSwitch> switches(const FlowState& x, double tolerance);

 private:
  // Each bus's switch and excess at x, in the slot of the last two states
  // that holds x (computed there where neither does).
  struct AtState {
    std::vector<double> V;
    std::vector<double> theta;
    std::vector<LimitSwitch> beyond;  // by place in buses_
    std::vector<double> excess;
  };
  const AtState& at(const FlowState& x);

  const Network& given_;
  const Network& net_;
  const std::vector<HeldAt>& held_;
  const Admittance& Y_;
  std::vector<int> held_by_;  // by bus: the bus whose voltage its generators hold
  std::vector<int> buses_;
  std::vector<int> place_;  // by bus: its place in buses_, or -1
  AtState states_[2];
  int last_ = 0;  // the slot of the state asked of last
};

// The bus whose voltage bus k's generators hold: the one a remote control
// holds where k is one of its sources, else k.
int held_bus(const Network& net, int k);

// A bus beyond its limit by more than this (p.u. of power, or of voltage for
// a release) switches.
constexpr double kSwitchTolerance = 1e-9;

// `net` with the switches made: a bus held at its limit a PQ bus generating
// it, a released one the PV bus of `given` again (its voltage the set value).
Network with_switches(const Network& given, const Network& net, const std::vector<LimitSwitch>& switches);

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

// The PV buses of `net` whose generators give more than their Qmax or less
// than their Qmin at x (beyond by more than kSwitchTolerance), in bus
// order: what a study that does not hold the limits warns of.
std::vector<int> buses_beyond_reactive_limits(const Network& net, const Admittance& Y, const FlowState& x);

// The warning of those buses in one line: "warning: 6 PV buses' generators
// are beyond their reactive limits at P_max (buses 12, 15, 19, 25, 31 and 1
// more); --q-limits holds them there"; `where` says at which result.  No
// buses, no warning: the empty text.
std::string reactive_limits_warning(const Network& net, const std::vector<int>& buses, const std::string& where);

// From x, the operating point of `net` (as `held` has it) on the stable
// branch at `lambda` (the farms' full power where 1, in the equations'
// `scaling`): switches the buses beyond their limits or released from them,
// round after round, until none asks for it.  `given` is the network as read
// (its PV buses' set values and limits); `net`, x and `held` are updated in
// place.
LimitedFlow hold_reactive_limits(const Network& given, const std::vector<PlacedFarm>& farms,
                                 const LinearSolverFactory& solvers, Network& net, FlowState& x,
                                 std::vector<HeldAt>& held, double lambda = 1.0,
                                 Scaling scaling = Scaling::kFarmPower);

}  // namespace windflow
