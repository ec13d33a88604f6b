// KLU behind the solvers' interface against the dense elimination on random
// sparse systems: the same solutions and the same sign of the determinant,
// after the first factorisation and after refactorisations with new values,
// including one that makes a pivot the first chose zero; a singular matrix
// refused.
#include "sparse/klu_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/linear_systems.h"

namespace windflow {
namespace {

using testing::random_system;
using testing::refill;

double largest_magnitude(const std::vector<double>& v) {
  double largest = 0.0;
  for (double x : v) largest = std::max(largest, std::fabs(x));
  return largest;
}

// Both solvers on M and two right-hand sides, one at a time and both at
// once: the solutions agree to 1e-10 of their size, and so do the signs of
// det M.
void expect_same_as_dense(LinearSolver& klu, const SparseMatrix& M, std::mt19937& random, const char* what) {
  const std::unique_ptr<LinearSolver> dense = make_dense_solver(M.order());
  ASSERT_TRUE(dense->factor(M)) << what;
  ASSERT_TRUE(klu.factor(M)) << what;
  EXPECT_EQ(klu.determinant_sign(), dense->determinant_sign()) << what;
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> both;
  std::vector<double> both_dense;
  for (int rhs = 0; rhs < 2; ++rhs) {
    std::vector<double> b(M.order());
    for (double& v : b) v = value(random);
    both.insert(both.end(), b.begin(), b.end());
    std::vector<double> x_dense = b;
    std::vector<double> x_klu = b;
    ASSERT_TRUE(dense->solve(x_dense));
    ASSERT_TRUE(klu.solve(x_klu)) << what;
    both_dense.insert(both_dense.end(), x_dense.begin(), x_dense.end());
    const double size = largest_magnitude(x_dense);
    for (int k = 0; k < M.order(); ++k) EXPECT_NEAR(x_klu[k], x_dense[k], 1e-10 * size) << what << ", x" << k;
  }
  ASSERT_TRUE(klu.solve_columns(both, 2)) << what;
  const double size = largest_magnitude(both_dense);
  for (std::size_t k = 0; k < both.size(); ++k) EXPECT_NEAR(both[k], both_dense[k], 1e-10 * size) << what << ", both";
}

TEST(KluSolver, SolvesAsTheDenseSolverAndRefactorises) {
  std::mt19937 random(37);
  for (int order : {1, 2, 7, 40, 160}) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    SparseMatrix M = random_system(order, random);
    const std::unique_ptr<LinearSolver> klu = make_klu_solver(order);
    expect_same_as_dense(*klu, M, random, "first factorisation");
    for (int refactor = 0; refactor < 3; ++refactor) {
      refill(M, random);
      expect_same_as_dense(*klu, M, random, "refactorisation");
    }
  }
}

// [[2 1] [1 1]] pivots on its diagonal; [[0 1] [1 1]] in the same pattern
// has a zero where that pivot was, so the refactorisation must choose again.
TEST(KluSolver, ARefactorisationWhosePivotVanishesPivotsAgain) {
  std::mt19937 random(41);
  SparseMatrix M(2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  const std::unique_ptr<LinearSolver> klu = make_klu_solver(2);
  M.values() = {2, 1, 1, 1};  // by column: (0,0), (1,0), (0,1), (1,1)
  expect_same_as_dense(*klu, M, random, "diagonal pivots");
  M.values() = {0, 1, 1, 1};
  expect_same_as_dense(*klu, M, random, "a pivot gone to zero");
  std::vector<double> b = {3, 5};  // x = (2, 3)
  ASSERT_TRUE(klu->solve(b));
  EXPECT_NEAR(b[0], 2.0, 1e-15);
  EXPECT_NEAR(b[1], 3.0, 1e-15);
  EXPECT_EQ(klu->determinant_sign(), -1);
}

TEST(KluSolver, ASingularMatrixIsRefusedAndARegularOneTakenAfter) {
  // The third row is the sum of the first two.
  SparseMatrix M(3, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}});
  auto set = [&M](int i, int j, double v) { M.values()[M.slot(i, j)] = v; };
  set(0, 0, 1);
  set(0, 1, 2);
  set(1, 1, 3);
  set(1, 2, 4);
  set(2, 0, 1);
  set(2, 1, 5);
  set(2, 2, 4);
  const std::unique_ptr<LinearSolver> klu = make_klu_solver(3);
  // KLU scales each row by its largest entry before it eliminates (1/5 is
  // not exact in binary), so the last pivot of this singular matrix comes out
  // as rounding noise instead of 0: the first factorisation too must check
  // the pivots' condition (rcond), not KLU's status alone.
  EXPECT_FALSE(klu->factor(M));
  set(2, 2, 5);
  std::mt19937 random(43);
  expect_same_as_dense(*klu, M, random, "made regular");
  set(2, 2, 4);
  EXPECT_FALSE(klu->factor(M));  // singular again, on refactorisation
}

// Dense up to the size where elimination is faster, KLU above: either way the
// same solutions.
TEST(KluSolver, TheBestSolversSolveAlike) {
  std::mt19937 random(47);
  const LinearSolverFactory best = best_solvers();
  for (int order : {10, 200}) {
    const SparseMatrix M = random_system(order, random);
    const std::unique_ptr<LinearSolver> solver = best(order);
    expect_same_as_dense(*solver, M, random, order == 10 ? "small" : "large");
  }
}

// Solvers that reuse share one analysis and factorisation per pattern, of
// more patterns than they keep: two solvers of one pattern, factorised in
// turn with their own values, each still solves its own matrix (and gives
// its determinant's sign), whatever was factorised since.
TEST(KluSolver, SolversThatReuseAPatternEachSolveTheirOwnMatrix) {
  std::mt19937 random(53);
  const LinearSolverFactory reusing = best_solvers_reusing();
  SparseMatrix A = random_system(100, random);
  SparseMatrix B = A;
  refill(B, random);
  const std::unique_ptr<LinearSolver> first = reusing(100);
  const std::unique_ptr<LinearSolver> second = reusing(100);
  ASSERT_TRUE(first->factor(A));
  ASSERT_TRUE(second->factor(B));
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(reusing(100)->factor(random_system(100, random)));  // other patterns
  for (const auto& [solver, M] : {std::pair{first.get(), &A}, std::pair{second.get(), &B}, std::pair{first.get(), &A}}) {
    const std::unique_ptr<LinearSolver> dense = make_dense_solver(100);
    ASSERT_TRUE(dense->factor(*M));
    std::vector<double> x(100, 1.0), x_dense(100, 1.0);
    ASSERT_TRUE(solver->solve(x));
    ASSERT_TRUE(dense->solve(x_dense));
    for (int k = 0; k < 100; ++k) EXPECT_NEAR(x[k], x_dense[k], 1e-10 * largest_magnitude(x_dense)) << "x" << k;
    EXPECT_EQ(solver->determinant_sign(), dense->determinant_sign());
  }
}

// Solvers of one study share the analyses of its patterns and factorise on
// their own: each solution is bit for bit that of a solver with an analysis
// of its own (the studies' figures stay the same to the last digit), on more
// patterns than are kept and from two threads at once.
TEST(KluSolver, SolversSharingAnalysesSolveBitForBitAsTheirOwn) {
  const LinearSolverFactory sharing = best_solvers_of_analyses(shared_klu_analyses());
  std::mt19937 random(59);
  std::vector<SparseMatrix> systems;
  for (int k = 0; k < 40; ++k) systems.push_back(random_system(100, random));
  for (int k = 0; k < 40; ++k) {  // each pattern twice, other values
    systems.push_back(systems[k]);
    refill(systems.back(), random);
  }
  auto solve = [&](const LinearSolverFactory& solvers, const SparseMatrix& M) {
    const std::unique_ptr<LinearSolver> solver = solvers(100);
    std::vector<double> x(100, 1.0);
    EXPECT_TRUE(solver->factor(M) && solver->solve(x));
    return std::pair{x, solver->determinant_sign()};
  };
  std::vector<std::pair<std::vector<double>, int>> own, shared(systems.size());
  for (const SparseMatrix& M : systems) own.push_back(solve(best_solvers(), M));
  std::thread other([&] {
    for (std::size_t k = 1; k < systems.size(); k += 2) shared[k] = solve(sharing, systems[k]);
  });
  for (std::size_t k = 0; k < systems.size(); k += 2) shared[k] = solve(sharing, systems[k]);
  other.join();
  for (std::size_t k = 0; k < systems.size(); ++k) {
    EXPECT_EQ(shared[k].first, own[k].first) << "system " << k;
    EXPECT_EQ(shared[k].second, own[k].second) << "system " << k;
  }
}

}  // namespace
}  // namespace windflow
