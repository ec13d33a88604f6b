#include "study/sweep_plot.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "iteration/result.h"
#include "platform/number_text.h"
#include "study/plot_axes.h"
#include "study/plot_title.h"

namespace windflow {
namespace {

// One colour per shunt factor, none of them the red of the band and the marks.
const char* const kCurveColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd",
                                     "#8c564b", "#e377c2", "#17becf", "#bcbd22"};
// The plot areas of the three panels share these edges (fractions of the
// page), so that their axes line up whatever their tick labels.
constexpr double kLeftEdge = 0.12;
constexpr double kRightEdge = 0.70;
// A speed without a solution: a cross this high above the axis (fraction of
// the panel), one row of crosses per factor.
constexpr double kFailedMarkHeight = 0.05;
constexpr double kFailedMarkSpacing = 0.05;

std::string factor_legend(double factor) { return "k = " + significant(factor, 6); }

}  // namespace

SweepPlotText sweep_plot_text(const Plant& plant, const SweepOptions& options) {
  SweepPlotText text;
  text.title = "Operating curve: " + network_name(plant) + ", " + farms_text(plant);
  std::set<int> buses;
  for (const WindFarm& farm : plant.farms) buses.insert(farm.bus);
  for (const Sweep& sweep : sweeps_of(plant, options)) {
    if (sweep.shunt_scales.empty()) {
      text.curves.push_back((buses.size() == 1 ? "capacitor " : "capacitors of ") + significant(sweep.cap_Mvar, 4) +
                            " Mvar");
      continue;
    }
    const bool own = options.shunt_scales.empty() && plant.farms.size() > 1;
    text.curves.push_back((own ? std::string("the files' factors") : factor_legend(sweep.shunt_scales[0])) + ": " +
                          significant(farm_bus_shunt_mvar(sweep.plant), 4) + " Mvar");
  }
  return text;
}

std::string sweep_plot_script(const std::vector<SweepRow>& rows, const VoltageBand& band, const SweepPlotText& text) {
  // One data block per sweep, in the order the sweeps first appear.
  std::vector<std::size_t> sweeps;
  std::vector<double> first_factor;
  for (const SweepRow& row : rows)
    if (std::find(sweeps.begin(), sweeps.end(), row.sweep) == sweeps.end()) {
      sweeps.push_back(row.sweep);
      first_factor.push_back(row.shunt_scales.empty() ? 1.0 : row.shunt_scales[0]);
    }
  auto legend = [&](std::size_t f) {
    return sweeps[f] < text.curves.size() ? text.curves[sweeps[f]] : factor_legend(first_factor[f]);
  };
  auto colour = [](std::size_t f) { return kCurveColours[f % (sizeof kCurveColours / sizeof *kCurveColours)]; };

  std::ostringstream script;
  script.precision(10);
  script << "set terminal svg size 960,1000 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  // A speed without a solution leaves a blank line, which breaks the curve
  // there: no line is drawn across it; the speed gets a cross on the axis.
  // The rows solved by the full Newton method after windflow's iteration
  // failed are circled.
  bool any_exact_newton = false;
  bool any_failed = false;
  std::vector<bool> any_solved(sweeps.size(), false);  // else its curve is only named: gnuplot has no point
  for (std::size_t f = 0; f < sweeps.size(); ++f) {
    script << "$scale" << f << " << EOD\n";
    bool gap = false;
    for (const SweepRow& row : rows) {
      if (row.sweep != sweeps[f]) continue;
      if (!row.converged()) {
        if (!gap) script << "\n";
        gap = true;
        continue;
      }
      gap = false;
      any_solved[f] = true;
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
    }
    script << "EOD\n$failed" << f << " << EOD\n";
    for (const SweepRow& row : rows)
      if (row.sweep == sweeps[f] && !row.converged()) {
        script << row.speed << "\n";
        any_failed = true;
      }
    script << "EOD\n";
  }
  script << "$full_newton << EOD\n";
  for (const SweepRow& row : rows)
    if (row.converged() && row.flow.exact_newton == ExactNewtonOutcome::kSolved) {
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
      any_exact_newton = true;
    }
  script << "EOD\n";
  script << "set multiplot layout 3,1 title " << gnuplot_string(text.title.empty() ? "Operating curve" : text.title)
         << " noenhanced font 'sans,15'\n"
            "set lmargin at screen " << kLeftEdge << "\nset rmargin at screen " << kRightEdge << "\n"
            "set grid\n"
            "set key outside right center\n"
            "set xrange [4:22]\n"
            "set xtics 5,2,21\n"
            "set xlabel 'wind speed (m/s)'\n"
            "set y2range [0:1]\nunset y2tics\n";
  struct Panel {
    int column;
    const char* label;
    double SweepRow::*value;
  };
  const Panel panels[] = {{2, "wind bus voltage V (p.u.)", &SweepRow::V_wind},
                          {3, "farm reactive power Q (p.u., negative: drawn)", &SweepRow::Q_farm},
                          {4, "active losses (P_{loss}, p.u.)", &SweepRow::Ploss}};
  for (const Panel& panel : panels) {
    script << "set ylabel '" << panel.label << "'\n";
    const bool voltage = panel.column == 2;
    // The band in view on the voltage panel, whatever the curves' range.
    double low = voltage ? band.v_min : HUGE_VAL, high = voltage ? band.v_max : -HUGE_VAL;
    for (const SweepRow& row : rows)
      if (row.converged()) low = std::min(low, row.*panel.value), high = std::max(high, row.*panel.value);
    if (low > high) low = high = 0.0;  // no speed solved
    script << gnuplot_axis("y", round_ticks(low, high));
    if (voltage)
      for (double limit : {band.v_min, band.v_max})
        script << "set arrow from graph 0, first " << limit << " to graph 1, first " << limit
               << " nohead dt 2 lw 1.5 lc rgb '#cc0000'\n";
    script << "plot ";
    for (std::size_t f = 0; f < sweeps.size(); ++f)
      script << (f ? ", " : "")
             << (any_solved[f] ? "$scale" + std::to_string(f) + " using 1:" + std::to_string(panel.column) : "NaN")
             << " with linespoints lw 2 pt 7 lc rgb '" << colour(f) << "' title " << gnuplot_string(legend(f))
             << " noenhanced";
    if (any_exact_newton)
      script << ", $full_newton using 1:" << panel.column
             << " with points pt 6 ps 2 lw 2 lc rgb '#cc0000' title 'by full Newton'";
    bool failed_named = false;
    for (std::size_t f = 0; f < sweeps.size() && any_failed; ++f) {
      script << ", $failed" << f << " using 1:(" << kFailedMarkHeight + kFailedMarkSpacing * f
             << ") axes x1y2 with points pt 2 ps 1.5 lw 2 lc rgb '" << colour(f) << "' "
             << (failed_named ? "notitle" : "title 'no solution'");
      failed_named = true;
    }
    if (voltage)
      script << ", NaN with lines dt 2 lw 1.5 lc rgb '#cc0000' title sprintf('band %.3f to %.3f', " << band.v_min
             << ", " << band.v_max << ")\n"
             << "unset arrow";
    script << "\n";
  }
  script << "unset multiplot\n";
  return script.str();
}

}  // namespace windflow
