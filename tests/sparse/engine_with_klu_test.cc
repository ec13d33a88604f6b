// The exact engine with KLU against the engine with the dense solver: the
// same operating points, the same end of the stable branch, on the examples
// and every fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/admittance.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "sparse/klu_solver.h"
#include "support/fixtures.h"
#include "support/test_support.h"

namespace windflow {
namespace {

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };
const LinearSolverFactory kKlu = [](int order) { return make_klu_solver(order); };

constexpr double kSameState = 1e-10;

testing::Fixture case_named(const std::string& name) {
  for (const char* example : testing::kExampleNames)
    if (name == example) {
      const testing::Example e = testing::load_example(name);
      return {{e.farm}, e.net, e.as_written};
    }
  return testing::load_fixture(name);
}

void expect_same_state(const FlowState& a, const FlowState& b, const char* what) {
  ASSERT_EQ(a.V.size(), b.V.size()) << what;
  ASSERT_EQ(a.slip.size(), b.slip.size()) << what;
  for (std::size_t i = 0; i < a.V.size(); ++i) {
    EXPECT_NEAR(a.V[i], b.V[i], kSameState) << what << ", bus " << i + 1;
    EXPECT_NEAR(a.theta[i], b.theta[i], kSameState) << what << ", bus " << i + 1;
  }
  for (std::size_t k = 0; k < a.slip.size(); ++k) EXPECT_NEAR(a.slip[k], b.slip[k], kSameState) << what << ", farm " << k;
}

// Each case at 17 m/s (and, for the two that have no operating point there,
// at a speed that has): the branch through lambda = 1 to its end, and
// Newton's method at the farms' power from the network's own state.
TEST(EngineWithKlu, TheSameStatesAsWithTheDenseSolver) {
  struct Case {
    const char* name;
    int speed;
  };
  for (const Case& c : {Case{"wscc9", 17}, Case{"ieee14", 17}, Case{"net20", 17}, Case{"tie_fold", 17},
                        Case{"tie_fold_pq", 17}, Case{"far_side", 17}, Case{"radial_feeder", 7},
                        Case{"two_farms", 17}, Case{"beyond_limit", 11}}) {
    SCOPED_TRACE(c.name);
    const testing::Fixture f = case_named(c.name);
    const Admittance Y = build_admittance(f.net);
    FlowEquations eq(f.net, Y, testing::placed_at(f, c.speed));
    BranchOptions options;
    options.to_end = true;
    const StableBranch dense = follow_stable_branch(eq, kDense, options, eq.start_state());
    const StableBranch klu = follow_stable_branch(eq, kKlu, options, eq.start_state());
    ASSERT_TRUE(dense.reached(1));
    ASSERT_TRUE(klu.reached(1));
    expect_same_state(klu.stops[0].x, dense.stops[0].x, "at lambda = 1");
    // Where the fold is also the top of lambda (far_side) the branch reports
    // the fold whatever the rounding of the solver.
    EXPECT_EQ(klu.end, dense.end);
    EXPECT_NEAR(klu.lambda_max, dense.lambda_max, kSameState);
    expect_same_state(klu.at_end, dense.at_end, "at the end");

    FlowState x_dense = eq.start_state();
    FlowState x_klu = x_dense;
    ExactNewton with_dense(eq, kDense);
    ExactNewton with_klu(eq, kKlu);
    const ExactResult r_dense = with_dense.solve(x_dense, 1.0);
    const ExactResult r_klu = with_klu.solve(x_klu, 1.0);
    EXPECT_EQ(r_klu.converged, r_dense.converged);
    EXPECT_EQ(r_klu.iterations, r_dense.iterations);
    if (r_dense.converged) expect_same_state(x_klu, x_dense, "Newton's method");
  }
}

}  // namespace
}  // namespace windflow
