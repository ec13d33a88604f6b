#include "study/sweep_plot.h"

#include <sstream>

namespace windflow {

std::string sweep_plot_script(const std::vector<SweepRow>& rows) {
  // One data block per shunt factor, in the order the factors first appear.
  std::vector<double> factors;
  for (const SweepRow& row : rows)
    if (factors.empty() || factors.back() != row.shunt_scale) factors.push_back(row.shunt_scale);

  std::ostringstream script;
  script.precision(10);
  script << "set terminal svg size 960,1000 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  for (std::size_t f = 0; f < factors.size(); ++f) {
    script << "$scale" << f << " << EOD\n";
    for (const SweepRow& row : rows) {
      if (row.shunt_scale != factors[f] || !row.converged()) continue;
      script << row.speed << " " << row.V_wind << " " << row.Q_farm << " " << row.Ploss << "\n";
    }
    script << "EOD\n";
  }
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
    script << "set ylabel '" << panel.label << "'\n"
           << "plot ";
    for (std::size_t f = 0; f < factors.size(); ++f)
      script << (f ? ", " : "") << "$scale" << f << " using 1:" << panel.column
             << " with linespoints lw 2 pt 7 title 'shunt scale " << factors[f] << "'";
    script << "\n";
  }
  script << "unset multiplot\n";
  return script.str();
}

}  // namespace windflow
