// Round ticks over ranges wide and narrow: every label distinct, each within
// half a step of the value it marks, the data inside the axis.
#include "study/plot_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace windflow {
namespace {

TEST(RoundTicks, LabelsAreDistinctAndTrueOverAnyRange) {
  struct Range {
    double lowest, highest;
  };
  // The losses of a sweep that change in the fifth digit, a voltage in the
  // fourth, a reactive power, one value alone, a farm's power, a Q-V curve,
  // powers of a few watts, slips, large numbers, an axis across zero.
  const Range ranges[] = {{0.046380, 0.046389}, {1.05705, 1.05752}, {-0.0995, -0.0594}, {0.1905, 0.1905},
                          {0.0, 3.81},          {-302.7, 194.7},    {1e-7, 3e-7},       {-0.0354, 0.0},
                          {1000.0, 1e6},        {-1e-3, 2e-3},      {0.0, 0.0}};
  for (const Range& r : ranges) {
    const AxisTicks t = round_ticks(r.lowest, r.highest);
    const std::string what = std::to_string(r.lowest) + " to " + std::to_string(r.highest);
    EXPECT_LE(t.low, r.lowest) << what;
    EXPECT_GE(t.high, r.highest) << what;
    const double steps = (t.high - t.low) / t.step;
    EXPECT_NEAR(steps, std::round(steps), 1e-6) << what;
    EXPECT_GE(std::round(steps), 1) << what;
    EXPECT_LE(std::round(steps), 14) << what;
    std::set<std::string> labels;
    for (int k = 0; k <= std::round(steps); ++k) {
      const double value = t.low + k * t.step;
      char label[64];
      std::snprintf(label, sizeof label, "%.*f", t.digits, value);
      EXPECT_TRUE(labels.insert(label).second) << what << ": " << label << " twice";
      EXPECT_LE(std::fabs(std::stod(label) - value), t.step / 2) << what << ": " << label;
    }
  }
}

TEST(RoundTicks, GnuplotGetsTheRangeTheTicksAndTheFormat) {
  const AxisTicks t = round_ticks(0.0463, 0.0469);
  EXPECT_EQ(t.step, 0.0001);
  EXPECT_EQ(t.digits, 4);
  const std::string commands = gnuplot_axis("y", t);
  EXPECT_NE(commands.find("set yrange [0.0463:0.0469]\n"), std::string::npos) << commands;
  EXPECT_NE(commands.find("set ytics 0.0463, 0.0001, "), std::string::npos) << commands;
  EXPECT_NE(commands.find("set format y '%.4f'\n"), std::string::npos) << commands;
}

// Labels that crowd are moved apart, no further than needed, in their
// order, within the axis; labels with room stay where they are.
TEST(SpreadLabels, NoTwoOverlapAndTheyMoveAsLittleAsNeeded) {
  struct Case {
    const char* name;
    std::vector<double> wanted;
    double width;
  };
  // The listed speeds' powers of a farm as fractions of the axis: apart at
  // light wind, seven within 0.04 at the strong winds (not in speed order);
  // labels at both ends of the axis; a crowd wider than the axis.
  const Case cases[] = {{"the speeds of a farm", {0.02, 0.07, 0.16, 0.27, 0.342, 0.36, 0.363, 0.381, 0.375, 0.369, 0.375}, 0.04},
                        {"at the ends", {0.0, 0.01, 0.99, 1.0}, 0.05},
                        {"apart", {0.1, 0.5, 0.9}, 0.1},
                        {"wider than the axis", std::vector<double>(30, 0.5), 0.05}};
  for (const Case& c : cases) {
    const std::vector<double> widths(c.wanted.size(), c.width);
    const std::vector<double> centres = spread_labels(c.wanted, widths);
    ASSERT_EQ(centres.size(), c.wanted.size());
    const bool fits = c.width * c.wanted.size() <= 1.0;
    for (std::size_t a = 0; a < c.wanted.size(); ++a) {
      if (fits) {
        EXPECT_GE(centres[a], c.width / 2 - 1e-12) << c.name;
        EXPECT_LE(centres[a], 1 - c.width / 2 + 1e-12) << c.name;
      }
      for (std::size_t b = 0; b < c.wanted.size(); ++b) {
        if (a == b || c.wanted[a] > c.wanted[b] || (c.wanted[a] == c.wanted[b] && a > b)) continue;
        // In the order wanted, a width apart at least.
        EXPECT_GE(centres[b] - centres[a], c.width - 1e-12) << c.name << ": " << a << " and " << b;
      }
    }
  }
  // Room enough: nothing moves.
  EXPECT_EQ(spread_labels({0.1, 0.5, 0.9}, {0.1, 0.1, 0.1}), (std::vector<double>{0.1, 0.5, 0.9}));
  // Two that overlap part evenly about their middle.
  const std::vector<double> two = spread_labels({0.50, 0.52}, {0.1, 0.1});
  EXPECT_NEAR(two[0], 0.46, 1e-12);
  EXPECT_NEAR(two[1], 0.56, 1e-12);
}

}  // namespace
}  // namespace windflow
