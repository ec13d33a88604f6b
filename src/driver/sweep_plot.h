// The sweep's plot, drawn by gnuplot.
#pragma once

#include <string>
#include <vector>

#include "driver/sweep.h"

namespace windflow {

// A gnuplot script for an SVG on standard output: the wind bus voltage, the
// farm's reactive power and the active losses against wind speed, one panel
// each, one curve per shunt factor; rows that did not converge are left out.
std::string sweep_plot_script(const std::vector<SweepRow>& rows);

// Runs gnuplot (found on PATH) on the script with its output going to
// `svg_path`.  Returns an empty string on success, otherwise one line that
// says what went wrong and how to get the plot; no partial file is left.
std::string plot_sweep(const std::string& script, const std::string& svg_path);

}  // namespace windflow
