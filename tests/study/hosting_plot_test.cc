// The hosting map's plot: the farm's own bus drawn wherever it ranks, the
// buses left out counted, each bus's three limits, the MW axis the
// turbines' at the strongest wind.
#include "study/hosting_plot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace windflow {
namespace {

// The rows of the plot's data block: x, N_host, limit, "label", N_max,
// N_max_voltage, N_max_thermal, own.
std::vector<std::string> data_rows(const std::string& script) {
  std::istringstream in(script.substr(script.find("$host << EOD\n")));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> rows;
  while (std::getline(in, line) && line != "EOD") rows.push_back(line);
  return rows;
}

// 100 of case300's buses, N_host 200 down to 100 but for 150, which the
// farm's bus 3 has: it ranks 51st of 101.  The stability limit three times
// N_host, the voltage limit twice, the thermal limit N_host where a bus has
// ratings (every other one).
std::vector<HostingBus> ranked_rows(int own) {
  std::vector<HostingBus> rows;
  for (int k = 0, b = 0; k < 100; ++b) {
    if (b == own) continue;
    HostingBus r;
    r.bus = b;
    r.solved = true;
    r.N_host = 200 - (k < 50 ? k : k + 1);
    r.N_max = 3 * r.N_host;
    r.N_max_voltage = 2 * r.N_host;
    r.has_ratings = k % 2 == 0;
    r.N_max_thermal = r.N_host;
    r.host_limited_by = r.has_ratings ? HostLimit::kThermal : HostLimit::kVoltage;
    r.turbine_MW = 0.635;
    rows.push_back(r);
    ++k;
  }
  HostingBus farm = rows.front();
  farm.bus = own;
  farm.N_host = 150;
  rows.push_back(farm);
  return rows;
}

TEST(HostingPlot, TheFarmsBusIsDrawnWhereverItRanksAndTheBusesLeftOutAreCounted) {
  const Plant plant = read_plant({".", testing::bench_case("case300.m"), {testing::bench_case("case300-farm.txt")}});
  const int own = plant.net.index_of(plant.farms[0].bus);
  std::vector<HostingBus> rows = ranked_rows(own);
  const HostingBus farm = rows.back();
  for (bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "the farm's bus mapped" : "the farm's bus given apart");
    if (!mapped) rows.pop_back();
    const std::string script = hosting_plot_script(plant, rows, mapped ? nullptr : &farm);
    const std::vector<std::string> drawn = data_rows(script);
    // The top 30, the farm's bus, the bottom 30; 101 buses in all.
    ASSERT_EQ(drawn.size(), 61u);
    EXPECT_EQ(drawn[30], "31 150 2 \"3 (the farm's)\" 600 400 200 1");
    EXPECT_NE(script.find("'\xE2\x80\xA6 20 buses not drawn' at 30,"), std::string::npos) << script;
    EXPECT_NE(script.find("'\xE2\x80\xA6 20 buses not drawn' at 32,"), std::string::npos) << script;
    // Each bus's three limits; no thermal one without ratings.
    EXPECT_EQ(drawn[0], "0 200 2 \"" + std::to_string(plant.net.buses[0].number) + "\" 600 400 200 0");
    EXPECT_EQ(drawn[1], "1 199 1 \"" + std::to_string(plant.net.buses[1].number) + "\" 597 398 NaN 0");
  }
  // The MW axis is the turbines' at the strongest wind: 0 to 250 turbines, 0 to 158.75 MW.
  const std::string script = hosting_plot_script(plant, rows, &farm);
  EXPECT_NE(script.find("set yrange [0:250]"), std::string::npos) << script;
  EXPECT_NE(script.find("set y2range [0:158.75]"), std::string::npos) << script;
}

// A bus whose stable branch ends at a generator's reactive limit (--q-limits)
// has a bar of that limit's own, beside those the machines' nose binds.
TEST(HostingPlot, AReactiveLimitThatEndsTheBranchHasItsOwnBars) {
  const Plant plant = read_plant({".", testing::bench_case("case300.m"), {testing::bench_case("case300-farm.txt")}});
  std::vector<HostingBus> rows = ranked_rows(plant.net.index_of(plant.farms[0].bus));
  rows.resize(3);
  for (HostingBus& r : rows) r.host_limited_by = HostLimit::kStability;
  rows[1].size_end = BranchEnd::kLimitSwitch;
  const std::string script = hosting_plot_script(plant, rows);
  const std::vector<std::string> drawn = data_rows(script);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].substr(0, drawn[0].find('"')), "0 200 0 ");
  EXPECT_EQ(drawn[1].substr(0, drawn[1].find('"')), "1 199 3 ");
  EXPECT_NE(script.find("($3 == 0 ? $2 : NaN) with boxes lc rgb '#1f77b4' title 'stability binds'"), std::string::npos)
      << script;
  EXPECT_NE(script.find("($3 == 3 ? $2 : NaN) with boxes lc rgb '#9467bd' title 'a reactive limit binds'"),
            std::string::npos)
      << script;
}

}  // namespace
}  // namespace windflow
