// The expected figures of a year whose wind speed follows a Weibull
// distribution, the same speed at every farm: each figure of the series
// summary as an integral over the speed of its value at that speed times the
// density, by Gauss-Legendre quadrature in the probability on panels between
// the power curve's listed speeds (so that a density of any shape, however
// peaked, is integrated alike), the whole probability below the first and
// above the last idle (the farms disconnected, or idle where always
// connected: study/wind_year.h).
#pragma once

#include <string>

#include "study/power_curve.h"
#include "study/series.h"
#include "study/wind_year.h"

namespace windflow {

constexpr double kHoursPerYear = 8760.0;

struct WeibullWind {
  double k = 2.0;  // shape
  double c = 8.0;  // scale, m/s
};

// f(v) = (k/c) (v/c)^(k-1) exp(-(v/c)^k)
double weibull_density(const WeibullWind& wind, double v);
// P(speed > v) = exp(-(v/c)^k)
double weibull_exceedance(const WeibullWind& wind, double v);

// The summary of kHoursPerYear hours.  A figure that switches within the
// range of speeds (a voltage limit crossed, the farms' limit reached) is
// integrated on either side of the speed where it switches, located by
// bisection, so that its jump costs no accuracy.
SeriesSummary expected_year(WindYear& year, const PowerCurve& curve, const WeibullWind& wind,
                            const SeriesOptions& options);

// The hint of a wind whose shape or scale is unlikely (the two swapped, or
// the scale not in m/s), "windflow-series: hint: --weibull TEXT is ...";
// empty where both are likely.  `text` is the wind as given, K,C.
std::string weibull_hint(const std::string& text, const WeibullWind& wind);

// summary.csv of the expected year: the wind's shape and scale, the hours,
// the figures.
Table weibull_summary_table(const WeibullWind& wind, const SeriesSummary& summary);

}  // namespace windflow
