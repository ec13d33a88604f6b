/*
 * Checks the wind power table: a listed speed gives the turbine count times its per-turbine entry,
 * any other speed tried gives exactly zero.
 */
#include "windfarm/power_table.h"

#include <gtest/gtest.h>

namespace windflow {
namespace {

TEST(PowerTable, ListedSpeedsGiveNTimesTheTurbinePower) {
  WindFarm farm;
  farm.N = 30;
  struct Case {
    int speed;
    double per_turbine;
  };
  for (const Case& c : {Case{0, 0.006}, Case{5, 0.000375}, Case{7, 0.001164}, Case{9, 0.002694}, Case{11, 0.0045},
                        Case{13, 0.005703}, Case{14, 0.00605}, Case{15, 0.006254}, Case{17, 0.00635},
                        Case{19, 0.00625}, Case{21, 0.00615}}) {
    EXPECT_TRUE(is_listed_speed(c.speed));
    EXPECT_EQ(mechanical_power(c.speed, farm), 30.0 * c.per_turbine) << c.speed;
  }
  farm.N = 0;
  EXPECT_EQ(mechanical_power(17, farm), 0.0);
  EXPECT_EQ(strongest_wind().speed, 17);
  // Speed 0 is a listed key shown as 13.5; its 0.006 lies between the entries for 13 and 14.
  EXPECT_EQ(shown_speed(0), 13.5);
  EXPECT_EQ(shown_speed(19), 19.0);
}

TEST(PowerTable, UnlistedSpeedsGiveZero) {
  WindFarm farm;
  farm.N = 30;
  // Values such as 12, between listed 11 and 13, show that nothing is interpolated.
  for (int speed : {1, 4, 6, 8, 10, 12, 16, 18, 20, 22, 100, -5, -11}) {
    EXPECT_FALSE(is_listed_speed(speed));
    EXPECT_EQ(mechanical_power(speed, farm), 0.0) << speed;
  }
}

}  // namespace
}  // namespace windflow
