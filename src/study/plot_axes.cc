#include "study/plot_axes.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace windflow {
namespace {

// A data range narrower than this fraction of its magnitude is drawn as
// that: printed figures carry no more digits.
constexpr double kNarrowestRelative = 1e-9;

}  // namespace

AxisTicks round_ticks(double lowest, double highest, int count) {
  if (!std::isfinite(lowest) || !std::isfinite(highest)) return {};
  if (lowest > highest) std::swap(lowest, highest);
  const double magnitude = std::max(std::fabs(lowest), std::fabs(highest));
  double span = highest - lowest;
  const double narrowest = magnitude > 0 ? magnitude * kNarrowestRelative : 1.0;
  if (span < narrowest) {
    lowest -= narrowest / 2;
    highest += narrowest / 2;
    span = narrowest;
  }
  // The step: 1, 2 or 5 times a power of ten, the first that gives at most
  // `count` steps.
  const double raw = span / std::max(1, count);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * power;
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * power >= raw) {
      step = factor * power;
      break;
    }
  AxisTicks ticks;
  ticks.step = step;
  ticks.low = std::floor(lowest / step) * step;
  ticks.high = std::ceil(highest / step) * step;
  if (ticks.high == ticks.low) ticks.high = ticks.low + step;
  ticks.digits = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  return ticks;
}

std::string data_range(double lowest, double highest, bool from_zero) {
  std::ostringstream out;
  out.precision(15);
  if (from_zero) {
    if (highest > 0) return "[0:*]";
    out << "[0:1]";
    return out.str();
  }
  if (lowest < highest) return "[*:*]";
  const double pad = highest != 0 ? std::fabs(highest) * 0.05 : 1.0;
  out << "[" << highest - pad << ":" << highest + pad << "]";
  return out.str();
}

std::string gnuplot_axis(const std::string& axis, const AxisTicks& ticks) {
  std::ostringstream out;
  out.precision(15);
  out << "set " << axis << "range [" << ticks.low << ":" << ticks.high << "]\n"
      << "set " << axis << "tics " << ticks.low << ", " << ticks.step << ", " << ticks.high + ticks.step / 2 << "\n"
      << "set format " << axis << " '%." << ticks.digits << "f'\n";
  return out.str();
}

std::vector<double> spread_labels(const std::vector<double>& wanted, const std::vector<double>& widths) {
  const std::size_t n = wanted.size();
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
  // Labels that touch form a block, side by side; a block sits where the
  // mean of its labels' displacements is zero, and merges with the block
  // before it where the two overlap (pooling adjacent violators).
  struct Block {
    std::size_t first, last;  // in `order`
    double width;             // of its labels together
    double sum;               // of each label's wanted centre less its offset in the block
    double left() const { return sum / (last - first + 1); }
  };
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = order[i];
    blocks.push_back({i, i, widths[k], wanted[k] - widths[k] / 2});
    while (blocks.size() > 1) {
      Block& before = blocks[blocks.size() - 2];
      const Block& last = blocks.back();
      if (before.left() + before.width <= last.left()) break;
      // The last block's labels come after the earlier's: their offsets grow
      // by the earlier block's width.
      before.sum += last.sum - before.width * (last.last - last.first + 1);
      before.width += last.width;
      before.last = last.last;
      blocks.pop_back();
    }
  }
  std::vector<double> centres(n);
  for (const Block& b : blocks) {
    double left = b.left();
    for (std::size_t i = b.first; i <= b.last; ++i) {
      centres[order[i]] = left + widths[order[i]] / 2;
      left += widths[order[i]];
    }
  }
  // Within the axis: pushed in from the right end, then from the left.
  double limit = 1.0;
  for (std::size_t i = n; i-- > 0;) {
    const std::size_t k = order[i];
    centres[k] = std::min(centres[k], limit - widths[k] / 2);
    limit = centres[k] - widths[k] / 2;
  }
  limit = 0.0;
  for (std::size_t k : order) {
    centres[k] = std::max(centres[k], limit + widths[k] / 2);
    limit = centres[k] + widths[k] / 2;
  }
  return centres;
}

}  // namespace windflow
