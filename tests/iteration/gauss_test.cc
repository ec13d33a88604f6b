/*
 * Checks gauss_solve, which overwrites the right-hand side with the solution and the matrix with
 * what the elimination leaves. Small systems are compared with values worked by hand, a 39-unknown
 * one with a solution chosen beforehand. The last test gives scalar_gauss and gauss_solve copies
 * of the same random system and compares both outputs bit by bit, so a changed order of operations
 * shows even where the result is equally accurate.
 */
#include "iteration/gauss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace windflow {
namespace {

// Step 0 stores the pivot as 1/2, scales J(0,1) to 0.5 and dx[0] to 1.5, and leaves 5 - 4 * 0.5 =
// 3 and 13 - 4 * 1.5 = 7 in row 1. Step 1 gives 1/3 and 7/3; back substitution then gives 1.5 -
// 0.5 * 7/3 = 1/3.
TEST(Gauss, SolvesInPlaceAndLeavesItsFactors) {
  Matrix J(2);
  J(0, 0) = 2;
  J(0, 1) = 1;
  J(1, 0) = 4;
  J(1, 1) = 5;
  std::vector<double> dx = {3, 13};
  gauss_solve(J, dx);
  EXPECT_DOUBLE_EQ(dx[0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(dx[1], 7.0 / 3.0);
  EXPECT_EQ(J(0, 0), 0.5);
  EXPECT_EQ(J(0, 1), 0.5);
  EXPECT_EQ(J(1, 0), 4.0);
  EXPECT_DOUBLE_EQ(J(1, 1), 1.0 / 3.0);
}

TEST(Gauss, OrderOneAndIdentity) {
  Matrix one(1);
  one(0, 0) = 4;
  std::vector<double> x = {3};
  gauss_solve(one, x);
  EXPECT_EQ(one(0, 0), 0.25);
  EXPECT_EQ(x[0], 0.75);

  Matrix I(4);
  for (int k = 0; k < 4; ++k) I(k, k) = 1.0;
  std::vector<double> b = {1.5, -2, 3, 0.25};
  const std::vector<double> unchanged = b;
  gauss_solve(I, b);
  EXPECT_EQ(b, unchanged);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(I(i, j), i == j ? 1.0 : 0.0);
}

// Exchanging the rows would give (2, 1). Without an exchange the reciprocal of the zero pivot is
// infinite, and the failure shows only as non-finite values in dx.
TEST(Gauss, ZeroFirstPivotIsNotExchangedAway) {
  Matrix J(2);
  J(0, 1) = 1;
  J(1, 0) = 1;
  std::vector<double> dx = {1, 2};
  gauss_solve(J, dx);
  EXPECT_FALSE(std::isfinite(dx[0]) && std::isfinite(dx[1]));
}

TEST(Gauss, SolvesALargestSizedSystem) {
  const int order = 39;  // 20 buses, 19 of them PQ
  std::mt19937 random(3);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  Matrix A(order);
  std::vector<double> x(order);
  for (int i = 0; i < order; ++i) {
    x[i] = entry(random);
    // The diagonal is at least 39 and the 38 other entries of a row sum to at most 38 in
    // magnitude, so elimination without row exchanges stays stable.
    for (int j = 0; j < order; ++j) A(i, j) = entry(random) + (i == j ? 40.0 : 0.0);
  }
  std::vector<double> b(order, 0.0);
  for (int i = 0; i < order; ++i)
    for (int j = 0; j < order; ++j) b[i] += A(i, j) * x[j];
  Matrix J = A;
  gauss_solve(J, b);
  for (int i = 0; i < order; ++i) EXPECT_NEAR(b[i], x[i], 1e-12);
}

// The elimination as scalar loops over rows, in the order every value's
// operations must keep: the vectorised kernels are checked against it bit for bit.
void scalar_gauss(Matrix& J, std::vector<double>& x) {
  const int order = J.order();
  for (int i = 0; i < order; ++i) {
    const double pivot = 1.0 / J(i, i);
    J(i, i) = pivot;
    for (int j = i + 1; j < order; ++j) J(i, j) = J(i, j) * pivot;
    const double xi = x[i] * pivot;
    x[i] = xi;
    for (int k = i + 1; k < order; ++k) {
      // Column i is not written below the diagonal, so the unscaled factors remain there and
      // belong to the expected bits.
      const double factor = J(k, i);
      for (int l = i + 1; l < order; ++l) J(k, l) = J(k, l) - factor * J(i, l);
      x[k] = x[k] - factor * xi;
    }
  }
  // The scaled rows have an implied unit diagonal, so x[c] is final once the columns right of it
  // are done, and no division is needed.
  for (int c = order - 1; c >= 1; --c)
    for (int r = c - 1; r >= 0; --r) x[r] = x[r] - J(r, c) * x[c];
}

// Unlike ==, this tells -0.0 from 0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Orders around every vector width and count, the ones held in registers and
// the ones beyond; entries that are zeros of either sign, whose sign a careless
// lane mask would flip, and exact cancellations.
TEST(Gauss, EveryMachineVectorGivesTheBitsOfTheScalarLoops) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::uniform_int_distribution<int> kind(0, 9);
  for (int order : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 36, 39, 41, 48, 49, 50, 63, 64, 65, 97}) {
    Matrix A(order);
    std::vector<double> b(order);
    for (int i = 0; i < order; ++i) {
      b[i] = kind(random) == 0 ? -0.0 : entry(random);
      for (int j = 0; j < order; ++j) {
        const int k = kind(random);
        A(i, j) = k == 0 ? 0.0 : k == 1 ? -0.0 : k == 2 ? 0.5 : entry(random);
      }
      // Replaces the drawn diagonal entry with one between 7 and 9, so that the first pivot is
      // never near zero.
      A(i, i) = 8.0 + entry(random);
    }
    Matrix expected_J = A;
    std::vector<double> expected_x = b;
    scalar_gauss(expected_J, expected_x);
    for (SimdLevel level : {SimdLevel::kBaseline, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
      if (!cpu_runs(level)) continue;
      Matrix J = A;
      std::vector<double> x = b;
      gauss_solve(J, x, level);
      const int name = static_cast<int>(level);
      for (int i = 0; i < order; ++i) {
        ASSERT_TRUE(same_bits(x[i], expected_x[i])) << "order " << order << " level " << name << " x" << i;
        for (int j = 0; j < order; ++j)
          ASSERT_TRUE(same_bits(J(i, j), expected_J(i, j)))
              << "order " << order << " level " << name << " J(" << i << "," << j << ")";
      }
    }
  }
}

}  // namespace
}  // namespace windflow
