#include "study/series_plot.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "study/plot_axes.h"
#include "study/plot_title.h"

namespace windflow {
namespace {

// Points of a duration curve, and of the losses' scatter, at most.
constexpr std::size_t kDurationPoints = 1000;
constexpr std::size_t kScatterPoints = 1000;

// Hours reached or exceeded, value: the value of rank r (from the largest)
// is reached in r + 1 steps.
void duration_block(std::ostringstream& script, const std::string& name, std::vector<float> values, double hours) {
  // The vector is a copy, so sorting it leaves the trace in time order, which the losses' pairs of
  // P_MW[t] and loss_MW[t] depend on.
  std::sort(values.begin(), values.end(), std::greater<float>());
  script << "$" << name << " << EOD\n";
  const std::size_t n = values.size();
  const std::size_t shown = std::min(n, kDurationPoints);
  for (std::size_t j = 0; j < shown; ++j) {
    // Spreads the ranks evenly, rounded to the nearest, with both ends kept: for n = 2001, j = 1
    // gives (2000 + 499) / 999 = 2 and j = 999 gives 2000. Up to 1000 values, r equals j. A single
    // value would divide by zero, hence rank 0.
    const std::size_t r = shown == 1 ? 0 : (j * (n - 1) + (shown - 1) / 2) / (shown - 1);
    script << (r + 1) * hours << " " << values[r] << "\n";
  }
  script << "EOD\n";
}

}  // namespace

std::string series_plot_script(const SeriesTrace& trace, const SeriesOptions& options) {
  const std::size_t farms = trace.farm_V.size();
  const std::size_t n = trace.P_MW.size();
  std::ostringstream script;
  script.precision(8);
  script << "set terminal svg size 960,1100 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  duration_block(script, "power", trace.P_MW, trace.step_hours);
  for (std::size_t k = 0; k < farms; ++k) {
    duration_block(script, "power" + std::to_string(k + 1), trace.farm_P_MW[k], trace.step_hours);
    duration_block(script, "voltage" + std::to_string(k + 1), trace.farm_V[k], trace.step_hours);
  }
  script << "$losses << EOD\n";
  const std::size_t stride = (n + kScatterPoints - 1) / kScatterPoints;
  // The ranges of the points drawn: one value alone (a wind that never
  // changes, every other step sampled of a wind that alternates) is padded.
  double P_low = HUGE_VAL, P_high = -HUGE_VAL, loss_low = HUGE_VAL, loss_high = -HUGE_VAL;
  for (std::size_t t = 0; t < n; t += std::max<std::size_t>(stride, 1)) {
    script << trace.P_MW[t] << " " << trace.loss_MW[t] << "\n";
    P_low = std::min<double>(P_low, trace.P_MW[t]), P_high = std::max<double>(P_high, trace.P_MW[t]);
    loss_low = std::min<double>(loss_low, trace.loss_MW[t]), loss_high = std::max<double>(loss_high, trace.loss_MW[t]);
  }
  script << "EOD\n";

  const std::string title = (trace.title.empty() ? std::string("A series of wind") : trace.title) + ": " +
                            std::to_string(trace.steps) + (trace.steps == 1 ? " step, " : " steps, ") +
                            std::to_string(n) + " with an operating point";
  script << "set multiplot layout 3,1 title " << gnuplot_string(title) << " font 'sans,15'\n"
            "set grid\n"
            "set key outside right center\n";
  if (n == 0) {
    // Nothing to draw: three empty panels that say so.
    script << "set label 1 'no step has an operating point' at graph 0.5,0.5 center\n";
    for (int panel = 0; panel < 3; ++panel) script << "plot [0:1] [0:1] NaN notitle\n";
    script << "unset multiplot\n";
    return script.str();
  }
  // The voltage panel shows both limits, with a margin around them and the data.
  double V_low = options.band.v_min, V_high = options.band.v_max;
  for (const std::vector<float>& V : trace.farm_V)
    for (float v : V) {
      V_low = std::min(V_low, static_cast<double>(v));
      V_high = std::max(V_high, static_cast<double>(v));
    }
  const double pad = (V_high - V_low) * 0.05;
  // Farm k keeps its colour (line type k) in every panel; all farms together are black.
  script << "set lmargin 12\n"
            "set rmargin 30\n"
            "set xlabel 'hours reached or exceeded (h)'\n"
            "set xrange [0:*]\n"
            "set yrange "
         << data_range(0.0, *std::max_element(trace.P_MW.begin(), trace.P_MW.end()), true) << "\n"
         << "set ylabel 'farm power P (MW)'\n"
            "plot $power using 1:2 with lines lw 2 lc rgb 'black' title 'all farms'";
  for (std::size_t k = 0; k < farms && farms > 1; ++k)
    script << ", $power" << k + 1 << " using 1:2 with lines lw 1.5 lt " << k + 1 << " title 'farm " << k + 1 << "'";
  script << "\n"
            "set ylabel 'farm bus voltage V (p.u.)'\n"
            "set yrange ["
         << V_low - pad << ":" << V_high + pad << "]\n"
         << "plot ";
  // The limits first, so that the curves are drawn over them.
  script << options.band.v_min << " with lines dt 2 lc rgb 'red' title 'lower limit " << options.band.v_min << " p.u.', "
         << options.band.v_max << " with lines dt 2 lc rgb 'blue' title 'upper limit " << options.band.v_max << " p.u.'";
  for (std::size_t k = 0; k < farms; ++k)
    script << ", $voltage" << k + 1 << " using 1:2 with lines lw 2 lt " << k + 1 << " title 'farm " << k + 1 << "'";
  script << "\n"
         << "set xlabel 'farm power P, all farms (MW)'\n"
            "set xrange "
         << data_range(P_low, P_high) << "\nset yrange " << data_range(loss_low, loss_high) << "\n"
         << "set ylabel 'active losses P_{loss} (MW)'\n"
            "plot $losses using 1:2 with points pt 7 ps 0.4 lc rgb 'black' title 'one step'\n"
            "unset multiplot\n";
  return script.str();
}

}  // namespace windflow
