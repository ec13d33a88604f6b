#include "study/size_limit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace windflow {
namespace {

// A crossing is given up after this many farms solved, at the farm below it
// found so far.
constexpr int kMostFarmsSolved = 60;

}  // namespace

SizeLimits::SizeLimits(FlowEquations& equations, ExactNewton& newton, const std::vector<BranchPoint>& path, int N_max)
    : eq_(equations), newton_(newton), N_max_(N_max) {
  for (const BranchPoint& p : path) {
    if (!p.stable) break;
    keep({p.lambda, p.x, p.dx_dlambda, true});
  }
}

void SizeLimits::keep(Known point) {
  auto at = std::upper_bound(known_.begin(), known_.end(), point.size,
                             [](double size, const Known& k) { return size < k.size; });
  known_.insert(at, std::move(point));
}

// Between two known points the state as a cubic in the size (Hermite, from
// their states and slopes), or where a slope is missing, the line between
// their states; beside one point alone (hi not solved), along its slope.
FlowState SizeLimits::start_between(const Known& lo, const Known& hi, double size) const {
  const double width = hi.size - lo.size;
  if (hi.x.V.empty() || !(width > 0.0)) {  // lo alone: along its slope
    FlowState x = lo.x;
    if (!lo.dx.empty()) eq_.apply(x, lo.dx, size - lo.size);
    return x;
  }
  const double t = (size - lo.size) / width;
  const bool cubic = !lo.dx.empty() && !hi.dx.empty();
  const double w_hi = cubic ? t * t * (3 - 2 * t) : t;  // the weight of hi's state, 1 - it lo's
  FlowState x = lo.x;
  for (std::size_t i = 0; i < x.V.size(); ++i) {
    x.V[i] += w_hi * (hi.x.V[i] - lo.x.V[i]);
    x.theta[i] += w_hi * (hi.x.theta[i] - lo.x.theta[i]);
  }
  for (std::size_t f = 0; f < x.slip.size(); ++f) x.slip[f] += w_hi * (hi.x.slip[f] - lo.x.slip[f]);
  if (cubic) {
    eq_.apply(x, lo.dx, width * t * (1 - t) * (1 - t));
    eq_.apply(x, hi.dx, -width * t * t * (1 - t));
  }
  return x;
}

bool SizeLimits::solve_between(const Known& lo, const Known& hi, double size, Known& solved) {
  ++farms_solved_;
  solved.size = size;
  solved.x = start_between(lo, hi, size);
  if (!newton_.solve(solved.x, size).converged) return false;
  // The slope from Newton's last Jacobian: J dx/dN = -dF/dN.
  const std::vector<double> F_N = eq_.lambda_column(solved.x);
  solved.dx.assign(F_N.size(), 0.0);
  for (std::size_t k = 0; k < F_N.size(); ++k) solved.dx[k] = -F_N[k];
  if (!newton_.solve_with_last_jacobian(solved.x, solved.dx)) solved.dx.clear();
  return true;
}

// The crossing located by false position (Illinois) on the excess, which is
// smooth in the size, each trial a whole farm strictly inside the bracket, so
// that the bracket closes on two neighbouring farms.
int SizeLimits::largest_within(const Excess& excess) {
  std::size_t beyond = 1;
  double e_hi = 0.0;
  for (; beyond < known_.size(); ++beyond) {
    e_hi = excess(known_[beyond].x);
    if (e_hi > 0.0) break;
  }
  if (beyond >= known_.size()) return N_max_;
  Known lo = known_[beyond - 1];
  Known hi = known_[beyond];
  double e_lo = excess(lo.x);
  int side = 0;
  for (int solved = 0; solved < kMostFarmsSolved; ++solved) {
    const double first = std::floor(lo.size) + 1;
    const double last = std::ceil(hi.size) - 1;
    if (first > last) break;
    double size = (lo.size * e_hi - hi.size * e_lo) / (e_hi - e_lo);
    if (!(size > lo.size && size < hi.size)) size = (lo.size + hi.size) / 2;
    size = std::min(last, std::max(first, std::round(size)));
    Known trial;
    const bool converged = solve_between(lo, hi, size, trial);
    const double e = converged ? excess(trial.x) : HUGE_VAL;
    if (converged) keep(trial);
    if (e <= 0.0) {
      lo = std::move(trial);
      e_lo = e;
      if (side == -1) e_hi /= 2;
      side = -1;
    } else {
      hi = std::move(trial);
      if (!converged) hi.x = {};
      e_hi = std::isfinite(e) ? e : e_hi;
      if (side == 1) e_lo /= 2;
      side = 1;
    }
  }
  if (lo.size == std::floor(lo.size)) return static_cast<int>(lo.size);
  // The whole farm below a point of the trace, where no whole farm lies
  // between it and the crossing.
  int N = static_cast<int>(std::floor(lo.size));
  Known below;
  while (N > 0 && !(solve_between(lo, lo, N, below) && excess(below.x) <= 0.0)) --N;
  return N;
}

}  // namespace windflow
