#include "solver/exact_newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "network/admittance.h"
#include "solver/gauss.h"
#include "support/finite_differences.h"
#include "support/test_support.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

struct Fixture {
  WindFarm farm;
  Network net;
  Admittance Y;
};

Fixture five_buses() {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  Network net = testing::network_from(testing::kFiveBusText, farm);
  Admittance Y = build_admittance(net);
  return {farm, net, Y};
}

// Every entry against central differences of the rows, fixed and free slip:
// the unknowns are the angles, the PQ voltages as they are and the slip, laid
// out as the layout says.
TEST(ExactNewton, JacobianMatchesCentralDifferences) {
  Fixture f = five_buses();
  ExactNewton newton(f.net, f.Y, f.farm);
  const UnknownLayout& at = newton.layout();
  const int n = f.net.bus_count();
  const int m = f.net.count(BusType::kPQ);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  for (bool slip_free : {false, true}) {
    const int order = slip_free ? at.order() : at.order() - 1;
    for (int trial = 0; trial < 4; ++trial) {
      State state = state_of(f.net);
      for (int k = 0; k < n; ++k) {
        if (k < m) state.V[k] = V(random);
        state.theta[k] = theta(random);
      }
      const double s = -0.002 - 0.01 * trial;
      const double Pm = 0.15;
      Matrix J(at.order());
      newton.jacobian(state, s, slip_free, J);

      std::vector<double> x(order);
      for (int i = 0; i < n - 1; ++i) x[at.angle(i)] = state.theta[i];
      for (int i = 0; i < m; ++i) x[at.voltage(i)] = state.V[i];
      if (slip_free) x[at.slip()] = s;
      auto rows = [&](const std::vector<double>& at_x) {
        State moved = state;
        for (int i = 0; i < n - 1; ++i) moved.theta[i] = at_x[at.angle(i)];
        for (int i = 0; i < m; ++i) moved.V[i] = at_x[at.voltage(i)];
        std::vector<double> F(at.order(), 0.0);
        newton.mismatch(moved, slip_free ? at_x[at.slip()] : s, slip_free, Pm, F);
        F.resize(order);
        return F;
      };
      EXPECT_TRUE(testing::matches_differences(J, testing::central_differences(rows, x), 1e-6))
          << "slip free " << slip_free << ", trial " << trial;
    }
  }
}

// The solution satisfies the nodal equations in complex form, with the farm as
// the circuit it is: jXm in parallel with R2/s + j(X1 + X2).
void expect_nodal_balance(const Fixture& f, const State& state, double s) {
  const int n = f.net.bus_count();
  const int w = f.net.index_of(f.farm.bus);
  const std::complex<double> j(0, 1);
  const std::complex<double> machine =
      1.0 / (j * f.farm.Xm) + 1.0 / (f.farm.R2 / s + j * (f.farm.X1 + f.farm.X2));
  for (int i = 0; i < f.net.count(BusType::kPQ); ++i) {
    std::complex<double> current = 0.0;
    for (int k = 0; k < n; ++k)
      current += std::complex<double>(f.Y.G(i, k), f.Y.B(i, k)) * std::polar(state.V[k], state.theta[k]);
    const std::complex<double> Vi = std::polar(state.V[i], state.theta[i]);
    const Bus& bus = f.net.buses[i];
    std::complex<double> injected(bus.Pg - bus.Pl, bus.Qg - bus.Ql);
    if (i == w) injected = -Vi * std::conj(machine * Vi);
    const std::complex<double> S = Vi * std::conj(current);
    EXPECT_NEAR(S.real(), injected.real(), 1e-9) << i;
    EXPECT_NEAR(S.imag(), injected.imag(), 1e-9) << i;
  }
}

TEST(ExactNewton, FixedSlipSolvesTheNetworkWithTheMachinesAsAnAdmittance) {
  const Fixture f = five_buses();
  ExactNewton newton(f.net, f.Y, f.farm);
  for (double s : {0.0, -0.005, -0.02, -0.05}) {
    State state = state_of(f.net);
    const ExactResult r = newton.solve_fixed_slip(state, s);
    ASSERT_TRUE(r.converged) << s;
    EXPECT_LE(std::fabs(r.largest), kExactTolerance);
    expect_nodal_balance(f, state, s);
  }
}

// Records the mismatch before every step.
struct Steps : IterationLog {
  std::vector<double> largest;
  void iteration(int, double, double l) override { largest.push_back(std::fabs(l)); }
};

TEST(ExactNewton, FreeSlipBalancesTheMachinesAndConvergesQuadratically) {
  for (const char* name : testing::kExampleNames) {
    SCOPED_TRACE(name);
    const testing::Example e = testing::load_example(name);
    const Fixture f{e.farm, e.net, build_admittance(e.net)};
    ExactNewton newton(f.net, f.Y, f.farm);
    State state = state_of(f.net);
    double s = -0.0004;
    const double Pm = mechanical_power(17, f.farm);
    Steps steps;
    const ExactResult r = newton.solve_with_slip(state, s, Pm, steps);
    ASSERT_TRUE(r.converged);
    EXPECT_LE(r.iterations, 8);
    EXPECT_NEAR(generator_power(state.V[newton.wind_bus()], s, f.farm).Pe, Pm, 1e-10);
    expect_nodal_balance(f, state, s);
    // Near the solution each step squares the mismatch (up to a modest factor).
    for (std::size_t k = 1; k < steps.largest.size(); ++k) {
      if (steps.largest[k - 1] < 1e-3) {
        EXPECT_LT(steps.largest[k], 50 * steps.largest[k - 1] * steps.largest[k - 1]);
      }
    }
  }
}

// Records the slip after every step.
struct Slips : IterationLog {
  std::vector<double> slip;
  void iteration(int, double s, double) override { slip.push_back(s); }
};

// Where a full step would raise the mismatch, the step is cut back, and the
// slip takes the cut step with the voltages and angles: the first slip is
// s0 + t ds, with ds from a Jacobian of central differences and t the first
// of 1, 1/2, 1/4, ... that lowers the sum of squares of the rows.
TEST(ExactNewton, TheSlipTakesTheStepCutBackWithTheVoltages) {
  const Fixture f = five_buses();
  ExactNewton newton(f.net, f.Y, f.farm);
  const UnknownLayout& at = newton.layout();
  const int n = f.net.bus_count();
  const int m = f.net.count(BusType::kPQ);
  const int order = at.order();
  const double Pm = mechanical_power(17, f.farm);
  auto rows_at = [&](const std::vector<double>& x) {
    State moved = state_of(f.net);
    for (int i = 0; i < n - 1; ++i) moved.theta[i] = x[at.angle(i)];
    for (int i = 0; i < m; ++i) moved.V[i] = x[at.voltage(i)];
    std::vector<double> F(order, 0.0);
    newton.mismatch(moved, x[at.slip()], true, Pm, F);
    return F;
  };
  auto sum_of_squares = [](const std::vector<double>& F) {
    double sum = 0.0;
    for (double r : F) sum += r * r;
    return sum;
  };
  int cut = 0;
  // Starts from the file's state at slips on either side of the operating point.
  for (const double s0 : {-0.3, -0.15, 0.05, 0.2}) {
    SCOPED_TRACE(s0);
    std::vector<double> x0(order);
    const State start = state_of(f.net);
    for (int i = 0; i < n - 1; ++i) x0[at.angle(i)] = start.theta[i];
    for (int i = 0; i < m; ++i) x0[at.voltage(i)] = start.V[i];
    x0[at.slip()] = s0;
    const std::vector<double> F0 = rows_at(x0);
    const testing::Differences D = testing::central_differences(rows_at, x0);
    Matrix J(order);
    std::vector<double> dx(order);
    for (int i = 0; i < order; ++i) {
      dx[i] = -F0[i];
      for (int k = 0; k < order; ++k) J(i, k) = D[i][k];
    }
    ASSERT_TRUE(pivoting_solve(J, dx, order));
    double t = 1.0;
    for (; t > 1e-12; t /= 2) {
      std::vector<double> x = x0;
      for (int k = 0; k < order; ++k) x[k] += t * dx[k];
      const std::vector<double> F = rows_at(x);
      if (std::isfinite(sum_of_squares(F)) && sum_of_squares(F) < sum_of_squares(F0)) break;
    }
    State state = start;
    double s = s0;
    Slips slips;
    newton.solve_with_slip(state, s, Pm, slips);
    ASSERT_FALSE(slips.slip.empty());
    const double ds = dx[at.slip()];
    EXPECT_NEAR(slips.slip[0], s0 + t * ds, 1e-6 * std::fabs(ds)) << "step " << t;
    cut += t < 1.0;
  }
  EXPECT_GE(cut, 1) << "no start needed its step cut back";
}

TEST(ExactNewton, PivotingSolveAgreesWithAKnownSolutionAndFindsSingularity) {
  Matrix A(3);
  // A zero in the first pivot place: the natural order would divide by it.
  const double rows[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) A(i, k) = rows[i][k];
  std::vector<double> b = {2 * 1 + 1 * 3, 1 + 1 + 3, 2 + 1 + 9};  // x = (1, 1, 3)
  ASSERT_TRUE(pivoting_solve(A, b, 3));
  EXPECT_NEAR(b[0], 1.0, 1e-14);
  EXPECT_NEAR(b[1], 1.0, 1e-14);
  EXPECT_NEAR(b[2], 3.0, 1e-14);
  Matrix singular(2);
  singular(0, 0) = 1;
  singular(0, 1) = 2;
  singular(1, 0) = 2;
  singular(1, 1) = 4;
  std::vector<double> c = {1, 2};
  EXPECT_FALSE(pivoting_solve(singular, c, 2));
}

}  // namespace
}  // namespace windflow
