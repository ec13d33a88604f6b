// The sweep's plot, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "study/sweep.h"

namespace windflow {

// A gnuplot script for an SVG on standard output: the wind bus voltage, the
// farm's reactive power and the active losses against wind speed, one panel
// each, one curve per shunt factor, broken where a speed has no solution; the
// band's limits on the voltage panel and the rows solved by the full Newton
// method marked.
std::string sweep_plot_script(const std::vector<SweepRow>& rows, const VoltageBand& band = {});

}  // namespace windflow
