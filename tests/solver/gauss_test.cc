/*
 * Solves small systems worked by hand and a large one built from a known solution, and compares
 * what gauss_solve leaves in its two arguments: the solution in the vector, the factors in the
 * matrix.
 */
#include "solver/gauss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace windflow {
namespace {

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
  // The diagonal keeps reciprocal pivots, the upper part the scaled row and the lower part the
  // unscaled column: 1/2, 1/2, 4 and 1 / (5 - 4 * 0.5) = 1/3.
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

// Exchanging the rows would give (2, 1); the pivot is taken as it stands, so a non-finite value
// has to show.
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
    // Off-diagonal magnitudes in a row sum to at most 38 and the diagonal is at least 39, so
    // elimination without exchanges meets no zero pivot.
    for (int j = 0; j < order; ++j) A(i, j) = entry(random) + (i == j ? 40.0 : 0.0);
  }
  std::vector<double> b(order, 0.0);
  for (int i = 0; i < order; ++i)
    for (int j = 0; j < order; ++j) b[i] += A(i, j) * x[j];
  Matrix J = A;
  gauss_solve(J, b);
  for (int i = 0; i < order; ++i) EXPECT_NEAR(b[i], x[i], 1e-12);
}

}  // namespace
}  // namespace windflow
