#include "study/capacitor_search.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace windflow {
namespace {

// The crossing of the excess, along the search's direction, bracketed to
// well below the search's resolution: false position (Illinois) between
// sizes of opposite signs, found by the secant from 0 outwards.  The
// bracket's ends in *u_in (the side of 0) and *u_out, as distances from 0;
// false where an excess is not a number or the secant does not close in.
bool locate_crossing(const std::function<double(double)>& g, double g_zero, double* u_in, double* u_out) {
  constexpr double kCrossingBracket = 1e-8;  // Mvar, against kCapacitorResolutionMvar
  constexpr int kMostTrials = 60;
  const bool at_zero = g_zero <= 0.0;
  auto beyond = [&](double value) { return (value <= 0.0) != at_zero; };
  double largest = kFirstCapacitorMvar;
  while (largest * 2 <= kLargestCapacitorMvar) largest *= 2;
  double a = 0.0, g_a = g_zero;
  double prev = 0.0, g_prev = g_zero;
  double b = kFirstCapacitorMvar, g_b = g(b);
  int trials = 1;
  // Outwards: each trial a little past where the line through the last two
  // sizes meets 0, at most the largest size searched.
  while (!beyond(g_b)) {
    if (std::isnan(g_b) || ++trials > kMostTrials) return false;
    if (b >= largest) {  // no crossing up to the largest size
      *u_in = b;
      *u_out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    prev = a, g_prev = g_a;
    a = b, g_a = g_b;
    const double slope = (g_a - g_prev) / (a - prev);
    double next = a - g_a / slope;
    if (!(next > a) || !std::isfinite(next)) next = 2 * a;
    next = std::min(largest, std::max(a + (next - a) * 1.05, a * 1.01));
    b = next, g_b = g(b);
  }
  if (std::isnan(g_b)) return false;
  int side = 0;
  constexpr int kMostNudges = 2;
  int nudges = 0;  // trials just inside an end where the excess is 0
  while (b - a > kCrossingBracket) {
    if (++trials > kMostTrials) return false;
    // Each trial at least a part of the bracket's aim inside it, so that an
    // end where the excess is flat in rounding does not hold it.  Where it
    // is 0 at an end, the crossing is most likely there: the trial goes just
    // inside it (twice at most: an excess 0 over a stretch halves the
    // bracket instead).
    const double least = kCrossingBracket / 4;
    double u = (a * g_b - b * g_a) / (g_b - g_a);
    if (!(u > a && u < b)) {
      const bool beside_zero = nudges < kMostNudges && (g_a == 0.0 || g_b == 0.0);
      u = beside_zero ? (g_a == 0.0 ? a + least : b - least) : (a + b) / 2;
      if (beside_zero) ++nudges;
    }
    u = std::min(b - least, std::max(a + least, u));
    const double g_u = g(u);
    if (std::isnan(g_u)) return false;
    if (beyond(g_u)) {
      b = u, g_b = g_u;
      if (side == 1) g_a /= 2;
      side = 1;
    } else {
      a = u, g_a = g_u;
      if (side == -1) g_b /= 2;
      side = -1;
    }
  }
  *u_in = a;
  *u_out = b;
  return true;
}

}  // namespace

double search_boundary(const std::function<bool(double)>& holds, bool holds_above, double* last_inside,
                       double* last_outside) {
  const bool at_zero = holds(0.0);
  // Search towards the side where the condition changes.
  const double direction = (at_zero == holds_above) ? -1.0 : 1.0;
  double inside = 0.0;   // the last size on the side of at_zero
  double outside = std::numeric_limits<double>::quiet_NaN();
  for (double size = kFirstCapacitorMvar; size <= kLargestCapacitorMvar; size *= 2) {
    if (holds(direction * size) != at_zero) {
      outside = direction * size;
      break;
    }
    inside = direction * size;
  }
  if (last_inside) *last_inside = inside;
  if (last_outside) *last_outside = outside;
  if (std::isnan(outside)) return at_zero ? direction * std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::quiet_NaN();
  while (std::fabs(outside - inside) > kCapacitorResolutionMvar) {
    const double mid = (inside + outside) / 2;
    (holds(mid) == at_zero ? inside : outside) = mid;
  }
  if (last_inside) *last_inside = inside;
  if (last_outside) *last_outside = outside;
  // The size returned is one that holds.
  return at_zero ? inside : outside;
}


double capacitor_boundary(const CapacitorExcess& excess, bool holds_above) {
  std::vector<std::pair<double, double>> solved;  // (size, excess), each size solved once
  auto e = [&](double mvar) {
    for (const auto& [size, value] : solved)
      if (size == mvar) return value;
    const double value = excess(mvar);
    solved.push_back({mvar, value});
    return value;
  };
  auto holds = [&](double mvar) {
    const double value = e(mvar);
    return !std::isnan(value) && value <= 0.0;
  };
  const double e_zero = e(0.0);
  if (std::isnan(e_zero)) return search_boundary(holds, holds_above);
  const bool at_zero = e_zero <= 0.0;
  const double direction = (at_zero == holds_above) ? -1.0 : 1.0;
  double u_in = 0.0, u_out = 0.0;
  if (!locate_crossing([&](double u) { return e(direction * u); }, e_zero, &u_in, &u_out))
    return search_boundary(holds, holds_above);
  auto foretold = [&](double mvar) {
    const double u = std::fabs(mvar);
    if (u <= u_in) return at_zero;
    if (!std::isnan(u_out) && u >= u_out) return !at_zero;
    return holds(mvar);
  };
  double inside = 0.0, outside = 0.0;
  const double answer = search_boundary(foretold, holds_above, &inside, &outside);
  const bool confirmed = holds(inside) == at_zero && (std::isnan(outside) || holds(outside) != at_zero);
  return confirmed ? answer : search_boundary(holds, holds_above);
}

}  // namespace windflow
