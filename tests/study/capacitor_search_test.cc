// The capacitor search with its answers foretold against the plain doubling
// and halving it stands for: the same size to the bit, on excesses that
// cross 0 once (in either direction, at a doubled size, exactly 0 over a
// stretch), that end in no flow, and that never cross; and far fewer sizes
// solved.
#include "study/capacitor_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace windflow {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  std::string name;
  bool holds_above;
  CapacitorExcess excess;
  bool smooth = true;
};

TEST(CapacitorSearch, TheForetoldSearchGivesThePlainSearchsSize) {
  const std::vector<Case> cases = {
      // The upper limit (holds below): V rises with the size, crosses v_max at 419.46 Mvar.
      {"upper, a line", false, [](double q) { return 7.7e-5 * (q - 419.4606324); }},
      {"upper, a bend", false, [](double q) { return 1e-3 * std::expm1((q - 37.25) / 50.0); }},
      {"upper, crossed below 0 (a reactor)", false, [](double q) { return 2e-4 * (q + 12.375); }},
      {"upper, at a doubled size", false, [](double q) { return 1e-4 * (q - 64.0); }},
      {"upper, exactly 0 over a stretch", false,
       [](double q) { return q < 300.0 ? -1.0 : q <= 300.5 ? 0.0 : 1e-4 * (q - 300.5); }, false},
      // The lower limit (holds above): V_low rises, v_min - V_low falls.
      {"lower, a line", true, [](double q) { return 3e-4 * (123.456789 - q); }},
      {"lower, flat then steep", true, [](double q) { return q < 900.0 ? 0.01 : 0.01 - 1e-3 * (q - 900.0); }, false},
      // No flow: beyond 200 Mvar some listed speed has no operating point.
      {"upper, the flow ends first", false, [](double q) { return q > 200.0 ? kNaN : -0.01 + 1e-6 * q; }},
      {"lower, no flow without one", true, [](double q) { return q < 50.0 ? kNaN : 1e-3 * (80.0 - q); }},
      // Never crossed up to the largest size, and never met.
      {"upper, every size keeps it", false, [](double q) { return -1.0 - 1e-6 * q; }},
      {"lower, no size meets it", true, [](double q) { return 1.0 + 1e-9 * q; }},
  };
  for (const Case& c : cases) {
    int plain_solved = 0;
    const double plain = search_boundary(
        [&](double q) {
          ++plain_solved;
          const double e = c.excess(q);
          return !std::isnan(e) && e <= 0.0;
        },
        c.holds_above);
    int foretold_solved = 0;
    const double foretold = capacitor_boundary(
        [&](double q) {
          ++foretold_solved;
          return c.excess(q);
        },
        c.holds_above);
    if (std::isnan(plain)) {
      EXPECT_TRUE(std::isnan(foretold)) << c.name << ": " << foretold;
    } else {
      EXPECT_EQ(plain, foretold) << c.name;
    }
    // At most the one size of the secant more, where a flow fails on the
    // way and the plain search runs after it; an excess that jumps or is
    // flat over a stretch costs the secant more, and is only answered alike.
    if (c.smooth) {
      EXPECT_LE(foretold_solved, plain_solved + 1) << c.name;
    }
  }
}

// Where the crossing is a line's, the secant closes in at once: a handful of
// sizes solved against the bisection's dozens.
TEST(CapacitorSearch, ALinesCrossingTakesAFewSizes) {
  int solved = 0;
  const double size = capacitor_boundary(
      [&](double q) {
        ++solved;
        return 7.7e-5 * (q - 419.4606324);
      },
      false);
  EXPECT_NEAR(size, 419.4606324, kCapacitorResolutionMvar);
  EXPECT_LE(size, 419.4606324);
  EXPECT_LE(solved, 10);
}

}  // namespace
}  // namespace windflow
