#include "windfarm/generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/finite_differences.h"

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

// The slip that delivers a power: the machine delivers it there (the known
// slips of PowersAtKnownSlips read back), between the critical slip and 0,
// and none beyond the largest power.
TEST(Generator, TheSlipDeliveringAPowerIsTheStableOne) {
  EXPECT_NEAR(slip_delivering(1.0, 4.0, machine()), -0.05, 1e-15);
  EXPECT_NEAR(slip_delivering(0.5, 1.0, machine()), -0.05, 1e-15);
  EXPECT_EQ(slip_delivering(1.0, 0.0, machine()), 0.0);
  EXPECT_NEAR(slip_delivering(1.0, 5.0, machine()), -0.1, 1e-7);  // the peak: a double root
  EXPECT_TRUE(std::isnan(slip_delivering(1.0, 5.01, machine())));
  for (double Vw : {0.8, 1.0, 1.1})
    for (double share : {1e-6, 0.1, 0.5, 0.9, 0.999}) {
      const double Pe = share * Vw * Vw * 5.0;
      const double s = slip_delivering(Vw, Pe, machine());
      EXPECT_GT(s, critical_slip(machine()));
      EXPECT_LT(s, 0.0);
      EXPECT_NEAR(generator_power(Vw, s, machine()).Pe, Pe, 1e-13 * Pe);
    }
}

// Every slope against central differences of the powers themselves, by the
// voltage as ln Vw (the slopes take it as a relative change) and by the slip.
// Rows Pe, Qe and F = -(1 - s) Pe; columns Vw d/dVw and d/ds.
TEST(Generator, SlopesMatchCentralDifferences) {
  const WindFarm farm = machine();
  auto powers = [&](const std::vector<double>& x) {
    const double Vw = std::exp(x[0]);
    const double s = x[1];
    const GeneratorPower p = generator_power(Vw, s, farm);
    return std::vector<double>{p.Pe, p.Qe, -(1 - s) * p.Pe};
  };
  for (double Vw : {0.9, 1.0, 1.07})
    for (double s : {-0.3, -0.1, -0.02, -0.0004, 0.01}) {
      const GeneratorSlopes d = generator_slopes(Vw, s, farm);
      const double slopes[3][2] = {{d.Vw_dPe_dVw, d.dPe_ds}, {d.Vw_dQe_dVw, d.dQe_ds}, {d.Vw_dF_dVw, d.dF_ds}};
      EXPECT_TRUE(testing::matches_differences([&](int i, int j) { return slopes[i][j]; },
                                               testing::central_differences(powers, {std::log(Vw), s}), 1e-7))
          << "Vw " << Vw << ", s " << s;
    }
}

}  // namespace
}  // namespace windflow
