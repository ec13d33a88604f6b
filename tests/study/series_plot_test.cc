// The series plot's duration curves: the values from the largest down, each
// against the hours it is reached or exceeded, both ends kept when a long
// series is drawn from a sample of its ranks.
#include "study/series_plot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace windflow {
namespace {

std::vector<std::pair<double, double>> block(const std::string& script, const std::string& name) {
  std::istringstream in(script.substr(script.find("$" + name + " << EOD\n")));
  std::string line;
  std::getline(in, line);
  std::vector<std::pair<double, double>> points;
  while (std::getline(in, line) && line != "EOD") {
    std::istringstream fields(line);
    double x = 0.0, y = 0.0;
    fields >> x >> y;
    points.emplace_back(x, y);
  }
  return points;
}

TEST(SeriesPlot, DurationCurvesFromTheLargestValueDown) {
  for (std::size_t steps : {1u, 7u, 5000u}) {
    SeriesTrace trace;
    trace.steps = steps;
    trace.step_hours = 0.5;
    trace.farm_V.resize(1);
    trace.farm_P_MW.resize(1);
    for (std::size_t t = 0; t < steps; ++t) {
      const float P = static_cast<float>((t * 7919) % steps);  // every value 0 .. steps-1 once, shuffled
      trace.P_MW.push_back(P);
      trace.farm_P_MW[0].push_back(P);
      trace.loss_MW.push_back(1.0f);
      trace.farm_V[0].push_back(1.0f);
    }
    const std::vector<std::pair<double, double>> curve = block(series_plot_script(trace, SeriesOptions{}), "power");
    ASSERT_EQ(curve.size(), std::min<std::size_t>(steps, 1000)) << steps;
    // The largest value is reached in one step, the smallest in all of them.
    EXPECT_EQ(curve.front(), std::make_pair(0.5, static_cast<double>(steps - 1))) << steps;
    EXPECT_EQ(curve.back(), std::make_pair(0.5 * steps, 0.0)) << steps;
    for (std::size_t j = 1; j < curve.size(); ++j) {
      EXPECT_GT(curve[j].first, curve[j - 1].first) << steps;
      EXPECT_LT(curve[j].second, curve[j - 1].second) << steps;
      // Value v (of 0 .. steps-1) is reached or exceeded in steps - v steps.
      EXPECT_EQ(curve[j].first, 0.5 * (steps - curve[j].second)) << steps;
    }
  }
}

// The title names the network and its farms; the band's limits are drawn
// first, under the voltage curves.
TEST(SeriesPlot, TheTitleNamesTheFarmsAndTheBandLiesUnderTheCurves) {
  SeriesTrace trace;
  trace.title = "case30.m, 30 turbines at bus 30";
  trace.steps = 2;
  trace.farm_V = {{0.97f, 0.93f}};
  trace.farm_P_MW = {{1.0f, 2.0f}};
  trace.P_MW = {1.0f, 2.0f};
  trace.loss_MW = {0.5f, 0.6f};
  const std::string script = series_plot_script(trace, SeriesOptions{});
  EXPECT_NE(script.find("title 'case30.m, 30 turbines at bus 30: 2 steps, 2 with an operating point'"),
            std::string::npos);
  const std::size_t plot = script.find("\nplot ", script.find("farm bus voltage"));
  ASSERT_NE(plot, std::string::npos);
  const std::string line = script.substr(plot + 1, script.find('\n', plot + 1) - plot - 1);
  EXPECT_LT(line.find("lower limit"), line.find("$voltage1")) << line;
  EXPECT_LT(line.find("upper limit"), line.find("$voltage1")) << line;
}

}  // namespace
}  // namespace windflow
