// The network's sign at fixed slips read from the whole Jacobian's
// factorisation (det J = det J_network det S) against the determinant of the
// network's own Jacobian by a plain dense elimination, on random networks
// with one to three farms, at states on and off their solutions; and the
// slips' tests against the tangent by central differences of the solution.
#include "solver/stable_side.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "support/random_network.h"

namespace windflow {
namespace {

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };

// The sign of det A by elimination with partial pivoting on the dense copy.
int dense_sign(const SparseMatrix& A) {
  const int n = A.order();
  std::vector<std::vector<double>> M(n, std::vector<double>(n, 0.0));
  for (int j = 0; j < n; ++j)
    for (int k = A.column_start()[j]; k < A.column_start()[j + 1]; ++k) M[A.row()[k]][j] = A.values()[k];
  int sign = 1;
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(M[r][c]) > std::fabs(M[p][c])) p = r;
    if (M[p][c] == 0.0) return 0;
    if (p != c) {
      std::swap(M[p], M[c]);
      sign = -sign;
    }
    if (M[c][c] < 0) sign = -sign;
    for (int r = c + 1; r < n; ++r) {
      const double l = M[r][c] / M[c][c];
      for (int k = c; k < n; ++k) M[r][k] -= l * M[c][k];
    }
  }
  return sign;
}

TEST(StableSide, TheNetworksSignFromTheWholeJacobianIsItsOwn) {
  std::mt19937 random(33);
  int compared = 0, negative = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int farms = 1 + trial % 3;
    testing::RandomNetwork r = testing::random_network(8 + trial % 9, farms, random);
    const Admittance Y = build_admittance(r.net);
    FlowEquations eq(r.net, Y, r.farms);
    StableSide side(eq);
    ExactNewton newton(eq, kDense);
    FlowState x = eq.start_state();
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (int at = 0; at < 3; ++at) {
      // The solution, then states about it: a slip and the voltages moved.
      if (at == 0) {
        ASSERT_TRUE(newton.solve(x, 1.0).converged);
      } else {
        for (double& V : x.V) V *= 1 + jitter(random);
        for (double& s : x.slip) s += 0.05 * jitter(random);
      }
      ASSERT_TRUE(newton.factor_at(x, 1.0));
      SparseMatrix Jn = eq.network_pattern();
      eq.network_jacobian(x, 1.0, Jn);
      const int own = dense_sign(Jn);
      ASSERT_NE(own, 0);
      EXPECT_EQ(side.network_sign(newton, x), own) << "trial " << trial << ", state " << at;
      ++compared;
      negative += own < 0 ? 1 : 0;
    }
  }
  EXPECT_GT(negative, 0);  // both signs seen
  EXPECT_LT(negative, compared);
}

// dx/dlambda at the solution by central differences of lambda: the slips'
// test reads the same signs from the factorisation.
TEST(StableSide, TheSlipsFallAsTheirTangentByDifferences) {
  std::mt19937 random(34);
  for (int trial = 0; trial < 12; ++trial) {
    testing::RandomNetwork r = testing::random_network(10, 1 + trial % 2, random);
    const Admittance Y = build_admittance(r.net);
    FlowEquations eq(r.net, Y, r.farms);
    ExactNewton newton(eq, kDense);
    FlowState x = eq.start_state();
    ASSERT_TRUE(newton.solve(x, 1.0).converged);
    const double h = 1e-4;
    FlowState up = x, down = x;
    ASSERT_TRUE(newton.solve(up, 1.0 + h).converged);
    ASSERT_TRUE(newton.solve(down, 1.0 - h).converged);
    bool falling = true;
    for (std::size_t k = 0; k < x.slip.size(); ++k)
      falling = falling && (up.slip[k] - down.slip[k]) / (2 * h) < 0.0;
    FlowState at = x;
    ASSERT_TRUE(newton.solve(at, 1.0).converged);
    StableSide side(eq);
    EXPECT_TRUE(side.slips_stable(at));
    EXPECT_EQ(side.slips_fall(newton, at), falling) << "trial " << trial;
  }
}

}  // namespace
}  // namespace windflow
