// The sparse matrix the exact methods fill, and the dense solver that takes
// it: the pattern from entries in any order, the elimination of
// pivoting_solve to the last bit, refactorised with new values, and the sign
// of the determinant against the Leibniz sum.
#include "solver/linear_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "solver/dense_matrix.h"
#include "solver/pivoting_solve.h"
#include "solver/sparse_matrix.h"
#include "support/linear_systems.h"

namespace windflow {
namespace {

using testing::dense_of;
using testing::random_system;
using testing::refill;

TEST(SparseMatrix, PatternFromEntriesInAnyOrderWithRepeats) {
  std::vector<int> slots;
  const SparseMatrix M(3, {{2, 0}, {0, 0}, {1, 2}, {0, 0}, {0, 2}, {2, 2}, {2, 0}}, &slots);
  EXPECT_EQ(slots, (std::vector<int>{1, 0, 3, 0, 2, 4, 1}));  // each pair's, repeats sharing one
  EXPECT_EQ(M.order(), 3);
  EXPECT_EQ(M.nonzeros(), 5);
  EXPECT_EQ(M.column_start(), (std::vector<int>{0, 2, 2, 5}));
  EXPECT_EQ(M.row(), (std::vector<int>{0, 2, 0, 1, 2}));  // rows increasing in each column
  EXPECT_EQ(M.slot(2, 0), 1);
  EXPECT_EQ(M.slot(1, 2), 3);
  EXPECT_EQ(M.slot(1, 0), -1);
  EXPECT_EQ(M.slot(0, 1), -1);  // an empty column
  EXPECT_EQ(M.values(), std::vector<double>(5, 0.0));
}

TEST(DenseSolver, IsPivotingSolveToTheLastBitAndRefactorises) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (int order : {1, 4, 9, 23}) {
    SparseMatrix M = random_system(order, random);
    const std::unique_ptr<LinearSolver> solver = make_dense_solver(order);
    for (int refactor = 0; refactor < 3; ++refactor) {
      refill(M, random);  // new values, the same pattern
      ASSERT_TRUE(solver->factor(M)) << order;
      for (int rhs = 0; rhs < 2; ++rhs) {
        std::vector<double> b(order);
        for (double& v : b) v = value(random);
        std::vector<double> expected = b;
        Matrix A = dense_of(M);
        ASSERT_TRUE(pivoting_solve(A, expected, order));
        ASSERT_TRUE(solver->solve(b));
        EXPECT_EQ(b, expected) << "order " << order << ", refactorisation " << refactor;
      }
    }
  }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Orders around every vector width and count, the ones held in registers and
// beyond; entries that are zeros of either sign, whose multipliers the
// elimination skips (a zero of the wrong sign would show), and small integers
// that cancel exactly.
TEST(DenseSolver, EveryMachineVectorIsPivotingSolveToTheLastBit) {
  std::mt19937 random(37);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  auto upper_triangle = [&](int order) {
    // Zeros of either sign below the diagonal: every multiplier is a zero,
    // and the signs of the zeros in the solution are the skipped updates'.
    std::vector<std::pair<int, int>> entries;
    for (int j = 0; j < order; ++j)
      for (int i = 0; i < order; ++i) entries.emplace_back(i, j);
    SparseMatrix M(order, entries);
    for (int j = 0; j < order; ++j)
      for (int i = 0; i < order; ++i)
        M.values()[M.slot(i, j)] = i < j ? value(random) : i == j ? 4.0 + value(random) : (i + j) % 2 ? -0.0 : 0.0;
    return M;
  };
  for (int order : {1, 2, 3, 5, 8, 9, 16, 17, 24, 29, 33, 41, 57, 60, 64, 65, 80})
   for (bool triangle : {false, true}) {
    SparseMatrix M = triangle ? upper_triangle(order) : random_system(order, random, 5.0);
    for (double& v : M.values()) {
      const int k = triangle ? 9 : kind(random);
      v = k == 0 ? -0.0 : k == 1 ? 0.0 : k == 2 ? static_cast<double>(kind(random) - 4) : v;
    }
    // Below the triangle's middle the solution is zeros, each sign from the
    // right-hand side's zero and the updates skipped.
    std::vector<double> b(order);
    for (int i = 0; i < order; ++i) b[i] = (triangle && 2 * i >= order) || kind(random) == 0 ? -0.0 : value(random);
    Matrix A = dense_of(M);
    std::vector<double> expected = b;
    const bool solvable = pivoting_solve(A, expected, order);
    int sign = 0;
    for (SimdLevel level : {SimdLevel::kBaseline, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
      if (!cpu_runs(level)) continue;
      const std::unique_ptr<LinearSolver> solver = make_dense_solver(order, level);
      const int name = static_cast<int>(level);
      ASSERT_EQ(solver->factor(M), solvable) << "order " << order << " level " << name;
      if (!solvable) continue;
      std::vector<double> x = b;
      ASSERT_TRUE(solver->solve(x));
      EXPECT_TRUE(same_bits(x, expected)) << "order " << order << " level " << name;
      if (sign == 0) sign = solver->determinant_sign();
      EXPECT_EQ(solver->determinant_sign(), sign) << "order " << order << " level " << name;
    }
  }
}

TEST(DenseSolver, ASingularMatrixIsRefused) {
  // The third row is the sum of the first two.
  SparseMatrix M(3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}});
  M.values()[M.slot(0, 0)] = 1;
  M.values()[M.slot(0, 1)] = 2;
  M.values()[M.slot(1, 1)] = 3;
  M.values()[M.slot(1, 2)] = 4;
  M.values()[M.slot(2, 0)] = 1;
  M.values()[M.slot(2, 1)] = 5;
  M.values()[M.slot(2, 2)] = 4;
  EXPECT_FALSE(make_dense_solver(3)->factor(M));
}

TEST(DenseSolver, DeterminantSignIsTheLeibnizSums) {
  std::mt19937 random(31);
  int negative = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int order = 1 + trial % 6;
    const SparseMatrix M = random_system(order, random);
    const std::unique_ptr<LinearSolver> solver = make_dense_solver(order);
    ASSERT_TRUE(solver->factor(M));
    const double det = testing::leibniz_determinant(dense_of(M));
    EXPECT_EQ(solver->determinant_sign(), det < 0 ? -1 : 1) << "order " << order << ", det " << det;
    if (det < 0) ++negative;
  }
  EXPECT_GT(negative, 5);  // both signs were seen
}

// (-1) to the number of even cycles of the permutation.
TEST(PermutationSign, CountsTheEvenCycles) {
  EXPECT_EQ(permutation_sign({}), 1);
  EXPECT_EQ(permutation_sign({0, 1, 2, 3}), 1);
  EXPECT_EQ(permutation_sign({1, 0, 2, 3}), -1);  // one transposition
  EXPECT_EQ(permutation_sign({1, 2, 0, 3}), 1);   // a 3-cycle
  EXPECT_EQ(permutation_sign({1, 0, 3, 2}), 1);   // two transpositions
  EXPECT_EQ(permutation_sign({1, 2, 3, 0}), -1);  // a 4-cycle
  EXPECT_EQ(permutation_sign({2, 0, 1, 4, 3}), -1);
}

}  // namespace
}  // namespace windflow
