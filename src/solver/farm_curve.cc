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
    : farm_(farm), newton_(net, Y, farm), work_(net.buses) {
  std::vector<Bus> buses = net.buses;
  if (newton_.solve_fixed_slip(buses, 0.0).converged) {
    remember(0.0, buses);
    return;
  }
  buses = net.buses;
  for (int i = 1; i <= net.n; ++i) {
    if (i <= net.m) buses[i].V = 1.0;
    buses[i].theta = 0.0;
  }
  if (newton_.solve_fixed_slip(buses, 0.0).converged) remember(0.0, buses);
}

const FarmCurve::Anchor& FarmCurve::nearest(double s) const {
  const Anchor* best = &anchors_.front();
  for (const Anchor& a : anchors_)
    if (std::fabs(a.s - s) < std::fabs(best->s - s)) best = &a;
  return *best;
}

void FarmCurve::remember(double s, const std::vector<Bus>& buses) {
  // The slip 0 anchor stays; the others are the most recent ones.
  if (static_cast<int>(anchors_.size()) >= kKeptAnchors) anchors_.erase(anchors_.begin() + 1);
  anchors_.push_back({s, buses});
}

// From a solved slip towards s in steps that halve where a flow fails and grow
// again where it succeeds.
bool FarmCurve::solve_from(const Anchor& from, double s, std::vector<Bus>& buses) {
  buses = from.buses;
  if (newton_.solve_fixed_slip(buses, s).converged) return true;
  std::vector<Bus> state = from.buses;
  double reached = from.s;
  double step = (s - reached) / 2;
  while (std::fabs(step) > kSmallestSlipStep) {
    buses = state;
    const double target = std::fabs(s - reached) <= std::fabs(step) ? s : reached + step;
    if (newton_.solve_fixed_slip(buses, target).converged) {
      reached = target;
      state = buses;
      if (reached == s) return true;
      step *= 2;
    } else {
      step /= 2;
    }
  }
  return false;
}

bool FarmCurve::at(double s, CurvePoint& point, std::vector<Bus>* buses) {
  if (!ok()) return false;
  if (!solve_from(nearest(s), s, work_)) return false;
  remember(s, work_);
  const Bus& wind = work_[farm_.bus];
  point.s = s;
  point.P = wind.Pg;
  point.Q = wind.Qg;
  point.V = wind.V;
  point.theta = wind.theta;
  if (buses) *buses = work_;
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

bool FarmCurve::operating_point(double Pm, CurvePoint& point, std::vector<Bus>* buses) {
  const Nose top = nose();
  if (!ok() || Pm > top.P) return false;
  if (Pm <= 0.0) return at(0.0, point, buses);
  // P rises monotonically from 0 at s = 0 to the nose: regula falsi (Illinois)
  // on P(s) - Pm, bracketed by the two ends.
  double lo = 0.0, f_lo = -Pm;
  double hi = top.s, f_hi = top.P - Pm;
  if (f_hi == 0.0) return at(hi, point, buses);
  int side = 0;
  for (int it = 0; it < kRootIterations; ++it) {
    double s = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    if (!(s < lo && s > hi)) s = (lo + hi) / 2;
    if (!at(s, point, buses)) return false;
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
