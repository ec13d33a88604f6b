// The Q-V curve of the wind bus against the closed form of two buses: the
// bus held at V behind the line from the slack bus, the machine's slip from
// its quadratic, the line's angle from its power, the source's reactive
// power what the bus then lacks.
#include "study/qv_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "sparse/klu_solver.h"
#include "support/test_support.h"
#include "support/two_buses.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {


// The source's reactive power at the wind bus held at V, every quantity from
// the circuit: false where the machine cannot take Pm at V (V^2 < 2 Pm Xk)
// or the line cannot carry it.
//   machine:  Pe = -V^2 R2 s / (R2^2 + s^2 Xk^2) = Pm, the root nearer s = 0;
//             Qe = -(V^2 / Xm + V^2 Xk s^2 / (R2^2 + s^2 Xk^2))
//   line:     S = conj(y) (V^2 - V e^{j theta}), the power sent from the bus
//             with the slack bus at 1.0 p.u.; theta the root of Re S = Pe
//             on the stable side, by bisection.
//   source:   Q = Im S - Qe
bool closed_form_source(const WindFarm& farm, double Pm, std::complex<double> Z, double V, double& Q) {
  const double R2 = farm.R2, Xk = farm.X1 + farm.X2;
  const double disc = V * V * V * V * R2 * R2 - 4 * Pm * Pm * Xk * Xk * R2 * R2;
  if (disc < 0) return false;
  const double s = (-V * V * R2 + std::sqrt(disc)) / (2 * Pm * Xk * Xk);
  const double D = R2 * R2 + s * s * Xk * Xk;
  const double Pe = -V * V * R2 * s / D;
  const double Qe = -(V * V / farm.Xm + V * V * Xk * s * s / D);
  const std::complex<double> y_conj = std::conj(1.0 / Z);
  auto sent = [&](double theta) { return y_conj * (V * V - std::polar(V, theta)); };
  // Re S = g V^2 - V |y| cos(theta - phi), phi = arg y: it rises from phi to
  // phi + pi, the side of the stable root.
  const double phi = std::arg(1.0 / Z);
  double lo = phi, hi = phi + M_PI;
  if (std::real(sent(hi)) < Pe) return false;
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (std::real(sent(mid)) < Pe ? lo : hi) = mid;
  }
  Q = std::imag(sent(lo)) - Qe;
  return true;
}

// The line of two buses, the same with the wind bus at 0.97 p.u. in the file
// (where the walks start), and a stiff one whose lowest point lies within
// 1e-5 p.u. of the machines' pull-out, the curve's low end.
struct Line {
  double R, X;
  const char* network;
};
const Line kLines[] = {{0.01, 0.08, "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n"},
                       {0.01, 0.08, "2\n1 0 0 0 0 0 0 0.97\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n"},
                       {0.0005, 0.004, "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.0005 0.004 0\n0\n"}};

class QvCurveOfTwoBuses : public ::testing::TestWithParam<Line> {};

TEST_P(QvCurveOfTwoBuses, TheCurveAndItsLowestPointAreTheClosedForm) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(GetParam().network, farm);
  const std::complex<double> Z(GetParam().R, GetParam().X);
  const double Pm = mechanical_power(strongest_wind().speed, farm);
  const QvCurve curve = qv_curve({farm}, net, dense_solvers(), 1);
  ASSERT_GT(curve.points.size(), 20u);
  auto closed_form = [&](double V, double& Q) { return closed_form_source(farm, Pm, Z, V, Q); };

  // Every point on the curve.
  for (const QvPoint& p : curve.points) {
    double Q = 0.0;
    ASSERT_TRUE(closed_form(p.V, Q)) << p.V;
    EXPECT_NEAR(p.Q, Q, 1e-9) << "V = " << p.V;
  }
  EXPECT_DOUBLE_EQ(curve.points.back().V, kQvHighest);

  // Its low end where the closed form ends: the machine's pull-out or the
  // line's largest power, found by bisection on the closed form's existence.
  double Q = 0.0;
  double lo = kQvLowest, hi = 1.0;
  if (!closed_form(lo, Q)) {
    while (hi - lo > 1e-12) {
      const double mid = (lo + hi) / 2;
      (closed_form(mid, Q) ? hi : lo) = mid;
    }
  }
  EXPECT_NEAR(curve.points.front().V, hi, 2e-9);  // located to 1e-9

  // The lowest point: a fine scan of the closed form, then ternary search.
  double best_V = 0.0, best_Q = HUGE_VAL;
  for (double V = hi; V <= kQvHighest; V += 1e-4)
    if (closed_form(V, Q) && Q < best_Q) best_Q = Q, best_V = V;
  double a = std::max(hi, best_V - 1e-4), b = best_V + 1e-4;
  for (int k = 0; k < 200; ++k) {
    const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
    double q1 = HUGE_VAL, q2 = HUGE_VAL;
    closed_form(m1, q1);
    closed_form(m2, q2);
    (q1 < q2 ? b : a) = q1 < q2 ? m2 : m1;
  }
  ASSERT_TRUE(curve.has_margin);
  ASSERT_TRUE(closed_form((a + b) / 2, best_Q));
  EXPECT_NEAR(curve.margin.Q, best_Q, 1e-10);
  EXPECT_NEAR(curve.margin.V, (a + b) / 2, 1e-5);
  EXPECT_LT(curve.margin.Q, 0.0);  // the farm at the strongest wind has reactive margin to spare
}

INSTANTIATE_TEST_SUITE_P(Lines, QvCurveOfTwoBuses, ::testing::ValuesIn(kLines));

TEST(QvCurve, TheSlackBusHoldsItsOwnVoltageAndHasNoCurve) {
  testing::TwoBuses t;
  t.farm.bus = 2;
  const QvCurve curve = qv_curve({t.farm}, t.net, dense_solvers(), 1);
  EXPECT_TRUE(curve.points.empty());
  EXPECT_FALSE(curve.has_margin);
}

// The walk up beside the walk down gives the curve of one walk after the
// other to the bit, with the sparse LU, which refactorises in the pivots it
// chose first (the walk down must start from the same choice), and with the
// dense one.
TEST(QvCurve, TheTwoWalksAtOnceGiveTheCurveOfOneAfterTheOther) {
  const LinearSolverFactory sparse = [](int order) { return make_klu_solver(order); };
  for (const char* name : {"ieee14", "net20"}) {
    const testing::Example e = testing::load_example(name);
    for (const LinearSolverFactory& solvers : {sparse, dense_solvers()}) {
      const QvCurve one = qv_curve({e.farm}, e.net, solvers, 1);
      const QvCurve two = qv_curve({e.farm}, e.net, solvers, 2);
      ASSERT_EQ(one.points.size(), two.points.size()) << name;
      ASSERT_GT(one.points.size(), 30u) << name;
      for (std::size_t k = 0; k < one.points.size(); ++k) {
        EXPECT_EQ(one.points[k].V, two.points[k].V) << name << " " << k;
        EXPECT_EQ(one.points[k].Q, two.points[k].Q) << name << " " << k;
      }
      EXPECT_EQ(one.margin.V, two.margin.V) << name;
      EXPECT_EQ(one.margin.Q, two.margin.Q) << name;
    }
  }
}

}  // namespace
}  // namespace windflow
