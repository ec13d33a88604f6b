#include "study/qv_curve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "network/admittance.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "study/jobs.h"
#include "study/limited_branch.h"
#include "study/plant_input.h"
#include "study/reactive_limits.h"
#include "solver/solved_state.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The voltage where the curve starts, and the walk from it: a grid step
// halved this many times before the curve is taken to end inside it, and its
// end then located to within kEndResolution.
constexpr double kStartVoltage = 1.0;
constexpr int kStepHalvings = 6;
constexpr double kEndResolution = 1e-9;
constexpr int kPolishSteps = 3;
constexpr double kRounding = 1e-13;
// The lowest point located to this in V (Q is flat there: far below 1e-12 in Q).
constexpr double kMarginResolution = 1e-10;
constexpr double kGoldenShare = 0.38196601125010515;  // (3 - sqrt 5) / 2

// A point of the curve; with the reactive limits, where the other PV buses
// stand there.
struct Solved {
  double V = 0.0;
  FlowState x;
  std::vector<HeldAt> held;
};

// The flow with the first farm's bus held at a voltage.  Two sets of
// equations on one state: with the bus a PV bus, whose voltage is held and
// whose reactive row is dropped, they solve the state; with the bus a PQ
// bus, its reactive row at that state is what the source supplies (computed
// minus scheduled: Q_i - Qsched_i - Qe).  With the reactive limits the held
// network's other PV buses switch as windflow-flow switches them at each
// point, and its equations are those of the buses' stand of the point asked
// from.
class HeldBus {
 public:
  HeldBus(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers, bool q_limits)
      : bus_(net.index_of(farms[0].bus)),
        held_given_(held_at_bus(net, bus_)),
        free_net_(with_type(net, bus_, BusType::kPQ)),
        Y_(build_admittance(net)),
        farms_(place_farms(farms, net, strongest_wind().speed)),
        free_(free_net_, Y_, farms_),
        solvers_(solvers),
        q_limits_(q_limits),
        net_(held_given_),
        held_stand_(net_.bus_count(), HeldAt::kFree) {
    if (q_limits_) held_stand_ = hold_fixed_generators(net_);
    build();
  }

  int bus() const { return bus_; }
  int pivot_choices() const { return newton_->pivot_choices(); }

  // The first point: the farms' stable branch from zero power with the bus
  // at kStartVoltage (and the limits held along it).
  bool start(Solved& at) {
    FlowState x = eq_->start_state();
    x.V[bus_] = kStartVoltage;
    BranchOptions options;
    options.stops = {1.0};
    net_.buses[bus_].V = kStartVoltage;
    StableBranch branch;
    if (q_limits_) {
      LimitedBranch limited(net_, Y_, farms_, Scaling::kFarmPower, solvers_);
      branch = limited.follow(x, options);
      if (branch.reached(1)) use(limited.network_at_end(), limited.held_at_end());
    } else {
      branch = follow_stable_branch(*eq_, solvers_, options, x);
    }
    if (!branch.reached(1) || !stable(branch.stops[0].x)) return false;
    at = {kStartVoltage, branch.stops[0].x, held_stand_};
    return true;
  }

  // The state with the bus at V, by Newton from `from`; false where Newton
  // fails, the limits do not settle or the machines leave their stable branch.
  bool hold(double V, const Solved& from, Solved& at) {
    if (q_limits_ && from.held != held_stand_) use(switched_to(from.held), from.held);
    FlowState x = from.x;
    x.V[bus_] = V;
    if (!newton_->solve(x, 1.0).converged || !stable(x)) return false;
    if (q_limits_) {
      Network net = net_;
      net.buses[bus_].V = V;
      std::vector<HeldAt> held = held_stand_;
      if (!hold_reactive_limits(held_given_, farms_, solvers_, net, x, held).solved || !stable(x)) return false;
      if (held != held_stand_) use(net, held);
    }
    // A step or two more take the rows from the tolerance to rounding, so
    // that the source's power, a row itself, is as precise; near the
    // machines' pull-out, where their slip row is nearly flat, it takes two.
    StepLog quiet;
    for (int k = 0; k < kPolishSteps && !(std::fabs(newton_->solve(x, 1.0, quiet, 1).largest) < kRounding); ++k) {
    }
    at = {V, std::move(x), held_stand_};
    return true;
  }

  double source(const FlowState& x) {
    F_.resize(free_.order());
    free_.residual(x, 1.0, F_);
    return F_[free_.unknowns().voltage(bus_)];
  }

  // The machines' reactive power at the bus at x (never positive: they draw it).
  double machines(const FlowState& x) const {
    double Qe = 0.0;
    const std::vector<GeneratorPower> powers = farm_powers(farms_, x);
    for (std::size_t f = 0; f < farms_.size(); ++f)
      if (farms_[f].bus == bus_) Qe += powers[f].Qe;
    return Qe;
  }

 private:
  static Network with_type(const Network& net, int bus, BusType type) {
    Network typed = net;
    typed.buses[bus].type = type;
    return typed;
  }
  // The bus a PV bus of no reactive limit: the source's.
  static Network held_at_bus(const Network& net, int bus) {
    Network held = with_type(net, bus, BusType::kPV);
    held.buses[bus].Qmin = -HUGE_VAL;
    held.buses[bus].Qmax = HUGE_VAL;
    return held;
  }
  // The held network with the buses where `held` has them.
  Network switched_to(const std::vector<HeldAt>& held) const {
    std::vector<LimitSwitch> made;
    for (int k = 0; k < held_given_.bus_count(); ++k)
      if (held[k] == HeldAt::kQmin || held[k] == HeldAt::kQmax)
        made.push_back({k, held[k], 0.0, held[k] == HeldAt::kQmax ? held_given_.buses[k].Qmax : held_given_.buses[k].Qmin});
    Network fixed = held_given_;
    hold_fixed_generators(fixed);
    return with_switches(held_given_, fixed, made);
  }
  void use(const Network& net, const std::vector<HeldAt>& held) {
    net_ = net;
    held_stand_ = held;
    build();
  }
  void build() {
    newton_.reset();
    eq_ = std::make_unique<FlowEquations>(net_, Y_, farms_);
    newton_ = std::make_unique<ExactNewton>(*eq_, solvers_);
  }
  // Every machine short of its critical slip (generating, both negative).
  bool stable(const FlowState& x) const {
    for (std::size_t f = 0; f < farms_.size(); ++f)
      if (!(x.slip[f] >= critical_slip(farms_[f].farm))) return false;
    return true;
  }

  int bus_;
  Network held_given_;  // the network as read, the bus PV
  Network free_net_;
  Admittance Y_;
  std::vector<PlacedFarm> farms_;
  FlowEquations free_;
  LinearSolverFactory solvers_;
  bool q_limits_;
  Network net_;  // the held network as the buses' switching stands
  std::vector<HeldAt> held_stand_;
  std::unique_ptr<FlowEquations> eq_;  // of net_
  std::unique_ptr<ExactNewton> newton_;
  std::vector<double> F_;
};

// From `from` through the grid's voltages towards `last` (one of the grid's
// ends), each point from the one before; where a grid step fails it is
// halved, and where even the smallest fails the curve's end is located.
// The grid's voltage next to `from` towards `last`: the walk's first.
int first_of_walk(const Solved& from, double last) {
  const double direction = last > from.V ? 1.0 : -1.0;
  return static_cast<int>(std::lround(from.V / kQvStep)) + static_cast<int>(direction);
}

void walk(HeldBus& bus, const Solved& from, double last, std::vector<Solved>& curve) {
  const double direction = last > from.V ? 1.0 : -1.0;
  const int first = first_of_walk(from, last);
  const int end = static_cast<int>(std::lround(last / kQvStep));
  Solved at = from;
  for (int k = first; direction * (end - k) >= 0; k += static_cast<int>(direction)) {
    const double target = k * kQvStep;
    double h = target - at.V;
    while (at.V != target) {
      const double V = std::fabs(target - at.V) <= std::fabs(h) ? target : at.V + h;
      Solved next;
      if (bus.hold(V, at, next)) {
        at = std::move(next);
        curve.push_back(at);
        continue;
      }
      h /= 2;
      if (std::fabs(h) >= kQvStep / (1 << kStepHalvings)) continue;
      // The end lies between at.V and V: bisect it, and end the curve there.
      double failed = V;
      bool moved = false;
      while (std::fabs(failed - at.V) > kEndResolution) {
        const double mid = (at.V + failed) / 2;
        if (bus.hold(mid, at, next)) {
          at = std::move(next);
          moved = true;
        } else {
          failed = mid;
        }
      }
      if (moved) curve.push_back(at);
      return;
    }
  }
}

// The curve's samples by rising voltage, each with the source's power, and
// its lowest point, located by `bus`.
QvCurve finish(HeldBus& bus, std::vector<Solved> curve, double V_pull_out) {
  QvCurve result;
  std::sort(curve.begin(), curve.end(), [](const Solved& a, const Solved& b) { return a.V < b.V; });

  std::vector<double> Q;
  for (const Solved& s : curve) Q.push_back(bus.source(s.x));
  for (std::size_t k = 0; k < curve.size(); ++k) result.points.push_back({curve[k].V, Q[k]});

  // The network's own curve, the machines' draw left out (Q + Qe): where it
  // is lowest at the curve's low end and that end is the machines'
  // pull-out, the pull-out ends the curve before the network's bottom.
  std::vector<double> network;
  for (std::size_t k = 0; k < curve.size(); ++k) network.push_back(Q[k] + bus.machines(curve[k].x));
  const bool falls_to_the_end = std::min_element(network.begin(), network.end()) == network.begin();
  const bool ends_at_pull_out = std::fabs(curve[0].V - V_pull_out) <= kQvStep;
  result.limited_by = falls_to_the_end && ends_at_pull_out ? QvBound::kPullOut : QvBound::kNetwork;
  result.V_pull_out = V_pull_out;

  // The lowest point: between the neighbours of the lowest sample by golden
  // section, each trial from the state of the one before.
  const std::size_t m = std::min_element(Q.begin(), Q.end()) - Q.begin();
  result.has_margin = true;
  result.margin = result.points[m];
  // At the curve's own low end (the machines' pull-out or the network's
  // limit, not the grid's) the lowest point lies just above it: the
  // machines' draw rises as the square root of the distance to it.
  const bool at_end = m == 0 && curve[0].V > kQvLowest + kEndResolution;
  if (curve.size() < 2 || m + 1 == curve.size() || (m == 0 && !at_end)) return result;
  double a = m == 0 ? curve[0].V : curve[m - 1].V, b = curve[m + 1].V;
  Solved near = curve[m];
  auto q_at = [&](double V) {
    Solved s;
    if (!bus.hold(V, near, s)) return HUGE_VAL;
    near = std::move(s);
    return bus.source(near.x);
  };
  // left < right inside [a, b]; the bracket keeps the lower of the two.
  double left = a + kGoldenShare * (b - a), right = b - kGoldenShare * (b - a);
  double q_left = q_at(left), q_right = q_at(right);
  while (b - a > kMarginResolution) {
    if (q_left < q_right) {
      b = right;
      right = left;
      q_right = q_left;
      left = a + kGoldenShare * (b - a);
      q_left = q_at(left);
    } else {
      a = left;
      left = right;
      q_left = q_right;
      right = b - kGoldenShare * (b - a);
      q_right = q_at(right);
    }
  }
  const QvPoint located = q_left < q_right ? QvPoint{left, q_left} : QvPoint{right, q_right};
  if (located.Q < result.margin.Q) result.margin = located;
  return result;
}

// The walk up beside the walk down, each bus with its own solver, into
// `curve`; false where the walk down could not go as it would after the walk
// up in one solver.  It goes so where that solver's pivots are still those
// it chose at its first factorisation, the walk up's first point's: `down`
// makes that point too before it walks down, and the walk up must choose no
// pivots after it.
bool walk_both_ways(HeldBus& down, HeldBus& up, const Solved& start, std::vector<Solved>& curve) {
  std::vector<Solved> rising;
  std::vector<Solved> falling;
  int primed = 0;  // the pivot choices of `down` at the walk up's first point
  run_jobs(2, 2, [&](std::size_t job, int) {
    if (job == 0) {
      walk(up, start, kQvHighest, rising);
      return;
    }
    Solved first;
    down.hold(first_of_walk(start, kQvHighest) * kQvStep, start, first);
    primed = down.pivot_choices();
    walk(down, start, kQvLowest, falling);
  });
  if (primed > 1 || up.pivot_choices() != primed) return false;
  curve.insert(curve.end(), rising.begin(), rising.end());
  curve.insert(curve.end(), falling.begin(), falling.end());
  return true;
}

}  // namespace

QvCurve qv_curve(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers,
                 int walks, bool q_limits) {
  QvCurve result;
  const int w = net.index_of(farms[0].bus);
  // The machines deliver at most V^2 / (2 Xk) at the critical slip.
  const double most_per_V2 = generator_power(1.0, critical_slip(farms[0]), farms[0]).Pe;
  result.V_pull_out = std::sqrt(mechanical_power(strongest_wind().speed, farms[0]) / most_per_V2);
  if (w < 0 || net.buses[w].type == BusType::kSlack) return result;
  HeldBus bus(farms, net, solvers, q_limits);
  Solved start;
  if (!bus.start(start)) return result;
  std::vector<Solved> curve{start};
  if (walks > 1) {
    HeldBus up(farms, net, solvers, q_limits);
    if (walk_both_ways(bus, up, start, curve)) return finish(bus, std::move(curve), result.V_pull_out);
    // One walk after the other in a solver of their own.
    HeldBus one(farms, net, solvers, q_limits);
    walk(one, start, kQvHighest, curve);
    walk(one, start, kQvLowest, curve);
    return finish(one, std::move(curve), result.V_pull_out);
  }
  walk(bus, start, kQvHighest, curve);
  walk(bus, start, kQvLowest, curve);
  return finish(bus, std::move(curve), result.V_pull_out);
}

const char* qv_bound_name(QvBound bound) { return bound == QvBound::kPullOut ? "pull_out" : "network"; }

}  // namespace windflow
