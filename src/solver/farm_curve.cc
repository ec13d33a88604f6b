#include "solver/farm_curve.h"

#include <cmath>

#include "windfarm/generator.h"

namespace windflow {
namespace {

// The curve is sampled in steps of this part of the machine's own critical
// slip (at a stiff bus) before the top is narrowed down.
constexpr double kSampleFraction = 0.1;
constexpr int kMaxSamples = 2000;
// Where continuation halves its step this far, the flow has no solution there.
constexpr double kSmallestSlipStep = 1e-12;
constexpr int kGoldenIterations = 200;
// The top is flat: a slip this close (relative to the machine's critical
// slip) puts P within 1e-12 of its largest value.
constexpr double kGoldenSlipTolerance = 1e-9;
constexpr int kRootIterations = 200;
constexpr int kKeptAnchors = 64;

}  // namespace

FarmCurve::FarmCurve(const Network& net, const Admittance& Y, const WindFarm& farm)
    : farm_(farm), newton_(net, Y, farm), work_(state_of(net)) {
  State state = state_of(net);
  if (newton_.solve_fixed_slip(state, 0.0).converged) {
    remember(0.0, state);
    return;
  }
  state = state_of(net);
  const int m = net.count(BusType::kPQ);
  for (int i = 0; i < net.bus_count(); ++i) {
    if (i < m) state.V[i] = 1.0;
    state.theta[i] = 0.0;
  }
  if (newton_.solve_fixed_slip(state, 0.0).converged) remember(0.0, state);
}

const FarmCurve::Anchor& FarmCurve::nearest(double s) const {
  const Anchor* best = &anchors_.front();
  for (const Anchor& a : anchors_)
    if (std::fabs(a.s - s) < std::fabs(best->s - s)) best = &a;
  return *best;
}

void FarmCurve::remember(double s, const State& state) {
  // The slip 0 anchor stays; the others are the most recent ones.
  if (static_cast<int>(anchors_.size()) >= kKeptAnchors) anchors_.erase(anchors_.begin() + 1);
  anchors_.push_back({s, state});
}

// From a solved slip towards s in steps that halve where a flow fails and grow
// again where it succeeds.
bool FarmCurve::solve_from(const Anchor& from, double s, State& state, ExactResult& solved) {
  state = from.state;
  solved = newton_.solve_fixed_slip(state, s);
  if (solved.converged) return true;
  State reached_state = from.state;
  double reached = from.s;
  double step = (s - reached) / 2;
  while (std::fabs(step) > kSmallestSlipStep) {
    state = reached_state;
    const double target = std::fabs(s - reached) <= std::fabs(step) ? s : reached + step;
    solved = newton_.solve_fixed_slip(state, target);
    if (solved.converged) {
      reached = target;
      reached_state = state;
      if (reached == s) return true;
      step *= 2;
    } else {
      step /= 2;
    }
  }
  return false;
}

bool FarmCurve::at(double s, CurvePoint& point, State* state) {
  if (!ok()) return false;
  ExactResult solved;
  if (!solve_from(nearest(s), s, work_, solved)) return false;
  remember(s, work_);
  const int w = newton_.wind_bus();
  point.s = s;
  point.P = solved.Pe;
  point.Q = solved.Qe;
  point.V = work_.V[w];
  point.theta = work_.theta[w];
  if (state) *state = work_;
  return true;
}

const Nose& FarmCurve::nose() {
  if (nose_found_ || !ok()) return nose_;
  // Sample towards negative slip until the power has clearly turned down.
  const double h = -kSampleFraction * std::fabs(critical_slip(farm_));
  CurvePoint best;
  CurvePoint p;
  int best_k = 0;
  int k = 1;
  for (; k <= kMaxSamples; ++k) {
    if (!at(k * h, p)) break;
    if (p.P > best.P) {
      best = p;
      best_k = k;
    } else if (k >= best_k + 2) {
      break;
    }
  }
  // Golden section between the neighbours of the best sample.
  double a = (best_k + 1) * h;
  double b = best_k > 0 ? (best_k - 1) * h : 0.0;
  if (k <= best_k + 1) a = best_k * h;  // the samples ended at the best one
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double c = b - ratio * (b - a);
  double d = a + ratio * (b - a);
  CurvePoint pc, pd;
  bool ok_c = at(c, pc);
  bool ok_d = at(d, pd);
  const double tolerance = kGoldenSlipTolerance * std::fabs(critical_slip(farm_));
  for (int it = 0; it < kGoldenIterations && ok_c && ok_d && std::fabs(b - a) > tolerance; ++it) {
    if (pc.P > pd.P) {
      b = d;
      d = c;
      pd = pc;
      c = b - ratio * (b - a);
      ok_c = at(c, pc);
    } else {
      a = c;
      c = d;
      pc = pd;
      d = a + ratio * (b - a);
      ok_d = at(d, pd);
    }
  }
  for (const CurvePoint* q : {&pc, &pd})
    if (q->P > best.P) best = *q;
  nose_ = {best.s, best.P, best.V};
  nose_found_ = true;
  return nose_;
}

bool FarmCurve::operating_point(double Pm, CurvePoint& point, State* state) {
  const Nose top = nose();
  if (!ok() || Pm > top.P) return false;
  if (Pm <= 0.0) return at(0.0, point, state);
  // P rises monotonically from 0 at s = 0 to the nose: regula falsi (Illinois)
  // on P(s) - Pm, bracketed by the two ends.
  double lo = 0.0, f_lo = -Pm;
  double hi = top.s, f_hi = top.P - Pm;
  if (f_hi == 0.0) return at(hi, point, state);
  int side = 0;
  for (int it = 0; it < kRootIterations; ++it) {
    double s = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    if (!(s < lo && s > hi)) s = (lo + hi) / 2;
    if (!at(s, point, state)) return false;
    const double f = point.P - Pm;
    if (std::fabs(f) <= kExactTolerance || std::fabs(hi - lo) < 1e-15) return true;
    if (f < 0) {
      lo = s;
      f_lo = f;
      if (side == -1) f_hi /= 2;
      side = -1;
    } else {
      hi = s;
      f_hi = f;
      if (side == 1) f_lo /= 2;
      side = 1;
    }
  }
  return true;
}

}  // namespace windflow
