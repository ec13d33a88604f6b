// The exact engine with KLU against the same engine with the dense
// elimination on random meshed networks of 50 to 500 buses with one or two
// farms: the same states, every row of the solution solved, and the
// network's power balance at every bus in complex phasors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "network/admittance.h"
#include "solver/continuation.h"
#include "solver/exact_newton.h"
#include "sparse/klu_solver.h"
#include "support/random_network.h"

namespace windflow {
namespace {

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };
const LinearSolverFactory kKlu = [](int order) { return make_klu_solver(order); };

constexpr double kSameState = 1e-10;
constexpr double kSolved = 1e-10;    // every row, as the engine promises
constexpr double kBalanced = 1e-9;   // p.u., the phasor sums of a few thousand terms

void expect_same_state(const FlowState& a, const FlowState& b, const char* what) {
  ASSERT_EQ(a.V.size(), b.V.size()) << what;
  ASSERT_EQ(a.slip.size(), b.slip.size()) << what;
  for (std::size_t i = 0; i < a.V.size(); ++i) {
    EXPECT_NEAR(a.V[i], b.V[i], kSameState) << what << ", bus " << i + 1;
    EXPECT_NEAR(a.theta[i], b.theta[i], kSameState) << what << ", bus " << i + 1;
  }
  for (std::size_t k = 0; k < a.slip.size(); ++k) EXPECT_NEAR(a.slip[k], b.slip[k], kSameState) << what << ", farm " << k;
}

// At the farms' full power: every bus but the slack bus injects its given
// generation less its load, and a farm's bus also its farm's mechanical
// power (its machines' balance Pe = Pm); every PQ bus without a farm its
// given reactive power; the set voltages and the slack bus's angle held.
void expect_balanced(const Network& net, const std::vector<PlacedFarm>& farms, const FlowState& x) {
  const std::vector<std::complex<double>> S = testing::phasor_injections(net, x.V, x.theta);
  std::vector<double> farm_P(net.bus_count(), 0.0);
  std::vector<bool> farm_bus(net.bus_count(), false);
  for (const PlacedFarm& f : farms) {
    farm_P[f.bus] += f.Pm;
    farm_bus[f.bus] = true;
  }
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& bus = net.buses[k];
    if (bus.type == BusType::kSlack) {
      EXPECT_EQ(x.theta[k], bus.theta) << "bus " << k + 1;
    } else {
      EXPECT_NEAR(S[k].real(), bus.Pg - bus.Pl + farm_P[k], kBalanced) << "bus " << k + 1;
    }
    if (bus.type == BusType::kPQ && !farm_bus[k]) {
      EXPECT_NEAR(S[k].imag(), bus.Qg - bus.Ql, kBalanced) << "bus " << k + 1;
    }
    if (bus.type != BusType::kPQ) {
      EXPECT_EQ(x.V[k], bus.V) << "bus " << k + 1;
    }
  }
}

TEST(RandomNetworks, TheEngineWithKluIsTheEngineWithTheDenseSolver) {
  struct Case {
    int buses;
    int farms;
    unsigned seed;
  };
  for (const Case& c : {Case{50, 1, 1}, Case{120, 2, 2}, Case{250, 1, 3}, Case{500, 2, 4}}) {
    SCOPED_TRACE(std::to_string(c.buses) + " buses, seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    const testing::RandomNetwork r = testing::random_network(c.buses, c.farms, random);
    const Admittance Y = build_admittance(r.net);
    FlowEquations eq(r.net, Y, r.farms);

    const StableBranch dense = follow_stable_branch(eq, kDense, {}, eq.start_state());
    const StableBranch klu = follow_stable_branch(eq, kKlu, {}, eq.start_state());
    ASSERT_TRUE(dense.reached(1));
    ASSERT_TRUE(klu.reached(1));
    expect_same_state(klu.stops[0].x, dense.stops[0].x, "the stable branch at lambda = 1");
    std::vector<double> F(eq.order());
    for (const StableBranch* branch : {&dense, &klu}) {
      EXPECT_LT(std::fabs(eq.residual(branch->stops[0].x, 1.0, F)), kSolved);
      expect_balanced(r.net, r.farms, branch->stops[0].x);
    }
    for (const double slip : klu.stops[0].x.slip) EXPECT_LT(slip, 0.0);  // generating

    // Newton's method at the farms' power straight from the network's state.
    FlowState x_dense = eq.start_state();
    FlowState x_klu = x_dense;
    ExactNewton with_dense(eq, kDense);
    ExactNewton with_klu(eq, kKlu);
    const ExactResult r_dense = with_dense.solve(x_dense, 1.0);
    const ExactResult r_klu = with_klu.solve(x_klu, 1.0);
    ASSERT_TRUE(r_dense.converged);
    ASSERT_TRUE(r_klu.converged);
    EXPECT_EQ(r_klu.iterations, r_dense.iterations);
    expect_same_state(x_klu, x_dense, "Newton's method");
    expect_same_state(x_klu, klu.stops[0].x, "Newton's method and the branch");
  }
}

}  // namespace
}  // namespace windflow
