#include "windfarm/generator.h"

#include <gtest/gtest.h>

namespace windflow {
namespace {

WindFarm machine() {
  WindFarm farm;
  farm.R2 = 0.01;
  farm.X1 = 0.04;
  farm.X2 = 0.06;  // Xk = 0.1
  farm.Xm = 2.0;
  return farm;
}

TEST(Generator, PowersAtKnownSlips) {
  struct Case {
    double Vw, s, Pe, Qe;
  };
  for (const Case& c : {Case{1.0, -0.05, 4.0, -2.5}, Case{1.0, -0.1, 5.0, -5.5}, Case{1.0, 0.0, 0.0, -0.5},
                        Case{1.0, 0.05, -4.0, -2.5}, Case{0.0, -0.05, 0.0, 0.0}, Case{0.5, -0.05, 1.0, -0.625}}) {
    double Pe = 0.0;
    double Qe = 0.0;
    generator_power(c.Vw, c.s, machine(), Pe, Qe);
    EXPECT_NEAR(Pe, c.Pe, 1e-12) << c.s;
    EXPECT_NEAR(Qe, c.Qe, 1e-12) << c.s;
  }
}

TEST(Generator, ActivePowerPeaksAtSlipMinusR2OverXk) {
  double peak = 0.0;
  double Qe = 0.0;
  generator_power(1.0, -0.1, machine(), peak, Qe);
  EXPECT_NEAR(peak, 1.0 / (2 * 0.1), 1e-12);
  for (double s = -1.0; s < 0.0; s += 0.001) {
    double Pe = 0.0;
    generator_power(1.0, s, machine(), Pe, Qe);
    EXPECT_LE(Pe, peak + 1e-12);
    EXPECT_LT(Qe, 0.0);
  }
}

}  // namespace
}  // namespace windflow
