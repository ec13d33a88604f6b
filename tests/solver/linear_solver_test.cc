// The sparse matrix the exact methods fill, and the dense solver that takes
// it: the pattern from entries in any order, and the elimination of
// pivoting_solve to the last bit, refactorised with new values.
#include "solver/linear_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "network/matrix.h"
#include "solver/gauss.h"
#include "solver/sparse_matrix.h"

namespace windflow {
namespace {

TEST(SparseMatrix, PatternFromEntriesInAnyOrderWithRepeats) {
  const SparseMatrix M(3, {{2, 0}, {0, 0}, {1, 2}, {0, 0}, {0, 2}, {2, 2}, {2, 0}});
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

// A random sparse system with a diagonal that is not always the pivot: every
// diagonal entry, and about a third of the others.
SparseMatrix random_system(int order, std::mt19937& random) {
  std::bernoulli_distribution present(1.0 / 3.0);
  std::vector<std::pair<int, int>> entries;
  for (int i = 0; i < order; ++i)
    for (int j = 0; j < order; ++j)
      if (i == j || present(random)) entries.emplace_back(i, j);
  SparseMatrix M(order, entries);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (double& v : M.values()) v = value(random);
  return M;
}

Matrix dense_of(const SparseMatrix& M) {
  Matrix A(M.order());
  for (int j = 0; j < M.order(); ++j)
    for (int k = M.column_start()[j]; k < M.column_start()[j + 1]; ++k) A(M.row()[k], j) = M.values()[k];
  return A;
}

TEST(DenseSolver, IsPivotingSolveToTheLastBitAndRefactorises) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (int order : {1, 4, 9, 23}) {
    SparseMatrix M = random_system(order, random);
    const std::unique_ptr<LinearSolver> solver = make_dense_solver(order);
    for (int refactor = 0; refactor < 3; ++refactor) {
      for (double& v : M.values()) v = value(random);  // new values, the same pattern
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

}  // namespace
}  // namespace windflow
