#include "study/qv_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "network/admittance.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "study/jobs.h"
#include "study/plant_input.h"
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

struct Solved {
  double V = 0.0;
  FlowState x;
};

// The flow with the first farm's bus held at a voltage.  Two sets of
// equations on one state: with the bus a PV bus, whose voltage is held and
// whose reactive row is dropped, they solve the state; with the bus a PQ
// bus, its reactive row at that state is what the source supplies (computed
// minus scheduled: Q_i - Qsched_i - Qe).
class HeldBus {
 public:
  HeldBus(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers)
      : bus_(net.index_of(farms[0].bus)),
        held_net_(with_type(net, bus_, BusType::kPV)),
        free_net_(with_type(net, bus_, BusType::kPQ)),
        Y_(build_admittance(net)),
        held_(held_net_, Y_, place_farms(farms, net, strongest_wind().speed)),
        free_(free_net_, Y_, place_farms(farms, net, strongest_wind().speed)),
        newton_(held_, solvers),
        solvers_(solvers) {}

  int bus() const { return bus_; }
  int pivot_choices() const { return newton_.pivot_choices(); }

  // The first point: the farms' stable branch from zero power with the bus
  // at kStartVoltage.
  bool start(Solved& at) {
    FlowState x = held_.start_state();
    x.V[bus_] = kStartVoltage;
    BranchOptions options;
    options.stops = {1.0};
    const StableBranch branch = follow_stable_branch(held_, solvers_, options, x);
    if (!branch.reached(1) || !stable(branch.stops[0].x)) return false;
    at = {kStartVoltage, branch.stops[0].x};
    return true;
  }

  // The state with the bus at V, by Newton from `from`; false where Newton
  // fails or the machines leave their stable branch.
  bool hold(double V, const FlowState& from, Solved& at) {
    FlowState x = from;
    x.V[bus_] = V;
    if (!newton_.solve(x, 1.0).converged || !stable(x)) return false;
    // A step or two more take the rows from the tolerance to rounding, so
    // that the source's power, a row itself, is as precise; near the
    // machines' pull-out, where their slip row is nearly flat, it takes two.
    IterationLog quiet;
    for (int k = 0; k < kPolishSteps && !(std::fabs(newton_.solve(x, 1.0, quiet, 1).largest) < kRounding); ++k) {
    }
    at = {V, std::move(x)};
    return true;
  }

  double source(const FlowState& x) {
    F_.resize(free_.order());
    free_.residual(x, 1.0, F_);
    return F_[free_.unknowns().voltage(bus_)];
  }

 private:
  static Network with_type(const Network& net, int bus, BusType type) {
    Network typed = net;
    typed.buses[bus].type = type;
    return typed;
  }
  // Every machine short of its critical slip (generating, both negative).
  bool stable(const FlowState& x) const {
    for (std::size_t f = 0; f < held_.farms().size(); ++f)
      if (!(x.slip[f] >= critical_slip(held_.farms()[f].farm))) return false;
    return true;
  }

  int bus_;
  Network held_net_;
  Network free_net_;
  Admittance Y_;
  FlowEquations held_;
  FlowEquations free_;
  ExactNewton newton_;
  LinearSolverFactory solvers_;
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
      if (bus.hold(V, at.x, next)) {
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
        if (bus.hold(mid, at.x, next)) {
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
QvCurve finish(HeldBus& bus, std::vector<Solved> curve) {
  QvCurve result;
  std::sort(curve.begin(), curve.end(), [](const Solved& a, const Solved& b) { return a.V < b.V; });

  std::vector<double> Q;
  for (const Solved& s : curve) Q.push_back(bus.source(s.x));
  for (std::size_t k = 0; k < curve.size(); ++k) result.points.push_back({curve[k].V, Q[k]});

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
    if (!bus.hold(V, near.x, s)) return HUGE_VAL;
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
    down.hold(first_of_walk(start, kQvHighest) * kQvStep, start.x, first);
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
                 int walks) {
  QvCurve result;
  const int w = net.index_of(farms[0].bus);
  if (w < 0 || net.buses[w].type == BusType::kSlack) return result;
  HeldBus bus(farms, net, solvers);
  Solved start;
  if (!bus.start(start)) return result;
  std::vector<Solved> curve{start};
  if (walks > 1) {
    HeldBus up(farms, net, solvers);
    if (walk_both_ways(bus, up, start, curve)) return finish(bus, std::move(curve));
    // One walk after the other in a solver of their own.
    HeldBus one(farms, net, solvers);
    walk(one, start, kQvHighest, curve);
    walk(one, start, kQvLowest, curve);
    return finish(one, std::move(curve));
  }
  walk(bus, start, kQvHighest, curve);
  walk(bus, start, kQvLowest, curve);
  return finish(bus, std::move(curve));
}

}  // namespace windflow
