#include "study/reactive_limits.h"

#include <algorithm>
#include <cmath>

#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "windfarm/generator.h"
#include "solver/injections.h"

namespace windflow {
namespace {

// A round's path is taken in one step where Newton's method converges there;
// a step is halved where it does not, or where a farm's slip would move by
// more than this share of the machine's critical slip (the stable branch's
// end lies within one critical slip of slip 0), at most kMaxHalvings times.
constexpr double kLargestSlipStep = 0.25;
constexpr int kMaxHalvings = 12;

// The network made `mu` of the way through the round's switches, in place: a
// bus being held is PQ at from + mu (limit - from), one being released PV at
// that voltage.  At mu = 0 the point of the round before solves it as it
// stands.  (A PV bus's set value is its voltage in the state.)  Each call
// sets all that a switch changes, so that after calls at other values of mu
// the network is the one a single call at this mu makes: no copy of the
// network (its branches the same throughout) is needed for a step.
void move_part_way(const Network& given, Network& net, const std::vector<LimitSwitch>& switches, double mu) {
  for (const LimitSwitch& s : switches) {
    Bus& bus = net.buses[s.bus];
    const double value = mu == 1.0 ? s.to_value : s.from + mu * (s.to_value - s.from);
    if (s.to == HeldAt::kFree) {
      bus = given.buses[s.bus];
      bus.V = value;
    } else {
      bus.type = BusType::kPQ;
      bus.Qg = value;
    }
  }
}

// x moved along the round's path to its end; false where the path cannot be
// followed.  `net` is left part way along it: the caller makes the switches
// whole.
bool follow_switches(const Network& given, Network& net, const std::vector<LimitSwitch>& switches,
                     const Admittance& Y, const std::vector<PlacedFarm>& farms, const LinearSolverFactory& solvers,
                     double lambda, Scaling scaling, FlowState& x, int& factorisations) {
  double mu = 0.0;
  double step = 1.0;
  int halvings = 0;
  while (mu < 1.0) {
    const double to = std::min(1.0, mu + step);
    move_part_way(given, net, switches, to);
    const Network& at = net;
    FlowEquations eq(at, Y, farms, scaling);
    ExactNewton newton(eq, solvers);
    FlowState trial = x;
    // A PV bus's voltage is the state's, held by no row.
    for (const LimitSwitch& s : switches)
      if (s.to == HeldAt::kFree) trial.V[s.bus] = at.buses[s.bus].V;
    bool taken = newton.solve(trial, lambda).converged;
    factorisations += newton.factorisations();
    for (std::size_t f = 0; f < farms.size() && taken; ++f) {
      const double critical = -critical_slip(farms[f].farm);
      taken = std::fabs(trial.slip[f] - x.slip[f]) <= kLargestSlipStep * critical;
    }
    if (taken) {
      x = std::move(trial);
      mu = to;
      continue;
    }
    if (++halvings > kMaxHalvings) return false;
    step /= 2;
  }
  return true;
}

std::string still_switching(const Network& net, const std::vector<LimitSwitch>& switches, int rounds) {
  std::string buses;
  for (std::size_t k = 0; k < switches.size() && k < 3; ++k)
    buses += (k == 0 ? "" : ", ") + std::to_string(net.buses[switches[k].bus].number);
  if (switches.size() > 3) buses += " and " + std::to_string(switches.size() - 3) + " more";
  return "the PV buses' reactive limits did not settle in " + std::to_string(rounds) +
         " rounds of switching: bus" + (switches.size() == 1 ? " " : "es ") + buses + " would switch again";
}

}  // namespace

int held_bus(const Network& net, int k) {
  for (const RemoteControl& rc : net.remote_controls)
    for (int source : rc.sources)
      if (source == k) return rc.bus;
  return k;
}

std::vector<HeldAt> hold_fixed_generators(Network& net) {
  std::vector<HeldAt> held(net.bus_count(), HeldAt::kFree);
  for (int k = 0; k < net.bus_count(); ++k) {
    Bus& bus = net.buses[k];
    if (bus.type != BusType::kPV || bus.Qmin != bus.Qmax) continue;
    bus.type = BusType::kPQ;
    bus.Qg = bus.Qmax;
    held[k] = HeldAt::kFixed;
  }
  return held;
}

LimitWatch::LimitWatch(const Network& given, const Network& net, const Admittance& Y,
                       const std::vector<HeldAt>& held)
    : given_(given), net_(net), held_(held), Y_(Y), place_(net.bus_count(), -1) {
  for (int k = 0; k < net.bus_count(); ++k) {
    held_by_.push_back(held_bus(given, k));
    const Bus& set = given.buses[k];
    // A PV bus without a finite limit never switches.
    const bool watched = held[k] == HeldAt::kQmax || held[k] == HeldAt::kQmin ||
                         (held[k] == HeldAt::kFree && net.buses[k].type == BusType::kPV &&
                          (std::isfinite(set.Qmax) || std::isfinite(set.Qmin)));
    if (!watched) continue;
    place_[k] = static_cast<int>(buses_.size());
    buses_.push_back(k);
  }
}

const LimitWatch::AtState& LimitWatch::at(const FlowState& x) {
  for (int k : {last_, 1 - last_}) {
    if (states_[k].V == x.V && states_[k].theta == x.theta && !states_[k].V.empty()) {
      last_ = k;
      return states_[k];
    }
  }
  last_ = 1 - last_;
  AtState& s = states_[last_];
  s.V = x.V;
  s.theta = x.theta;
  s.beyond.resize(buses_.size());
  s.excess.resize(buses_.size());
  // Only the rows of the buses watched: a full update costs every branch.
  for (std::size_t place = 0; place < buses_.size(); ++place) {
    const int k = buses_[place];
    const Bus& set = given_.buses[k];
    const int h = held_by_[k];
    // At Qmax a generator cannot hold its bus above the set value; at Qmin, not below it.
    if (held_[k] == HeldAt::kQmax || held_[k] == HeldAt::kQmin) {
      s.beyond[place] = {k, HeldAt::kFree, x.V[k], set.V};
      s.excess[place] = held_[k] == HeldAt::kQmax ? x.V[h] - given_.buses[h].V : given_.buses[h].V - x.V[h];
      continue;
    }
    const double Q = reactive_injection(Y_, k, x.V, x.theta) + net_.buses[k].Ql;
    const bool high = Q - set.Qmax >= set.Qmin - Q;
    s.beyond[place] = {k, high ? HeldAt::kQmax : HeldAt::kQmin, Q, high ? set.Qmax : set.Qmin};
    s.excess[place] = high ? Q - set.Qmax : set.Qmin - Q;
  }
  return s;
}

double LimitWatch::excess(int bus, const FlowState& x) { return at(x).excess[place_[bus]]; }

double LimitWatch::largest(const FlowState& x, int* bus) {
  const AtState& s = at(x);
  double most = -HUGE_VAL;
  for (std::size_t k = 0; k < s.excess.size(); ++k) {
    if (!(s.excess[k] > most)) continue;
    most = s.excess[k];
    if (bus) *bus = s.beyond[k].bus;
  }
  return most;
}

std::vector<LimitSwitch> LimitWatch::switches(const FlowState& x, double tolerance) {
  const AtState& state = at(x);
  std::vector<LimitSwitch> switching;
  for (const LimitSwitch& s : state.beyond) {
    const Bus& set = given_.buses[s.bus];
    const int h = held_by_[s.bus];
    // As the limits and set values compare: beyond them by more than the tolerance.
    bool beyond = false;
    switch (s.to) {
      case HeldAt::kFree:
        beyond = held_[s.bus] == HeldAt::kQmax ? x.V[h] > given_.buses[h].V + tolerance
                                               : x.V[h] < given_.buses[h].V - tolerance;
        break;
      case HeldAt::kQmax: beyond = s.from > set.Qmax + tolerance; break;
      case HeldAt::kQmin: beyond = s.from < set.Qmin - tolerance; break;
      case HeldAt::kFixed: break;
    }
    if (beyond) switching.push_back(s);
  }
  return switching;
}

Network with_switches(const Network& given, const Network& net, const std::vector<LimitSwitch>& switches) {
  Network switched = net;
  move_part_way(given, switched, switches, 1.0);
  return switched;
}

std::vector<int> buses_beyond_reactive_limits(const Network& net, const Admittance& Y, const FlowState& x) {
  const std::vector<HeldAt> free(net.bus_count(), HeldAt::kFree);
  std::vector<int> buses;
  for (const LimitSwitch& s : LimitWatch(net, net, Y, free).switches(x, kSwitchTolerance)) buses.push_back(s.bus);
  return buses;
}

std::string reactive_limits_warning(const Network& net, const std::vector<int>& buses, const std::string& where) {
  constexpr std::size_t kNamed = 5;
  const std::size_t n = buses.size();
  if (n == 0) return "";
  std::string named;
  for (std::size_t k = 0; k < n && k < kNamed; ++k)
    named += (k == 0 ? "" : k + 1 == n ? " and " : ", ") + std::to_string(net.buses[buses[k]].number);
  if (n > kNamed) named += " and " + std::to_string(n - kNamed) + " more";
  return "warning: " + std::to_string(n) + (n == 1 ? " PV bus's generators are" : " PV buses' generators are") +
         " beyond their reactive limits " + where + " (bus" + (n == 1 ? " " : "es ") + named +
         "); --q-limits holds them there";
}

namespace {

// The rounds of hold_reactive_limits, every bus that asks switching in each,
// or with `one_at_a_time` the one furthest beyond.  All at once, a round
// whose buses stand as at a round before ends the rounds: they go round in a
// cycle (buses close together, each one's switch undoing another's).
LimitedFlow switch_rounds(const Network& given, const std::vector<PlacedFarm>& farms,
                          const LinearSolverFactory& solvers, Network& net, FlowState& x, std::vector<HeldAt>& held,
                          double lambda, Scaling scaling, bool one_at_a_time, bool& cycled) {
  LimitedFlow result;
  // Switching changes the buses' types and powers alone, never the admittance.
  const Admittance Y = build_admittance(net);
  // One at a time, each bus that can switch may take two rounds more.
  const int most_rounds =
      kMaxLimitRounds + (one_at_a_time ? 2 * static_cast<int>(LimitWatch(given, net, Y, held).buses().size()) : 0);
  std::vector<std::vector<HeldAt>> seen;  // where the buses stood at each round, all at once
  for (int round = 0;; ++round) {
    LimitWatch watch(given, net, Y, held);
    std::vector<LimitSwitch> switches = watch.switches(x, kSwitchTolerance);
    if (switches.empty()) {
      result.solved = true;
      return result;
    }
    if (!one_at_a_time) {
      if (std::find(seen.begin(), seen.end(), held) != seen.end()) {
        cycled = true;
        return result;
      }
      seen.push_back(held);
    }
    if (round == most_rounds) {
      result.unsettled = still_switching(net, switches, most_rounds);
      return result;
    }
    if (one_at_a_time)
      switches = {*std::max_element(switches.begin(), switches.end(), [&](const LimitSwitch& a, const LimitSwitch& b) {
        return watch.excess(a.bus, x) < watch.excess(b.bus, x);
      })};
    FlowState moved = x;
    const bool followed =
        follow_switches(given, net, switches, Y, farms, solvers, lambda, scaling, moved, result.factorisations);
    move_part_way(given, net, switches, 1.0);
    for (const LimitSwitch& s : switches) held[s.bus] = s.to;
    if (followed) {
      x = std::move(moved);
      continue;
    }
    FlowEquations eq(net, Y, farms, scaling);
    FlowState begin = eq.start_state();
    // A bus held at its limit starts from the voltage it had.
    for (int k = 0; k < net.bus_count(); ++k)
      if (held[k] == HeldAt::kQmin || held[k] == HeldAt::kQmax) begin.V[k] = x.V[k];
    if (lambda == 0.0) {  // the network itself, the farms at zero power
      ExactNewton newton(eq, solvers);
      const bool solved = newton.solve(begin, 0.0).converged;
      result.factorisations += newton.factorisations();
      if (!solved) {
        result.end = BranchEnd::kNoBaseSolution;
        result.lambda_max = 0.0;
        return result;
      }
      x = std::move(begin);
      continue;
    }
    BranchOptions options;
    options.stops = {lambda};
    const StableBranch branch = follow_stable_branch(eq, solvers, options, begin);
    result.factorisations += branch.factorisations;
    if (!branch.reached(1)) {
      result.end = branch.end;
      result.lambda_max = branch.lambda_max;
      return result;
    }
    x = branch.stops[0].x;
  }
}

}  // namespace

LimitedFlow hold_reactive_limits(const Network& given, const std::vector<PlacedFarm>& farms,
                                 const LinearSolverFactory& solvers, Network& net, FlowState& x,
                                 std::vector<HeldAt>& held, double lambda, Scaling scaling) {
  // Switching changes the buses alone: they are all a new start needs.
  const std::vector<Bus> start_buses = net.buses;
  const FlowState start_x = x;
  const std::vector<HeldAt> start_held = held;
  bool cycled = false;
  const LimitedFlow all = switch_rounds(given, farms, solvers, net, x, held, lambda, scaling, false, cycled);
  if (!cycled) return all;
  // From the first point again, one bus a round: where the buses' switches
  // undo each other's, the one furthest beyond its limit alone.
  net.buses = start_buses;
  x = start_x;
  held = start_held;
  LimitedFlow one = switch_rounds(given, farms, solvers, net, x, held, lambda, scaling, true, cycled);
  one.factorisations += all.factorisations;
  return one;
}

}  // namespace windflow
