// The farm's P-V curve: its nose on two buses against the closed form, and the
// curve that the limit study samples from slip zero to beyond the nose.
#include "solver/farm_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "network/admittance.h"
#include "study/limit.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using Complex = std::complex<double>;
const Complex j(0, 1);

// Bus 1 the wind bus behind a line from the slack bus 2 at 1.0 p.u.
const char* const kTwoBuses = "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n";
constexpr double kLineR = 0.01;
constexpr double kLineX = 0.08;

// The same network in closed form: the machine circuit, jXm in parallel with
// R2/s + j(X1 + X2), and a capacitor B at the wind bus divide the slack voltage
// with the line.
struct ClosedForm {
  WindFarm farm;
  double B = 0.0;
  Complex machine(double s) const {
    return 1.0 / (j * farm.Xm) + 1.0 / (farm.R2 / s + j * (farm.X1 + farm.X2));
  }
  Complex Vw(double s) const {
    const Complex line = 1.0 / Complex(kLineR, kLineX);
    return line / (line + machine(s) + j * B);
  }
  double P(double s) const { return -std::norm(Vw(s)) * machine(s).real(); }
  // Golden section on the closed form, from a bracket found by a scan.
  double critical_slip() const {
    double best = 0.0;
    for (double s = -1e-4; s > -1.0; s -= 1e-4)
      if (P(s) > P(best)) best = s;
    double a = best - 1e-4, b = best + 1e-4;
    const double r = (std::sqrt(5.0) - 1) / 2;
    for (int k = 0; k < 200; ++k) {
      const double c = b - r * (b - a), d = a + r * (b - a);
      (P(c) > P(d) ? b : a) = (P(c) > P(d) ? d : c);
    }
    return (a + b) / 2;
  }
};

struct TwoBuses {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  Network net = testing::network_from(kTwoBuses, farm);
};

TEST(FarmCurve, TheNoseOfTwoBusesIsTheClosedForms) {
  const TwoBuses t;
  const ClosedForm exact{t.farm};
  const double s = exact.critical_slip();
  const Admittance Y = build_admittance(t.net);
  FarmCurve curve(t.net, Y, t.farm);
  ASSERT_TRUE(curve.ok());
  const Nose nose = curve.nose();
  EXPECT_NEAR(nose.P, exact.P(s), 1e-9);
  EXPECT_NEAR(nose.s, s, 1e-6);
  EXPECT_NEAR(nose.V, std::abs(exact.Vw(s)), 1e-6);
}

// The curve as the limit study samples it from the farm's curve.
TEST(FarmCurve, TheCurveRunsFromSlipZeroBeyondTheNose) {
  const testing::Example e = testing::load_example("net20");
  LimitStudy study;
  ASSERT_TRUE(study_limit(e.farm, e.net, {}, study));
  ASSERT_GE(study.curve.size(), 50u);
  EXPECT_EQ(study.curve.front().point.s, 0.0);
  EXPECT_EQ(study.curve.front().point.P, 0.0);
  EXPECT_LT(study.curve.back().point.s, 1.5 * study.nose.s);
  bool beyond = false;
  for (std::size_t k = 1; k < study.curve.size(); ++k) {
    const CurveSample& c = study.curve[k];
    EXPECT_LT(c.point.s, study.curve[k - 1].point.s);
    EXPECT_LE(c.point.P, study.nose.P + 1e-12);
    EXPECT_EQ(c.stable, c.point.s >= study.nose.s);
    if (!c.stable) beyond = true;
  }
  EXPECT_TRUE(beyond);
}

}  // namespace
}  // namespace windflow
