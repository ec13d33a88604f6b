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
// (where the walks start), a stiff one whose lowest point lies within 1e-5
// p.u. of the machines' pull-out, the curve's low end, and a weak one whose
// network has its own bottom above the pull-out.
struct Line {
  double R, X;
  const char* network;
};
const Line kLines[] = {{0.01, 0.08, "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n"},
                       {0.01, 0.08, "2\n1 0 0 0 0 0 0 0.97\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n"},
                       {0.0005, 0.004, "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.0005 0.004 0\n0\n"},
                       {0.2, 3.0, "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.2 3.0 0\n0\n"}};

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
  // The farm at the strongest wind has reactive margin to spare on the stiff lines.
  if (GetParam().X < 1.0) {
    EXPECT_LT(curve.margin.Q, 0.0);
  }

  // The machines' pull-out: Pm = V^2 / (2 Xk) at the critical slip, where
  // the closed form's slip quadratic has its double root.
  const double Xk = farm.X1 + farm.X2;
  EXPECT_NEAR(curve.V_pull_out, std::sqrt(2 * Pm * Xk), 1e-12);
  // What bounds the margin: the network's own curve (the power the line
  // takes from the bus, Im S, the machines' draw left out) has its lowest
  // point above the curve's low end, or it still falls there.
  double network_low_V = hi, network_low = HUGE_VAL;
  for (double V = hi; V <= kQvHighest; V += 1e-4) {
    if (!closed_form(V, Q)) continue;
    double s = 0.0;
    const double disc = V * V * V * V * farm.R2 * farm.R2 - 4 * Pm * Pm * Xk * Xk * farm.R2 * farm.R2;
    s = (-V * V * farm.R2 + std::sqrt(disc)) / (2 * Pm * Xk * Xk);
    const double Qe = -(V * V / farm.Xm + V * V * Xk * s * s / (farm.R2 * farm.R2 + s * s * Xk * Xk));
    if (Q + Qe < network_low) network_low = Q + Qe, network_low_V = V;
  }
  const bool network_bottom = network_low_V > hi + 1e-3;
  EXPECT_EQ(curve.limited_by, network_bottom ? QvBound::kNetwork : QvBound::kPullOut) << network_low_V;
  EXPECT_EQ(network_bottom, GetParam().X > 1.0);  // the weak line's, and only its
}

INSTANTIATE_TEST_SUITE_P(Lines, QvCurveOfTwoBuses, ::testing::ValuesIn(kLines));

// Three buses: the slack bus, behind a line j0.3 the generator bus 2 held
// at 1.0 p.u. by generators of at most 30 Mvar, the wind bus behind j0.02
// (here bus 1 the slack, bus 3 the wind bus).  Held low, the wind bus draws
// reactive power through bus 2, whose generators reach
// their limit; below that voltage bus 2 is a PQ bus at 30 Mvar.  Each point
// of the curve with the limits is the PV-bus calculation here (bus 3 held,
// its machine's slip from its quadratic, Newton on the angles with a
// Jacobian of central differences), bus 2 at its set voltage where its
// generators then give at most 30 Mvar, else fixed at 30 Mvar with its
// voltage free; without the limits bus 2 always holds its voltage.
TEST(QvCurve, WithTheLimitsEachPointIsThePVBusCalculationWithTheLimitedGeneratorsAtTheirLimits) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const double Pm = mechanical_power(strongest_wind().speed, farm);
  const double Qmax = 0.3;
  using C = std::complex<double>;
  const C y12 = 1.0 / C(0, 0.3), y23 = 1.0 / C(0, 0.02);
  // Bus injections S_i = V_i conj(sum_k Y_ik V_k) with bus 1 at 1 p.u., angle 0.
  auto injections = [&](double V2, double t2, double V3, double t3, C& S2, C& S3) {
    const C v1 = 1.0, v2 = std::polar(V2, t2), v3 = std::polar(V3, t3);
    S2 = v2 * std::conj(y12 * (v2 - v1) + y23 * (v2 - v3));
    S3 = v3 * std::conj(y23 * (v3 - v2));
  };
  // The source's power at bus 3 held at V; false where the machine cannot take Pm.
  auto source = [&](double V, bool limits, double& Q) {
    const double R2 = farm.R2, Xk = farm.X1 + farm.X2;
    const double disc = V * V * V * V * R2 * R2 - 4 * Pm * Pm * Xk * Xk * R2 * R2;
    if (disc < 0) return false;
    const double s = (-V * V * R2 + std::sqrt(disc)) / (2 * Pm * Xk * Xk);
    const double Qe = -(V * V / farm.Xm + V * V * Xk * s * s / (R2 * R2 + s * s * Xk * Xk));
    // Unknowns u = (theta2, theta3, V2); the rows P2 = 0, P3 = Pm and, with
    // bus 2 at its limit, Q2 = Qmax (else V2 = 1).
    for (bool at_limit : {false, true}) {
      std::vector<double> u{0.0, 0.0, 1.0};
      auto rows = [&](const std::vector<double>& w) {
        C S2, S3;
        injections(w[2], w[0], V, w[1], S2, S3);
        return std::vector<double>{S2.real(), S3.real() - Pm, at_limit ? S2.imag() - Qmax : w[2] - 1.0};
      };
      for (int it = 0; it < 50; ++it) {
        const std::vector<double> F = rows(u);
        double J[3][4];
        for (int c = 0; c < 3; ++c) {
          std::vector<double> up = u, down = u;
          up[c] += 1e-6;
          down[c] -= 1e-6;
          const std::vector<double> Fu = rows(up), Fd = rows(down);
          for (int r = 0; r < 3; ++r) J[r][c] = (Fu[r] - Fd[r]) / 2e-6;
        }
        for (int r = 0; r < 3; ++r) J[r][3] = -F[r];
        for (int c = 0; c < 3; ++c) {  // Gauss-Jordan with partial pivoting
          int p = c;
          for (int r = c + 1; r < 3; ++r)
            if (std::fabs(J[r][c]) > std::fabs(J[p][c])) p = r;
          for (int k = 0; k < 4; ++k) std::swap(J[c][k], J[p][k]);
          for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = J[r][c] / J[c][c];
            for (int k = 0; k < 4; ++k) J[r][k] -= f * J[c][k];
          }
        }
        for (int c = 0; c < 3; ++c) u[c] += J[c][3] / J[c][c];
      }
      C S2, S3;
      injections(u[2], u[0], V, u[1], S2, S3);
      if (!at_limit && limits && S2.imag() > Qmax) continue;  // beyond its limit: fixed at it
      Q = S3.imag() - Qe;
      return true;
    }
    return false;
  };
  // windsystem.txt's numbering: the wind bus 1, bus 2, the slack bus 3.
  const char* const network =
      "3\n1 0 0 0 0 0 0 0\n2 2 0 0 0 0 0 1.0\n3 3 0 0 0 0 0 1.0\n2\n3 2 0 0.3 0\n2 1 0 0.02 0\n0\n";
  WindFarm at_3 = farm;
  at_3.bus = 1;
  Network net = testing::network_from(network, at_3);
  net.buses[1].Qmax = Qmax;
  net.buses[1].Qmin = -1e3;
  for (bool limits : {false, true}) {
    SCOPED_TRACE(limits ? "with the limits" : "without");
    const QvCurve curve = qv_curve({at_3}, net, dense_solvers(), 1, limits);
    ASSERT_GT(curve.points.size(), 20u);
    int limited = 0;
    for (const QvPoint& p : curve.points) {
      double Q = 0.0, Q_free = 0.0;
      ASSERT_TRUE(source(p.V, limits, Q)) << p.V;
      source(p.V, false, Q_free);
      if (Q != Q_free) ++limited;
      EXPECT_NEAR(p.Q, Q, 1e-9) << "V = " << p.V;
    }
    // The limit binds over part of the curve, and only with the limits.
    EXPECT_EQ(limited > 5, limits) << limited;
    // The lowest point is the calculation's at its voltage, below every point.
    double Q = 0.0;
    ASSERT_TRUE(curve.has_margin);
    ASSERT_TRUE(source(curve.margin.V, limits, Q));
    EXPECT_NEAR(curve.margin.Q, Q, 1e-9);
    for (const QvPoint& p : curve.points) EXPECT_LE(curve.margin.Q, p.Q + 1e-12);
    // Two walks at once give the curve of one after the other.
    const QvCurve two = qv_curve({at_3}, net, dense_solvers(), 2, limits);
    ASSERT_EQ(two.points.size(), curve.points.size());
    for (std::size_t k = 0; k < two.points.size(); ++k) EXPECT_EQ(two.points[k].Q, curve.points[k].Q) << k;
    EXPECT_EQ(two.margin.Q, curve.margin.Q);
  }
}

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
