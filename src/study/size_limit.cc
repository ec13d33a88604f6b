#include "study/size_limit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace windflow {
namespace {

// A crossing is given up after this many farms solved, at the farm below it
// found so far.
constexpr int kMostFarmsSolved = 60;
// The crossing on the cubic located to its whole turbine, or to this part
// of one, in at most this many interpolated states.
constexpr double kCrossingWidth = 0.05;
constexpr int kMostInterpolations = 20;
// After this many trials in a row on one side of the crossing the bracket
// is halved instead.
constexpr int kForetoldTrials = 3;

}  // namespace

SizeLimits::SizeLimits(std::vector<SizePart> parts, SolveSize solve, const std::vector<BranchPoint>& path,
                       const std::vector<int>& path_parts, int N_max)
    : parts_(std::move(parts)), solve_(std::move(solve)), N_max_(N_max) {
  for (std::size_t k = 0; k < path.size(); ++k) {
    const BranchPoint& p = path[k];
    if (!p.stable) break;
    keep({p.lambda, p.x, p.dx_dlambda, true, path_parts.empty() ? 0 : path_parts[k]});
  }
}

int SizeLimits::part_of(double size) const {
  int part = 0;
  for (std::size_t k = 1; k < parts_.size(); ++k)
    if (parts_[k].from < size) part = static_cast<int>(k);
  return part;
}

void SizeLimits::keep(Known point) {
  auto at = std::upper_bound(known_.begin(), known_.end(), point.size,
                             [](double size, const Known& k) { return size < k.size; });
  known_.insert(at, std::move(point));
}

// Between two known points the state as a cubic in the size (Hermite, from
// their states and slopes), or where a slope is missing or laid out in
// another part's unknowns, the line between their states; beside one point
// alone (hi not solved), along its slope.
FlowState SizeLimits::start_between(const Known& lo, const Known& hi, double size) const {
  const int part = part_of(size);
  const FlowEquations& eq = *parts_[part].equations;
  const bool lo_slope = !lo.dx.empty() && lo.part == part;
  const double width = hi.size - lo.size;
  if (hi.x.V.empty() || !(width > 0.0)) {  // lo alone: along its slope
    FlowState x = lo.x;
    if (lo_slope) eq.apply(x, lo.dx, size - lo.size);
    return x;
  }
  const double t = (size - lo.size) / width;
  const bool cubic = lo_slope && !hi.dx.empty() && hi.part == part;
  const double w_hi = cubic ? t * t * (3 - 2 * t) : t;  // the weight of hi's state, 1 - it lo's
  FlowState x = lo.x;
  for (std::size_t i = 0; i < x.V.size(); ++i) {
    x.V[i] += w_hi * (hi.x.V[i] - lo.x.V[i]);
    x.theta[i] += w_hi * (hi.x.theta[i] - lo.x.theta[i]);
  }
  for (std::size_t f = 0; f < x.slip.size(); ++f) x.slip[f] += w_hi * (hi.x.slip[f] - lo.x.slip[f]);
  if (cubic) {
    eq.apply(x, lo.dx, width * t * (1 - t) * (1 - t));
    eq.apply(x, hi.dx, -width * t * t * (1 - t));
  }
  return x;
}

bool SizeLimits::solve_between(const Known& lo, const Known& hi, double size, Known& solved) {
  ++farms_solved_;
  solved.size = size;
  solved.part = part_of(size);
  solved.x = start_between(lo, hi, size);
  return solve_(solved.part, size, solved.x, solved.dx);
}

// Where the excess crosses 0 on the cubic between lo (within) and hi
// (beyond): false position (Illinois) on the excess of the interpolated
// states, which costs no solve, until the whole turbine below it is known.
double SizeLimits::crossing_between(const Known& lo, const Known& hi, double e_lo, double e_hi,
                                    const Excess& excess) const {
  if (hi.x.V.empty() || !(e_hi > 0.0) || !(e_lo <= 0.0)) return (lo.size + hi.size) / 2;
  double a = lo.size, b = hi.size, f_a = e_lo, f_b = e_hi;
  int side = 0;
  for (int it = 0; it < kMostInterpolations && b - a > kCrossingWidth && std::floor(a) != std::floor(b); ++it) {
    double size = (a * f_b - b * f_a) / (f_b - f_a);
    if (!(size > a && size < b)) size = (a + b) / 2;
    const double f = excess(start_between(lo, hi, size));
    if (!std::isfinite(f)) return (a + b) / 2;
    if (f <= 0.0) {
      a = size;
      f_a = f;
      if (side == -1) f_b /= 2;
      side = -1;
    } else {
      b = size;
      f_b = f;
      if (side == 1) f_a /= 2;
      side = 1;
    }
  }
  return (a + b) / 2;
}

// The crossing bracketed by two neighbouring whole farms (or a farm and a
// point of the trace with no whole farm between): each trial the whole farm
// next to the crossing that the cubic between the bracket's ends foretells,
// on the side not yet solved, so that most crossings close in two solves.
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
  int same_side = 0;  // trials in a row that moved the same end
  int side = 0;
  for (int solved = 0; solved < kMostFarmsSolved; ++solved) {
    const double first = std::floor(lo.size) + 1;
    const double last = std::ceil(hi.size) - 1;
    if (first > last) break;
    double size = 0.0;
    if (same_side >= kForetoldTrials) {
      size = std::floor((lo.size + hi.size) / 2);  // the cubic misleads: halve the bracket
    } else {
      const double crossing = crossing_between(lo, hi, e_lo, e_hi, excess);
      size = std::floor(crossing);
      // The farm below the crossing is known: the one above it next.
      if (size <= lo.size) size = size + 1;
    }
    size = std::min(last, std::max(first, size));
    Known trial;
    const bool converged = solve_between(lo, hi, size, trial);
    const double e = converged ? excess(trial.x) : HUGE_VAL;
    if (converged) keep(trial);
    const int now = e <= 0.0 ? -1 : 1;
    same_side = now == side ? same_side + 1 : 0;
    side = now;
    if (e <= 0.0) {
      lo = std::move(trial);
      e_lo = e;
    } else {
      hi = std::move(trial);
      if (!converged) hi.x = {};
      e_hi = std::isfinite(e) ? e : e_hi;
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

bool SizeLimits::farm_of(int size, FlowState& x) {
  if (size > N_max_) return false;
  auto above = std::upper_bound(known_.begin(), known_.end(), static_cast<double>(size),
                                [](double s, const Known& k) { return s < k.size; });
  if (above == known_.begin()) return false;
  const Known& below = *(above - 1);
  if (below.size == size) {
    x = below.x;
    return true;
  }
  Known solved;
  if (!solve_between(below, above == known_.end() ? below : *above, size, solved)) return false;
  x = solved.x;
  keep(std::move(solved));
  return true;
}

}  // namespace windflow
