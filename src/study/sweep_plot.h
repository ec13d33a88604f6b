// The sweep's plot, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "study/sweep.h"

namespace windflow {

// A gnuplot script for an SVG on standard output: the wind bus voltage, the
// farm's reactive power and the active losses against wind speed, one panel
// each, one curve per shunt factor; rows that did not converge are left out.
std::string sweep_plot_script(const std::vector<SweepRow>& rows);

}  // namespace windflow
