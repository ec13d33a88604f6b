#include "study/reactive_limits.h"

#include <algorithm>
#include <cmath>

#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "windfarm/generator.h"
#include "solver/injections.h"

namespace windflow {
namespace {

// A PV bus is beyond its limit by more than this (per unit) before it is held there.
constexpr double kLimitTolerance = 1e-9;
// A bus held at a limit is released when its voltage passes its set value by more.
constexpr double kVoltageTolerance = 1e-9;
// A round's path is taken in one step where Newton's method converges there;
// a step is halved where it does not, or where a farm's slip would move by
// more than this share of the machine's critical slip (the stable branch's
// end lies within one critical slip of slip 0), at most kMaxHalvings times.
constexpr double kLargestSlipStep = 0.25;
constexpr int kMaxHalvings = 12;

// A bus that switches in a round: from the value it has at the point (the
// reactive power its generators give, or the voltage of a held bus) to the
// limit it is held at, or the set value it is released to.
struct Switch {
  int bus = 0;
  HeldAt to = HeldAt::kFree;  // kFree: released
  double from = 0.0;
  double to_value = 0.0;
};

// The bus whose voltage bus k's generators hold: the one a remote control
// holds where k is one of its sources, else k.
int held_by(const Network& net, int k) {
  for (const RemoteControl& rc : net.remote_controls)
    for (int source : rc.sources)
      if (source == k) return rc.bus;
  return k;
}

std::vector<Switch> switches_at(const Network& given, const Network& net, const Admittance& Y, const FlowState& x,
                                const std::vector<HeldAt>& held) {
  Injections injections(Y);
  injections.update(x.V, x.theta);
  std::vector<Switch> switches;
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& set = given.buses[k];
    const int h = held_by(given, k);
    switch (held[k]) {
      case HeldAt::kFixed: continue;
      // At Qmax a generator cannot hold its bus above the set value; at Qmin, not below it.
      case HeldAt::kQmax:
        if (x.V[h] > given.buses[h].V + kVoltageTolerance) switches.push_back({k, HeldAt::kFree, x.V[k], set.V});
        continue;
      case HeldAt::kQmin:
        if (x.V[h] < given.buses[h].V - kVoltageTolerance) switches.push_back({k, HeldAt::kFree, x.V[k], set.V});
        continue;
      case HeldAt::kFree: break;
    }
    if (net.buses[k].type != BusType::kPV) continue;
    const double Q = injections.Q(k) + net.buses[k].Ql;
    if (Q > set.Qmax + kLimitTolerance) switches.push_back({k, HeldAt::kQmax, Q, set.Qmax});
    if (Q < set.Qmin - kLimitTolerance) switches.push_back({k, HeldAt::kQmin, Q, set.Qmin});
  }
  return switches;
}

// The network at `mu` of the way through the round's switches: a bus being
// held is PQ at from + mu (limit - from), one being released PV at that
// voltage.  At mu = 0 the point of the round before solves it as it stands.
// (A PV bus's set value is its voltage in the state.)
Network part_way(const Network& given, const Network& net, const std::vector<Switch>& switches, double mu) {
  Network at = net;
  for (const Switch& s : switches) {
    Bus& bus = at.buses[s.bus];
    const double value = mu == 1.0 ? s.to_value : s.from + mu * (s.to_value - s.from);
    if (s.to == HeldAt::kFree) {
      bus = given.buses[s.bus];
      bus.V = value;
    } else {
      bus.type = BusType::kPQ;
      bus.Qg = value;
    }
  }
  return at;
}

// x moved along the round's path to its end; false where the path cannot be
// followed.
bool follow_switches(const Network& given, const Network& net, const std::vector<Switch>& switches,
                     const Admittance& Y, const std::vector<PlacedFarm>& farms, const LinearSolverFactory& solvers,
                     FlowState& x, int& factorisations) {
  double mu = 0.0;
  double step = 1.0;
  int halvings = 0;
  while (mu < 1.0) {
    const double to = std::min(1.0, mu + step);
    const Network at = part_way(given, net, switches, to);
    FlowEquations eq(at, Y, farms);
    ExactNewton newton(eq, solvers);
    FlowState trial = x;
    // A PV bus's voltage is the state's, held by no row.
    for (const Switch& s : switches)
      if (s.to == HeldAt::kFree) trial.V[s.bus] = at.buses[s.bus].V;
    bool taken = newton.solve(trial, 1.0).converged;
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

std::string still_switching(const Network& net, const std::vector<Switch>& switches) {
  std::string buses;
  for (std::size_t k = 0; k < switches.size() && k < 3; ++k)
    buses += (k == 0 ? "" : ", ") + std::to_string(net.buses[switches[k].bus].number);
  if (switches.size() > 3) buses += " and " + std::to_string(switches.size() - 3) + " more";
  return "the PV buses' reactive limits did not settle in " + std::to_string(kMaxLimitRounds) +
         " rounds of switching: bus" + (switches.size() == 1 ? " " : "es ") + buses + " would switch again";
}

}  // namespace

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

LimitedFlow hold_reactive_limits(const Network& given, const std::vector<PlacedFarm>& farms,
                                 const LinearSolverFactory& solvers, Network& net, FlowState& x,
                                 std::vector<HeldAt>& held) {
  LimitedFlow result;
  // Switching changes the buses' types and powers alone, never the admittance.
  const Admittance Y = build_admittance(net);
  for (int round = 0;; ++round) {
    const std::vector<Switch> switches = switches_at(given, net, Y, x, held);
    if (switches.empty()) {
      result.solved = true;
      return result;
    }
    if (round == kMaxLimitRounds) {
      result.unsettled = still_switching(net, switches);
      return result;
    }
    FlowState moved = x;
    const bool followed = follow_switches(given, net, switches, Y, farms, solvers, moved, result.factorisations);
    net = part_way(given, net, switches, 1.0);
    for (const Switch& s : switches) held[s.bus] = s.to;
    if (followed) {
      x = std::move(moved);
      continue;
    }
    FlowEquations eq(net, Y, farms);
    BranchOptions options;
    options.stops = {1.0};
    FlowState begin = eq.start_state();
    // A bus held at its limit starts from the voltage it had.
    for (int k = 0; k < net.bus_count(); ++k)
      if (held[k] == HeldAt::kQmin || held[k] == HeldAt::kQmax) begin.V[k] = x.V[k];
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

}  // namespace windflow
