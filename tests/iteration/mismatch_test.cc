/*
 * Checks the rows that power_mismatch writes to dx and the largest mismatch it returns. With a
 * zero admittance matrix the computed injections vanish, so largest_of can put chosen values
 * straight into the rows and test how the scan picks among them. The last test uses a real network
 * and recomputes the injections independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>

#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "support/test_support.h"

namespace windflow {
namespace {

// Three buses (two PQ buses and the slack bus) with G = B = 0: dx is
// Pspec[0..1], Qspec[0..1] and the slip row.
double largest_of(double P1, double P2, double Q1, double Q2, double slip_row, std::vector<double>& dx) {
  Network net;
  net.buses.resize(3);
  net.buses[2].type = BusType::kSlack;
  const Admittance zero = build_admittance(net);  // no branch, no shunt
  JointWorkspace ws(net, zero);
  ws.V.assign(net.bus_count(), 1.0);
  ws.Pspec = {P1, P2};
  ws.Qspec = {Q1, Q2};
  ws.injections.update(ws.V, ws.theta);
  // The mechanical power is zero, so the slip row receives slip_row itself.
  const double largest = power_mismatch(ws, slip_row, 0.0);
  dx = ws.dx;
  return largest;
}

constexpr int kSlipRow = 4;  // after the two angle and the two voltage rows

TEST(Mismatch, LargestKeepsItsSignAndTheFirstOfEqualMagnitudes) {
  std::vector<double> dx;
  // At equal magnitude the earlier row stays: -0.3 from P2 is held when Q2 brings 0.3.
  EXPECT_EQ(largest_of(0.1, -0.3, 0.2, 0.3, 0.0, dx), -0.3);
  EXPECT_EQ(largest_of(0.1, 0.2, -0.25, 0.05, 0.0, dx), -0.25);
  EXPECT_EQ(largest_of(0.4, 0.2, -0.4, 0.05, 0.0, dx), 0.4);
  EXPECT_EQ(dx[kSlipRow], 0.0);
}

TEST(Mismatch, SlipRowNeverTakesPart) {
  std::vector<double> dx;
  EXPECT_EQ(largest_of(1e-7, -2e-7, 5e-8, 0.0, 5.0, dx), -2e-7);
  EXPECT_EQ(dx[kSlipRow], 5.0);
}

TEST(Mismatch, NaNWinsWhereTheScanMeetsIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> dx;
  EXPECT_EQ(largest_of(0.1, nan, 0.2, 0.05, 0.0, dx), 0.2);  // replaced by the next row in turn
  // A NaN in the last scanned row has no successor to replace it, so it is returned. A finite
  // result therefore does not prove that the rows before it are finite.
  EXPECT_TRUE(std::isnan(largest_of(0.1, 0.5, 0.2, nan, 0.0, dx)));
  EXPECT_EQ(largest_of(nan, 0.5, 0.2, 0.1, 0.0, dx), 0.5);
}

// The rows against S_i = V_i conj(sum_j Y_ij V_j) in complex arithmetic.
TEST(Mismatch, RowsAreSpecifiedMinusComputedInjections) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_from(testing::kThreeBusText, farm);
  const int n = net.bus_count();
  const int m = net.count(BusType::kPQ);
  const Admittance y = build_admittance(net);

  JointWorkspace ws(net, y);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.4, 0.4);
  for (int k = 0; k < n; ++k) {
    // The slack bus gets a random voltage too, since it enters the injections of its neighbours.
    ws.V[k] = V(random);
    ws.theta[k] = theta(random);
  }
  const std::vector<double> Pspec = ws.Pspec = {0.3, -0.5};
  const std::vector<double> Qspec = ws.Qspec = {-0.1, -0.2};
  // The injections must be brought up to date with V and theta before the mismatch is formed from
  // them.
  ws.injections.update(ws.V, ws.theta);
  power_mismatch(ws, 0.2, 0.15);
  const std::vector<double>& dx = ws.dx;

  for (int i = 0; i < n - 1; ++i) {
    std::complex<double> current = 0.0;
    for (int j = 0; j < n; ++j) current += std::complex<double>(y.G(i, j), y.B(i, j)) * std::polar(ws.V[j], ws.theta[j]);
    const std::complex<double> S = std::polar(ws.V[i], ws.theta[i]) * std::conj(current);
    EXPECT_NEAR(dx[ws.at.angle(i)], Pspec[i] - S.real(), 1e-12);
    // Only the first m buses, the PQ buses, have a reactive power row.
    if (i < m) {
      EXPECT_NEAR(dx[ws.at.voltage(i)], Qspec[i] - S.imag(), 1e-12);
    }
  }
  // The slip row is electrical minus mechanical power, the opposite order to the specified minus
  // computed network rows.
  EXPECT_DOUBLE_EQ(dx[ws.at.slip()], 0.2 - 0.15);
}

}  // namespace
}  // namespace windflow
