// The farms' block brought to another state by the Woodbury identity
// (solver/farm_block.h), against a dense solve with the whole Jacobian at
// that state: where only the slips moved, the network's entries are those of
// the state factorised, and the two are the same matrix.
#include "solver/farm_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "support/random_network.h"

namespace windflow {
namespace {

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };

TEST(FarmBlock, TheHeldFactorisationWithTheFarmsBlockMovedSolvesTheJacobianThere) {
  std::mt19937 random(35);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 24; ++trial) {
    testing::RandomNetwork r = testing::random_network(8 + trial % 7, 1 + trial % 3, random);
    const Admittance Y = build_admittance(r.net);
    FlowEquations eq(r.net, Y, r.farms);
    ExactNewton newton(eq, kDense);
    ExactNewton exact(eq, kDense);
    FarmBlockSolver block(eq);
    FlowState xf = eq.start_state();
    ASSERT_TRUE(newton.solve(xf, 1.0).converged);
    ASSERT_TRUE(newton.factor_at(xf, 1.0));
    ASSERT_TRUE(block.read_factorisation(newton, xf));
    EXPECT_TRUE(block.is_current(newton));
    // Each slip moved by up to half itself: the machines' slopes change by as much.
    FlowState x = xf;
    for (double& s : x.slip) s *= 1 + 0.5 * unit(random);
    ASSERT_TRUE(exact.factor_at(x, 1.0));
    std::vector<double> b(eq.order());
    for (double& v : b) v = unit(random);
    std::vector<double> by_block = b, by_dense = b, by_newton = b;
    ASSERT_TRUE(block.solve(newton, x, by_block));
    ASSERT_TRUE(exact.solve_with_last_jacobian(x, by_dense));
    ASSERT_TRUE(newton.solve_with_last_jacobian(xf, by_newton));
    double scale = 0.0, error = 0.0, apart = 0.0;
    for (std::size_t k = 0; k < b.size(); ++k) {
      scale = std::max(scale, std::fabs(by_dense[k]));
      error = std::max(error, std::fabs(by_block[k] - by_dense[k]));
      apart = std::max(apart, std::fabs(by_newton[k] - by_dense[k]));
    }
    EXPECT_LT(error, 1e-9 * scale) << "trial " << trial;
    EXPECT_GT(apart, 1e3 * error) << "trial " << trial;  // newton's Jacobian alone is another matrix
    // The farms' own rows of J_f^-1, for the stable side's tests.
    for (std::size_t k = 0; k < r.farms.size(); ++k) {
      std::vector<double> e(eq.order(), 0.0);
      e[eq.unknowns().slip(static_cast<int>(k))] = 1.0;
      ASSERT_TRUE(newton.solve_with_last_jacobian(xf, e));
      const double* u = block.inverse_column(eq.unknowns().slip(static_cast<int>(k)));
      ASSERT_NE(u, nullptr);
      for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(u[i], e[i], 1e-12 * (1 + std::fabs(e[i])));
    }
  }
}

}  // namespace
}  // namespace windflow
