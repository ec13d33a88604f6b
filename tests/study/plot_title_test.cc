// What the plots name: the network by its case or its folder, the farms, the
// shunts' Mvar at the farms' buses, and texts quoted for gnuplot.
#include "study/plot_title.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace windflow {
namespace {

WindFarm farm_at(int bus, int N, double shunt_scale = 1.0) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = bus;
  farm.N = N;
  farm.shunt_scale = shunt_scale;
  return farm;
}

TEST(PlotTitle, NamesTheNetworkAndItsFarms) {
  Plant plant;
  plant.from_case = true;
  plant.network_source = "/data/cases/case300.m";
  plant.farms = {farm_at(3, 30)};
  EXPECT_EQ(network_name(plant), "case300.m");
  EXPECT_EQ(farms_text(plant), "30 turbines at bus 3");
  plant.farms = {farm_at(4, 30), farm_at(14, 60)};
  EXPECT_EQ(farms_text(plant), "2 farms: 30 turbines at bus 4, 60 at bus 14");
  plant.farms = {farm_at(4, 30), farm_at(14, 60), farm_at(9, 10), farm_at(10, 50)};
  EXPECT_EQ(farms_text(plant), "4 farms, 150 turbines");
  // windsystem.txt by its folder, however the path is written.
  plant.from_case = false;
  plant.network_source = "/data/ieee14/./windsystem.txt";
  EXPECT_EQ(network_name(plant), "ieee14/windsystem.txt");
  plant.network_source = "./windsystem.txt";
  EXPECT_EQ(network_name(plant),
            std::filesystem::current_path().filename().string() + "/windsystem.txt");
}

TEST(PlotTitle, TheShuntsAtTheFarmsBusesInMvarEachBusOnce) {
  // The three-bus fixture: a capacitor at the wind bus 1.
  Plant plant;
  plant.farms = {farm_at(1, 30, 2.0), farm_at(1, 10, 2.0)};
  plant.as_written = testing::network_as_written(testing::kThreeBusText, plant.farms[0]);
  plant.net = with_farm(plant.as_written, farm_at(1, 30, 2.0));
  double B = 0.0;
  for (const Shunt& shunt : plant.as_written.shunts)
    if (shunt.bus == plant.as_written.index_of(1)) B += shunt.B;
  ASSERT_GT(B, 0.0);
  EXPECT_DOUBLE_EQ(farm_bus_shunt_mvar(plant, 0.5), 0.5 * B * 100);
  EXPECT_DOUBLE_EQ(farm_bus_shunt_mvar(plant), 2.0 * B * 100);
}

TEST(PlotTitle, AQuoteInAGnuplotString) {
  EXPECT_EQ(gnuplot_string("O'Brien's feeder"), "'O''Brien''s feeder'");
}

}  // namespace
}  // namespace windflow
