// The farm's P-V curve: its nose on two buses against the closed form, and the
// curve that the limit study samples from slip zero to beyond the nose.
#include "solver/farm_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "network/admittance.h"
#include "study/limit.h"
#include "support/test_support.h"
#include "support/two_buses.h"

namespace windflow {
namespace {

using testing::ClosedForm;
using testing::TwoBuses;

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
