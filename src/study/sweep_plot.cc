#include "study/sweep_plot.h"

#include <algorithm>
#include <sstream>

#include "solver/result.h"

namespace windflow {

std::string sweep_plot_script(const std::vector<SweepRow>& rows, const VoltageBand& band) {
  // One data block per shunt factor, in the order the factors first appear.
  std::vector<double> factors;
  for (const SweepRow& row : rows)
    if (factors.empty() || factors.back() != row.shunt_scale) factors.push_back(row.shunt_scale);

  std::ostringstream script;
  script.precision(10);
  script << "set terminal svg size 960,1000 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  // A speed without a solution leaves a blank line, which breaks the curve
  // there: no line is drawn across it.  The rows solved by the full Newton
  // method after windflow's iteration failed are marked.
  bool any_full_newton = false;
  for (std::size_t f = 0; f < factors.size(); ++f) {
    script << "$scale" << f << " << EOD\n";
    bool gap = false;
    for (const SweepRow& row : rows) {
      if (row.shunt_scale != factors[f]) continue;
      if (!row.converged()) {
        if (!gap) script << "\n";
        gap = true;
        continue;
      }
      gap = false;
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
    }
    script << "EOD\n";
  }
  script << "$full_newton << EOD\n";
  for (const SweepRow& row : rows)
    if (row.converged() && row.flow.full_newton == FullNewtonOutcome::kSolved) {
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
      any_full_newton = true;
    }
  script << "EOD\n";
  script << "set multiplot layout 3,1 title 'Wind farm operating curve' font 'sans,15'\n"
            "set grid\n"
            "set key outside right center\n"
            "set xrange [4:22]\n"
            "set xtics 5,2,21\n"
            "set xlabel 'wind speed (m/s)'\n";
  struct Panel {
    int column;
    const char* label;
  };
  const Panel panels[] = {{2, "wind bus voltage V (p.u.)"},
                          {3, "farm reactive power Q (p.u., negative: drawn)"},
                          {4, "active losses P_{loss} (p.u.)"}};
  for (const Panel& panel : panels) {
    script << "set ylabel '" << panel.label << "'\n";
    const bool voltage = panel.column == 2;
    if (voltage) {
      // The band in view, whatever the curves' range.
      double low = band.v_min, high = band.v_max;
      for (const SweepRow& row : rows)
        if (row.converged()) low = std::min(low, row.V_wind), high = std::max(high, row.V_wind);
      const double pad = 0.05 * (high - low);
      script << "set yrange [" << low - pad << ":" << high + pad << "]\n";
      for (double limit : {band.v_min, band.v_max})
        script << "set arrow from graph 0, first " << limit << " to graph 1, first " << limit
               << " nohead dt 2 lw 1.5 lc rgb '#cc0000'\n";
    }
    script << "plot ";
    for (std::size_t f = 0; f < factors.size(); ++f)
      script << (f ? ", " : "") << "$scale" << f << " using 1:" << panel.column
             << " with linespoints lw 2 pt 7 title 'shunt scale " << factors[f] << "'";
    if (any_full_newton)
      script << ", $full_newton using 1:" << panel.column
             << " with points pt 6 ps 2 lw 2 lc rgb '#cc0000' title 'by full Newton'";
    if (voltage) {
      script << ", NaN with lines dt 2 lw 1.5 lc rgb '#cc0000' title sprintf('band %.3f to %.3f', " << band.v_min
             << ", " << band.v_max << ")\n"
             << "unset arrow\nset autoscale y";
    }
    script << "\n";
  }
  script << "unset multiplot\n";
  return script.str();
}

}  // namespace windflow
