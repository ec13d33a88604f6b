// The plot of a series, drawn by gnuplot: the duration curves of the farms'
// power and of the voltage at their buses, and the losses against the farms'
// power.
#pragma once

#include <string>

#include "study/series.h"
#include "study/wind_year.h"

namespace windflow {

// A gnuplot script for an SVG on standard output, of the solved steps.  A
// duration curve shows for how many hours a value was reached or exceeded;
// long series are drawn from a sample of ranks (and of steps for the losses),
// which keeps the file small and every curve's ends.
std::string series_plot_script(const SeriesTrace& trace, const SeriesOptions& options);

}  // namespace windflow
