// An axis of a plot with ticks at round values, each label written with the
// digits the step needs: however small the range, no two labels read alike.
#pragma once

#include <string>
#include <vector>

namespace windflow {

struct AxisTicks {
  double low = 0.0;   // the axis range, a whole number of steps
  double high = 1.0;
  double step = 0.2;  // 1, 2 or 5 times a power of ten
  int digits = 1;     // decimals of a label
};

// About `count` steps over the data from `lowest` to `highest` (equal: a
// step of its own size around it; not finite: 0 to 1).
AxisTicks round_ticks(double lowest, double highest, int count = 6);

// The gnuplot commands for `axis` ("x" or "y"): its range, the ticks and
// their format.
std::string gnuplot_axis(const std::string& axis, const AxisTicks& ticks);

// The range gnuplot takes for data from `lowest` to `highest`: its own
// ("[*:*]", or "[0:*]" `from_zero`), except where that range is empty, which
// gnuplot warns of: around a single value, 5 % of it on either side (1 around
// 0); from zero up to a largest value of 0, [0:1].
std::string data_range(double lowest, double highest, bool from_zero = false);

// Labels along an axis, each wanted centred at its position with its width
// (both fractions of the axis): where they crowd, moved apart as little as
// needed so that none overlaps another, in the order of their positions, all
// within the axis where they fit.  The centre of each, in the order given.
std::vector<double> spread_labels(const std::vector<double>& wanted, const std::vector<double>& widths);

}  // namespace windflow
