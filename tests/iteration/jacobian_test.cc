// The joint iteration's Jacobian: two buses by hand, and every entry against
// central differences of its mismatch rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "support/finite_differences.h"
#include "support/test_support.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

WindFarm machine(int bus) {
  WindFarm farm;
  farm.bus = bus;
  farm.R2 = 0.01;
  farm.X1 = 0.04;
  farm.X2 = 0.06;  // Xk = 0.1
  farm.Xm = 2.0;
  return farm;
}

// Bus 1 the wind bus, bus 2 the slack bus: rows P1, Q1, slip; columns theta1, V1, s.
// One line of series admittance y = -(G12 + jB12) between them, so that
// Y_12 = G12 + jB12 and Y_11 = Y_22 = -Y_12.
Matrix two_bus_jacobian(double G12, double B12, double V1, double theta1, double s) {
  Network net;
  net.buses.resize(2);
  net.buses[0].number = 1;
  net.buses[1].number = 2;
  net.buses[1].type = BusType::kSlack;
  Branch line;
  line.from = 0;
  line.to = 1;
  line.g = -G12;
  line.b = -B12;
  net.branches.push_back(line);
  const Admittance Y = build_admittance(net);
  JointWorkspace ws(net, Y);
  ws.V = {V1, 1.0};
  ws.theta = {theta1, 0.0};
  ws.injections.update(ws.V, ws.theta);
  form_jacobian(machine(1), 0, V1, s, ws);
  return ws.J;
}

void expect_rows(const Matrix& J, const double (&rows)[3][3], double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(J(i, j), rows[i][j], tolerance) << i << "," << j;
}

TEST(Jacobian, TwoBusesAtFlatState) {
  const double rows[3][3] = {{-10, 8, -48}, {0, -15, 64}, {0, -8.4, 54.4}};
  expect_rows(two_bus_jacobian(0.0, 10.0, 1.0, 0.0, -0.05), rows, 1e-9);
}

TEST(Jacobian, TwoBusesWithConductanceAndAngle) {
  const double rows[3][3] = {{-9.95, 5.29, -49.9}, {0.973, -15.3, 66.6}, {0, -8.74, 56.6}};
  const Matrix J = two_bus_jacobian(-25.0 / 13, 125.0 / 13, 1.02, 0.1, -0.05);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(J(i, j), rows[i][j], 0.005 * std::fabs(rows[i][j]) + 1e-12) << i << "," << j;
}

TEST(Jacobian, ZeroSlip) {
  const double Vw = 1.0;
  const Matrix J = two_bus_jacobian(0.0, 10.0, Vw, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(J(0, 2), -Vw * Vw / 0.01);
  EXPECT_EQ(J(1, 2), 0.0);
  EXPECT_EQ(J(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(J(2, 2), Vw * Vw / 0.01);
  EXPECT_DOUBLE_EQ(J(0, 1), 0.0);                // no generator term in P-voltage
  EXPECT_DOUBLE_EQ(J(1, 1), 10.0 - 20.0 - 1.0);  // network part plus -2 Vw^2 / Xm
}

struct Case {
  Network net;
  WindFarm farm;
  Admittance Y;
};

Case load(const char* text, int wind_bus) {
  WindFarm farm = machine(wind_bus);
  Network net = testing::network_from(text, farm);
  Admittance y = build_admittance(net);
  return Case{net, farm, y};
}

// The rows at the unknowns x = (theta_0..theta_{n-2}, ln V_0..ln V_{m-1}, s)
// from the state `base`: the network rows with the generators' powers at the
// wind bus, and the slip row, which differentiates F = -(1 - s) Pe, not the
// slip mismatch.  The voltages enter as ln V, so that the differences by them
// are the relative changes V_j d/dV_j of the Jacobian's voltage columns.
std::vector<double> mismatch_at(const Case& c, const std::vector<double>& V_base, const std::vector<double>& theta_base,
                                const std::vector<double>& x) {
  JointWorkspace ws(c.net, c.Y);
  const UnknownLayout& at = ws.at;
  ws.V = V_base;
  ws.theta = theta_base;
  for (int i = 0; i < at.n - 1; ++i) ws.theta[i] = x[at.angle(i)];
  for (int i = 0; i < at.m; ++i) ws.V[i] = std::exp(x[at.voltage(i)]);
  const double s = x[at.slip()];
  for (int i = 0; i < at.n - 1; ++i) ws.Pspec[i] = 0.1 * (i + 1);
  for (int i = 0; i < at.m; ++i) ws.Qspec[i] = -0.05 * (i + 1);
  const int w = c.net.index_of(c.farm.bus);
  const GeneratorPower gen = generator_power(ws.V[w], s, c.farm);
  ws.Pspec[w] = gen.Pe;
  ws.Qspec[w] = gen.Qe;
  ws.injections.update(ws.V, ws.theta);
  power_mismatch(ws, gen.Pe, 0.0);
  ws.dx[at.slip()] = -(1 - s) * gen.Pe;
  return ws.dx;
}

// Every entry against central differences of the mismatch: the angle columns
// by theta_j, the voltage columns by ln V_j, the slip column by s.
void check_against_differences(const char* text, int wind_bus) {
  Case c = load(text, wind_bus);
  const int n = c.net.bus_count();
  const int m = c.net.count(BusType::kPQ);
  const int w = c.net.index_of(wind_bus);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> V(0.92, 1.08);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  std::uniform_real_distribution<double> slip(-0.03, -0.001);
  for (int trial = 0; trial < 5; ++trial) {
    JointWorkspace ws(c.net, c.Y);
    const UnknownLayout& at = ws.at;
    for (int k = 0; k < n; ++k) {
      ws.V[k] = c.net.buses[k].V;
      if (k < m) ws.V[k] = V(random);
      ws.theta[k] = theta(random);
    }
    const double s = slip(random);
    Matrix& J = ws.J;
    for (int i = 0; i < at.order(); ++i)
      for (int j = 0; j < at.order(); ++j) J(i, j) = 1e6 * (i - j);  // what an earlier elimination left
    ws.injections.update(ws.V, ws.theta);
    form_jacobian(c.farm, w, ws.V[w], s, ws);

    std::vector<double> x(at.order());
    for (int i = 0; i < n - 1; ++i) x[at.angle(i)] = ws.theta[i];
    for (int i = 0; i < m; ++i) x[at.voltage(i)] = std::log(ws.V[i]);
    x[at.slip()] = s;
    const std::vector<double> V_base = ws.V;
    const std::vector<double> theta_base = ws.theta;
    const testing::Differences D = testing::central_differences(
        [&](const std::vector<double>& at_x) { return mismatch_at(c, V_base, theta_base, at_x); }, x);
    EXPECT_TRUE(testing::matches_differences(J, D, 1e-5)) << n << "-bus network, trial " << trial;
  }
}

TEST(Jacobian, MatchesDifferencesOfTheMismatchOnThreeBuses) { check_against_differences(testing::kThreeBusText, 1); }

TEST(Jacobian, MatchesDifferencesOfTheMismatchWithPVBusesAndWindBusLast) {
  check_against_differences(testing::kFiveBusText, testing::kFiveBusWindBus);
}

}  // namespace
}  // namespace windflow
