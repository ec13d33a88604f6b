/*
 * Compares the matrix form_jacobian writes with worked figures on two buses and with central
 * differences of power_mismatch on larger networks. Buses, rows and columns count from 1, with n -
 * 1 angles, m voltages and then the slip. The bus rows are derivatives of specified minus computed
 * power, and voltage columns are scaled by V. In both paths ws.angles is updated from the buses
 * before the rest of the workspace is used.
 */
#include "solver/jacobian.h"

#include <gtest/gtest.h>

#include <random>

#include "solver/mismatch.h"
#include "network/admittance.h"
#include "test_support.h"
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
Matrix two_bus_jacobian(double G12, double B12, double V1, double theta1, double s) {
  // One series branch without shunts: each diagonal is minus its off-diagonal, which itself is
  // minus the branch admittance. G12 = -25/13 and B12 = 125/13 come from an impedance of 0.02 +
  // 0.1j.
  Admittance Y{Matrix(2), Matrix(2)};
  Y.G(1, 1) = Y.G(2, 2) = -G12;
  Y.G(1, 2) = Y.G(2, 1) = G12;
  Y.B(1, 1) = Y.B(2, 2) = -B12;
  Y.B(1, 2) = Y.B(2, 1) = B12;
  Network net;
  net.n = 2;
  net.m = 1;
  net.buses.resize(3);
  net.buses[1].V = V1;
  net.buses[1].theta = theta1;
  net.buses[2].V = 1.0;
  SolverWorkspace ws(net);
  ws.angles.update(net.buses, Y, net.n);
  form_jacobian(net.buses, Y, machine(1), V1, s, ws);
  return ws.J;
}

void expect_rows(const Matrix& J, const double (&rows)[3][3], double tolerance) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(J(i, j), rows[i - 1][j - 1], tolerance) << i << "," << j;
}

TEST(Jacobian, TwoBusesAtFlatState) {
  // With R2/s = -0.2 and Xk = 0.1, Pe = 0.2 / 0.05 = 4, so the P row's voltage entry is 2 Pe = 8.
  // The Q row's is the network's 10 - 20 plus 2 Qe = -5, and the slip row's is -(1 - s) 2 Pe =
  // -1.05 * 8 = -8.4.
  const double rows[3][3] = {{-10, 8, -48}, {0, -15, 64}, {0, -8.4, 54.4}};
  expect_rows(two_bus_jacobian(0.0, 10.0, 1.0, 0.0, -0.05), rows, 1e-9);
}

TEST(Jacobian, TwoBusesWithConductanceAndAngle) {
  const double rows[3][3] = {{-9.95, 5.29, -49.9}, {0.973, -15.3, 66.6}, {0, -8.74, 56.6}};
  const Matrix J = two_bus_jacobian(-25.0 / 13, 125.0 / 13, 1.02, 0.1, -0.05);
  // The expected figures carry three digits, so the tolerance is half a percent of each; the 1e-12
  // is for the zero entry.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(J(i, j), rows[i - 1][j - 1], 0.005 * std::fabs(rows[i - 1][j - 1]) + 1e-12) << i << "," << j;
}

TEST(Jacobian, ZeroSlip) {
  const double Vw = 1.0;
  const Matrix J = two_bus_jacobian(0.0, 10.0, Vw, 0.0, 0.0);
  // At s = 0 the quotient R2/s has no value, so the limits are expected: Pe and the slope of Qe
  // vanish, while dPe/ds tends to -Vw^2 / R2 = -100.
  EXPECT_DOUBLE_EQ(J(1, 3), -Vw * Vw / 0.01);
  EXPECT_EQ(J(2, 3), 0.0);
  EXPECT_EQ(J(3, 2), 0.0);
  EXPECT_DOUBLE_EQ(J(3, 3), Vw * Vw / 0.01);
  EXPECT_DOUBLE_EQ(J(1, 2), 0.0);               // no generator term in P-voltage
  EXPECT_DOUBLE_EQ(J(2, 2), 10.0 - 20.0 - 1.0);  // network part plus -2 Vw^2 / Xm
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

// The network rows of the mismatch, with the generators' powers at the wind bus.
std::vector<double> mismatch_at(const Case& c, const std::vector<Bus>& buses, double s) {
  const int n = c.net.n;
  const int m = c.net.m;
  SolverWorkspace ws(c.net);
  for (int i = 1; i <= n - 1; ++i) ws.Pspec[i] = 0.1 * i;
  for (int i = 1; i <= m; ++i) ws.Qspec[i] = -0.05 * i;
  const GeneratorPower gen = generator_power(buses[c.farm.bus].V, s, c.farm);
  // Overwrites the constants at the wind bus, so the generators' dependence on V and s enters the
  // differences. The other buses' constants are the same in both evaluations and cancel.
  ws.Pspec[c.farm.bus] = gen.Pe;
  ws.Qspec[c.farm.bus] = gen.Qe;
  ws.angles.update(buses, c.Y, n);
  power_mismatch(buses, c.Y, ws, gen.Pe, 0.0);
  // The slip row differentiates F = -(1 - s) Pe, not the slip mismatch.
  ws.dx[n + m] = -(1 - s) * gen.Pe;
  return ws.dx;
}

// Every entry against central differences of the mismatch: the angle columns
// by theta_j, the voltage columns by V_j times the derivative, the slip column by s.
void check_against_differences(const char* text, int wind_bus) {
  Case c = load(text, wind_bus);
  const int n = c.net.n;
  const int m = c.net.m;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> V(0.92, 1.08);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  std::uniform_real_distribution<double> slip(-0.03, -0.001);
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<Bus> buses = c.net.buses;
    for (int k = 1; k <= n; ++k) {
      // Only buses 1..m have their voltage as an unknown; the others keep the network's.
      if (k <= m) buses[k].V = V(random);
      buses[k].theta = theta(random);
    }
    const double s = slip(random);
    SolverWorkspace ws(c.net);
    Matrix& J = ws.J;
    // Off-diagonal entries start at 1e6 or more in size, so one that should be zero fails unless
    // form_jacobian writes it.
    for (int i = 0; i <= n + m; ++i)
      for (int j = 0; j <= n + m; ++j) J(i, j) = 1e6 * (i - j);  // what an earlier elimination left
    ws.angles.update(buses, c.Y, n);
    form_jacobian(buses, c.Y, c.farm, buses[wind_bus].V, s, ws);

    const double h = 1e-6;
    for (int col = 1; col <= n + m; ++col) {
      std::vector<Bus> up = buses;
      std::vector<Bus> down = buses;
      double s_up = s;
      double s_down = s;
      double scale = 1.0;
      if (col <= n - 1) {
        up[col].theta += h;
        down[col].theta -= h;
      } else if (col <= n + m - 1) {
        // With n = 3 and m = 2, columns 1 and 2 are angles, 3 and 4 the voltages of buses 1 and 2,
        // and 5 the slip.
        const int j = col - n + 1;
        up[j].V += h;
        down[j].V -= h;
        scale = buses[j].V;
      } else {
        s_up += h;
        s_down -= h;
      }
      const std::vector<double> f_up = mismatch_at(c, up, s_up);
      const std::vector<double> f_down = mismatch_at(c, down, s_down);
      for (int row = 1; row <= n + m; ++row) {
        const double derivative = scale * (f_up[row] - f_down[row]) / (2 * h);
        EXPECT_NEAR(J(row, col), derivative, 1e-5 * (1.0 + std::fabs(derivative)))
            << text[0] << "-bus network, trial " << trial << ", row " << row << ", column " << col;
      }
    }
  }
}

TEST(Jacobian, MatchesDifferencesOfTheMismatchOnThreeBuses) { check_against_differences(testing::kThreeBusText, 1); }

TEST(Jacobian, MatchesDifferencesOfTheMismatchWithPVBusesAndWindBusLast) {
  check_against_differences(testing::kFiveBusText, testing::kFiveBusWindBus);
}

}  // namespace
}  // namespace windflow
