// The sparse matrix the exact methods fill, and the dense solver that takes
// it: the pattern from entries in any order, the elimination of
// pivoting_solve to the last bit, refactorised with new values, and the sign
// of the determinant against the Leibniz sum.
#include "solver/linear_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "network/matrix.h"
#include "solver/gauss.h"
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
