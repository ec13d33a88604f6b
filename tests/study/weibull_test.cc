// The expected year of a Weibull wind: against a brute-force integral of the
// power curve where the network takes every speed's power, and against a
// fine histogram of a million sampled speeds where voltage limits and the
// farms' limit are crossed.
#include "study/weibull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sparse/klu_solver.h"
#include "study/power_curve.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

const std::string kSource = WINDFLOW_SOURCE_DIR;

TEST(Weibull, DensityIsTheDerivativeOfTheDistribution) {
  const WeibullWind w{2.3, 8.5};
  const double h = 1e-5;
  for (double v : {0.5, 3.0, 8.5, 14.0, 25.0}) {
    const double derivative = (weibull_exceedance(w, v - h) - weibull_exceedance(w, v + h)) / (2 * h);
    EXPECT_NEAR(weibull_density(w, v), derivative, 1e-9) << v;
  }
  EXPECT_DOUBLE_EQ(weibull_exceedance(w, 0.0), 1.0);
  EXPECT_NEAR(weibull_exceedance(w, 8.5), std::exp(-1.0), 1e-15);
}

// ieee14's farm of 30 turbines delivers the curve's power at every speed:
// the year's energy is the curve's mean over the speeds, for any shape (a
// peaked one of some hundreds and a flat one of 0.5 among them) and any
// scale, one so small that the wind never blows and one so large that it
// always exceeds the cut-out.
TEST(Weibull, EnergyIsTheIntegralOfThePowerCurve) {
  const Plant plant = read_plant({kSource + "/examples/ieee14", "", {}});
  const PowerCurve curve = default_power_curve();
  const int N = plant.farms[0].N;
  const WeibullWind winds[] = {{2.0, 8.0}, {1.5, 6.0}, {3.0, 11.0}, {0.5, 8.0}, {300, 8.0},
                               {500, 8.0}, {1000, 8.0}, {2.0, 1e-200}, {2.0, 1e300}};
  for (const WeibullWind& w : winds) {
    WindYear year(plant, SeriesOptions{});
    const SeriesSummary s = expected_year(year, curve, w, SeriesOptions{});
    // The midpoint rule in the probability S of a higher speed, between the
    // curve's points (where it is smooth), 200000 steps each: the speed
    // exceeded with probability S is c (-ln S)^(1/k).
    std::vector<double> edges = {1.0};
    for (const PowerCurvePoint& p : curve.points()) edges.push_back(std::exp(-std::pow(p.speed / w.c, w.k)));
    edges.push_back(0.0);
    constexpr int kSteps = 200000;
    double kW = 0.0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e)
      for (int j = 0; j < kSteps; ++j) {
        const double S = edges[e] + (j + 0.5) / kSteps * (edges[e + 1] - edges[e]);
        kW += curve.kW(w.c * std::pow(-std::log(S), 1.0 / w.k)) * (edges[e] - edges[e + 1]) / kSteps;
      }
    const double expected_MWh = kHoursPerYear * N * kW / 1000.0;
    ASSERT_TRUE(std::isfinite(s.energy_MWh())) << w.k << "," << w.c;
    EXPECT_NEAR(s.energy_MWh(), expected_MWh, 1e-6 * expected_MWh + 1e-9) << w.k << "," << w.c;
    EXPECT_NEAR(s.capacity_factor(0), expected_MWh / (N * 0.635 * kHoursPerYear), 1e-6) << w.k << "," << w.c;
    EXPECT_EQ(s.hours_unsolved, 0.0);
    EXPECT_EQ(s.hours, kHoursPerYear);
  }
}

// beyond_limit's farm reaches the network's limit near 12.9 m/s, its bus
// below 0.95 p.u. a little before; the figures switch there.
TEST(Weibull, ExpectedYearAgreesWithAHistogramOfSampledSpeeds) {
  const Plant plant = read_plant({kSource + "/tests/fixtures/beyond_limit", "", {}});
  const PowerCurve curve = default_power_curve();
  const WeibullWind w{2.0, 8.0};
  const SeriesOptions options;
  WindYear quadrature_year(plant, options);
  const SeriesSummary expected = expected_year(quadrature_year, curve, w, options);

  // A million speeds by the inverse of the distribution, in bins of 2.5 mm/s.
  constexpr int kSamples = 1000000;
  constexpr double kBin = 0.0025;
  std::mt19937_64 random(20240601);
  std::vector<int> count(static_cast<std::size_t>(40.0 / kBin), 0);
  for (int i = 0; i < kSamples; ++i) {
    const double u = (random() >> 11) * 0x1.0p-53;
    const double v = w.c * std::pow(-std::log1p(-u), 1.0 / w.k);
    ++count[std::min(count.size() - 1, static_cast<std::size_t>(v / kBin))];
  }
  WindYear year(plant, options);
  SeriesSummary sampled(plant, curve.rated_kW());
  // For the figures' spread over the sample: sums of squares of each step's value.
  double P2 = 0.0, loss2 = 0.0;
  for (std::size_t b = 0; b < count.size(); ++b) {
    if (count[b] == 0) continue;
    const double v = (b + 0.5) * kBin;
    const StepResult& step = year.step({plant.farms[0].N * curve.per_unit(v)});
    const double share = static_cast<double>(count[b]) / kSamples;
    sampled.add(step, kHoursPerYear * share, options);
    if (step.solved()) {
      P2 += share * std::pow(step.farms[0].P * kBaseMVA, 2);
      loss2 += share * std::pow(step.P_loss * kBaseMVA, 2);
    }
  }
  ASSERT_GT(expected.hours_unsolved, 100.0);  // the switches are within the range
  ASSERT_GT(expected.hours_farm_V_below, 10.0);
  // Five standard errors of the sample's mean, and the bins' half width times
  // the largest jump at a switch and the largest density (about 0.43 / c).
  auto tolerance = [&](double mean_per_hour, double square_mean, double jump) {
    const double spread = std::sqrt(std::max(0.0, square_mean - mean_per_hour * mean_per_hour) / kSamples);
    return kHoursPerYear * (5 * spread + jump * 0.43 / w.c * kBin / 2);
  };
  const double P_mean = sampled.energy_MWh() / kHoursPerYear;
  EXPECT_NEAR(expected.energy_MWh(), sampled.energy_MWh(), tolerance(P_mean, P2, 230.0));
  const double loss_mean = sampled.loss_energy_MWh / kHoursPerYear;
  EXPECT_NEAR(expected.loss_energy_MWh, sampled.loss_energy_MWh, tolerance(loss_mean, loss2, 20.0));
  const std::pair<double, double> hours[] = {{expected.hours_unsolved, sampled.hours_unsolved},
                                             {expected.hours_V_low_farm, sampled.hours_V_low_farm},
                                             {expected.hours_V_low_base, sampled.hours_V_low_base},
                                             {expected.hours_farm_V_below, sampled.hours_farm_V_below},
                                             {expected.hours_V_high_farm, sampled.hours_V_high_farm},
                                             {expected.hours_V_high_base, sampled.hours_V_high_base}};
  for (const auto& [quadrature, histogram] : hours) {
    const double p = histogram / kHoursPerYear;
    EXPECT_NEAR(quadrature, histogram, tolerance(p, p, 1.0));
  }
  // The largest draw is where the branch ends (tests/reference: V and the
  // slip at the nose), which no bin centre reaches.
  const GeneratorPower nose = generator_power(0.757056697419, -0.0155034295962, plant.farms[0]);
  EXPECT_NEAR(expected.Q_farm_max_Mvar, -nose.Qe * kBaseMVA, 1e-3);
  EXPECT_GT(expected.Q_farm_max_Mvar, sampled.Q_farm_max_Mvar);
}

// The hours counted where a figure switches (the bus below v_min, the farms'
// limit, and with a band whose v_max the farm's bus passes as its voltage
// rises and falls with the wind, the farm's bus above it) as a midpoint sum in
// the probability of 60000 steps, each solved: the quadrature's bisected
// switches within a step's share of the year.
TEST(Weibull, SwitchesAreWhereAFineSumOfTheStepsPutsThem) {
  const Plant plant = read_plant({kSource + "/tests/fixtures/beyond_limit", "", {}});
  const PowerCurve curve = default_power_curve();
  const WeibullWind w{2.0, 8.0};
  struct Band {
    VoltageBand band;
    double SeriesSummary::*switching;  // the hours that switch within the year
  };
  // The farm's bus: 0.9488 p.u. at 3 m/s, 0.9528 at 7 m/s, then lower.
  for (const Band& b : {Band{{0.95, 1.05}, &SeriesSummary::hours_farm_V_below},
                        Band{{0.90, 0.952}, &SeriesSummary::hours_farm_V_above}}) {
    SCOPED_TRACE(b.band.v_max);
    SeriesOptions options;
    options.band = b.band;
    WindYear quadrature_year(plant, options);
    const SeriesSummary expected = expected_year(quadrature_year, curve, w, options);
    const double first = curve.points().front().speed, last = curve.points().back().speed;
    const double S_first = std::exp(-std::pow(first / w.c, w.k)), S_last = std::exp(-std::pow(last / w.c, w.k));
    constexpr int kSteps = 60000;
    WindYear year(plant, options);
    SeriesSummary summed(plant, curve.rated_kW());
    summed.add(year.idle(), kHoursPerYear * (1 - S_first + S_last), options);
    for (int j = 0; j < kSteps; ++j) {
      const double S = S_first + (j + 0.5) / kSteps * (S_last - S_first);
      const double v = w.c * std::pow(-std::log(S), 1.0 / w.k);
      summed.add(year.step({plant.farms[0].N * curve.per_unit(v)}), kHoursPerYear * (S_first - S_last) / kSteps,
                 options);
    }
    const double step_hours = kHoursPerYear * (S_first - S_last) / kSteps;
    ASSERT_GT(expected.hours_unsolved, 100.0);
    ASSERT_GT(expected.*b.switching, 10.0);
    for (const auto& [quadrature, sum] : {std::pair{expected.hours_unsolved, summed.hours_unsolved},
                                          std::pair{expected.hours_V_low_farm, summed.hours_V_low_farm},
                                          std::pair{expected.hours_V_low_base, summed.hours_V_low_base},
                                          std::pair{expected.hours_farm_V_below, summed.hours_farm_V_below},
                                          std::pair{expected.hours_V_high_farm, summed.hours_V_high_farm},
                                          std::pair{expected.hours_V_high_base, summed.hours_V_high_base},
                                          std::pair{expected.hours_farm_V_above, summed.hours_farm_V_above}})
      EXPECT_NEAR(quadrature, sum, 2 * step_hours);
    EXPECT_NEAR(expected.energy_MWh(), summed.energy_MWh(), 1e-4 * expected.energy_MWh());
  }
}

}  // namespace
}  // namespace windflow
