// The sweep's plot, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "study/plant_input.h"
#include "study/sweep.h"

namespace windflow {

// What the plot names: its title (the network and its farms) and each
// curve's legend, by its sweep (SweepRow::sweep).
struct SweepPlotText {
  std::string title;
  std::vector<std::string> curves;  // by sweep; "k = factor" where none is given
};

// The title and legends of the sweeps of `plant` by the options: each curve
// named by its factor and the Mvar at 1 p.u. of the shunts it scales at the
// farms' buses, or by its capacitor.
SweepPlotText sweep_plot_text(const Plant& plant, const SweepOptions& options);

// A gnuplot script for an SVG on standard output: the wind bus voltage, the
// farm's reactive power and the active losses against wind speed, one panel
// each, aligned, one curve per shunt factor, broken where a speed has no
// solution and that speed marked on the axis; the band's limits on the
// voltage panel and the rows solved by the full Newton method marked; ticks
// at round values with the digits their step needs.
std::string sweep_plot_script(const std::vector<SweepRow>& rows, const VoltageBand& band = {},
                              const SweepPlotText& text = {});

}  // namespace windflow
