// Timing of windflow-series's work on a year of hourly wind: case118 with one
// farm, every step solved from the one before (the base state at zero power
// included), series.csv's rows written to a null sink.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "sparse/klu_solver.h"
#include "study/plant_input.h"
#include "study/power_curve.h"
#include "study/series.h"
#include "study/wind_year.h"
#include "study/wind_file.h"

namespace {

using namespace windflow;

// Hourly speeds of Weibull shape 2 and scale 8 m/s, each hour close to the
// one before (a Gaussian AR(1) of correlation 0.95 carried to the Weibull
// distribution), as bench/wind_year.py writes them.
std::string wind_year(int hours) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss;
  std::ostringstream csv;
  csv << "time,speed_m_s\n";
  double z = 0.0;
  for (int h = 0; h < hours; ++h) {
    z = 0.95 * z + std::sqrt(1 - 0.95 * 0.95) * gauss(random);
    const double u = std::clamp(0.5 * std::erfc(-z / std::sqrt(2.0)), 1e-12, 1 - 1e-12);
    csv << h << "," << std::round(800.0 * std::sqrt(-std::log1p(-u))) / 100.0 << "\n";
  }
  return csv.str();
}

void BM_SeriesYearCase118(benchmark::State& state) {
  const std::string bench = std::string(WINDFLOW_SOURCE_DIR) + "/bench/cases/";
  const Plant plant = read_plant({".", bench + "case118.m", {bench + "case118-farm.txt"}});
  std::istringstream text(wind_year(8760));
  const WindSeries wind = read_wind_series(text, "wind", 1);
  const PowerCurve curve = default_power_curve();
  std::ostream null_sink(nullptr);
  std::size_t from_zero = 0;
  for (auto _ : state) {
    WindYear year(plant, SeriesOptions{});
    const SeriesRun run = run_series(year, curve, wind, SeriesOptions{}, null_sink, nullptr);
    from_zero = run.summary.steps_from_zero_power;
    benchmark::DoNotOptimize(run.summary.farm_energy_MWh.data());
  }
  state.SetLabel("8760 steps, " + std::to_string(from_zero) + " from zero power");
  state.SetItemsProcessed(state.iterations() * 8760);
}
BENCHMARK(BM_SeriesYearCase118)->Unit(benchmark::kMillisecond);

}  // namespace
