/*
 * Feeds power_mismatch specified powers and checks both results: the rows it writes to ws.dx and
 * the signed value it returns, the bus row of largest magnitude. With zero admittances the rows
 * equal the specified powers, which isolates the scan; a network at random voltages then tests the
 * rows themselves.
 */
#include "solver/mismatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>

#include "network/admittance.h"
#include "test_support.h"

namespace windflow {
namespace {

// n = 3, m = 2 with G = B = 0: dx is Pspec[1..2], Qspec[1..2] and the slip row.
double largest_of(double P1, double P2, double Q1, double Q2, double slip_row, std::vector<double>& dx) {
  Network net;
  net.n = 3;
  net.m = 2;
  net.buses.resize(net.n + 1);
  for (Bus& b : net.buses) b.V = 1.0;
  const Admittance zero{Matrix(net.n), Matrix(net.n)};
  SolverWorkspace ws(net);
  ws.Pspec = {0, P1, P2};
  ws.Qspec = {0, Q1, Q2};
  ws.angles.update(net.buses, zero, net.n);
  // The slip row is the fourth argument minus the fifth, so a last argument of 0 leaves slip_row
  // itself in dx[5].
  const double largest = power_mismatch(net.buses, zero, ws, slip_row, 0.0);
  dx = ws.dx;
  return largest;
}

TEST(Mismatch, LargestKeepsItsSignAndTheFirstOfEqualMagnitudes) {
  std::vector<double> dx;
  EXPECT_EQ(largest_of(0.1, -0.3, 0.2, 0.3, 0.0, dx), -0.3);
  EXPECT_EQ(largest_of(0.1, 0.2, -0.25, 0.05, 0.0, dx), -0.25);
  EXPECT_EQ(largest_of(0.4, 0.2, -0.4, 0.05, 0.0, dx), 0.4);
  EXPECT_EQ(dx[5], 0.0);
}

TEST(Mismatch, SlipRowNeverTakesPart) {
  std::vector<double> dx;
  EXPECT_EQ(largest_of(1e-7, -2e-7, 5e-8, 0.0, 5.0, dx), -2e-7);
  EXPECT_EQ(dx[5], 5.0);
}

// A NaN compares false with any number, so a scan that keeps its value only while the next row is
// known to be no larger takes a NaN on meeting it and drops it one row later. The rows 0.1, NaN,
// 0.2, 0.05 thus end at 0.2, while a NaN in the last row stays.
TEST(Mismatch, NaNWinsWhereTheScanMeetsIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> dx;
  EXPECT_EQ(largest_of(0.1, nan, 0.2, 0.05, 0.0, dx), 0.2);  // replaced by the next row in turn
  EXPECT_TRUE(std::isnan(largest_of(0.1, 0.5, 0.2, nan, 0.0, dx)));
  EXPECT_EQ(largest_of(nan, 0.5, 0.2, 0.1, 0.0, dx), 0.5);
}

// The rows against S_i = V_i conj(sum_j Y_ij V_j) in complex arithmetic.
TEST(Mismatch, RowsAreSpecifiedMinusComputedInjections) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  Network net = testing::network_from(testing::kThreeBusText, farm);
  const int n = net.n;
  const int m = net.m;
  const Admittance y = build_admittance(net);
  const Matrix& G = y.G;
  const Matrix& B = y.B;

  std::mt19937 random(7);
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.4, 0.4);
  for (int k = 1; k <= n; ++k) {
    net.buses[k].V = V(random);
    net.buses[k].theta = theta(random);
  }
  SolverWorkspace ws(net);
  // The chained assignment also keeps a copy, so the expected values don't depend on what the call
  // does to the workspace.
  const std::vector<double> Pspec = ws.Pspec = {0, 0.3, -0.5};
  const std::vector<double> Qspec = ws.Qspec = {0, -0.1, -0.2};
  ws.angles.update(net.buses, y, n);
  power_mismatch(net.buses, y, ws, 0.2, 0.15);
  const std::vector<double>& dx = ws.dx;

  for (int i = 1; i <= n - 1; ++i) {
    std::complex<double> current = 0.0;
    for (int j = 1; j <= n; ++j)
      current += std::complex<double>(G(i, j), B(i, j)) * std::polar(net.buses[j].V, net.buses[j].theta);
    const std::complex<double> S = std::polar(net.buses[i].V, net.buses[i].theta) * std::conj(current);
    EXPECT_NEAR(dx[i], Pspec[i] - S.real(), 1e-12);
    if (i <= m) {
      // Reactive rows follow the n - 1 active ones: with n = 3, bus 1 has dx[3].
      EXPECT_NEAR(dx[n + i - 1], Qspec[i] - S.imag(), 1e-12);
    }
  }
  EXPECT_DOUBLE_EQ(dx[n + m], 0.2 - 0.15);
}

}  // namespace
}  // namespace windflow
