#include "windfarm/generator.h"

#include <gtest/gtest.h>

#include <cmath>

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
    const GeneratorPower p = generator_power(c.Vw, c.s, machine());
    EXPECT_NEAR(p.Pe, c.Pe, 1e-12) << c.s;
    EXPECT_NEAR(p.Qe, c.Qe, 1e-12) << c.s;
  }
}

TEST(Generator, ActivePowerPeaksAtTheCriticalSlip) {
  EXPECT_DOUBLE_EQ(critical_slip(machine()), -0.1);
  const double peak = generator_power(1.0, -0.1, machine()).Pe;
  EXPECT_NEAR(peak, 1.0 / (2 * 0.1), 1e-12);
  for (double s = -1.0; s < 0.0; s += 0.001) {
    const GeneratorPower p = generator_power(1.0, s, machine());
    EXPECT_LE(p.Pe, peak + 1e-12);
    EXPECT_LT(p.Qe, 0.0);
  }
}

// Every slope against a central difference of the powers themselves.
TEST(Generator, SlopesMatchCentralDifferences) {
  const WindFarm farm = machine();
  const double h = 1e-6;
  auto F = [&](double V, double s) { return -(1 - s) * generator_power(V, s, farm).Pe; };
  for (double Vw : {0.9, 1.0, 1.07})
    for (double s : {-0.3, -0.1, -0.02, -0.0004, 0.01}) {
      SCOPED_TRACE(std::to_string(Vw) + ", " + std::to_string(s));
      const GeneratorSlopes d = generator_slopes(Vw, s, farm);
      const GeneratorPower s_up = generator_power(Vw, s + h, farm);
      const GeneratorPower s_down = generator_power(Vw, s - h, farm);
      const GeneratorPower v_up = generator_power(Vw + h, s, farm);
      const GeneratorPower v_down = generator_power(Vw - h, s, farm);
      const double tol = 1e-6 * (1 + std::fabs(generator_power(Vw, s, farm).Pe) / std::fabs(s));
      EXPECT_NEAR(d.dPe_ds, (s_up.Pe - s_down.Pe) / (2 * h), tol);
      EXPECT_NEAR(d.dQe_ds, (s_up.Qe - s_down.Qe) / (2 * h), tol);
      EXPECT_NEAR(d.Vw_dPe_dVw, Vw * (v_up.Pe - v_down.Pe) / (2 * h), 1e-6);
      EXPECT_NEAR(d.Vw_dQe_dVw, Vw * (v_up.Qe - v_down.Qe) / (2 * h), 1e-6);
      EXPECT_NEAR(d.dF_ds, (F(Vw, s + h) - F(Vw, s - h)) / (2 * h), tol);
      EXPECT_NEAR(d.Vw_dF_dVw, Vw * (F(Vw + h, s) - F(Vw - h, s)) / (2 * h), 1e-6);
    }
}

}  // namespace
}  // namespace windflow
