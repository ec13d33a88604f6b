// Newton's method on the flow equations: its solutions hold the nodal
// equations in complex form with each farm as the circuit it is, at every
// share of the farms' power; it converges quadratically on the examples; and
// the dense elimination it is built on; a tie of tiny impedance against its
// buses merged.
#include "solver/exact_newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "iteration/joint_iteration.h"
#include "network/admittance.h"
#include "solver/pivoting_solve.h"
#include "support/finite_differences.h"
#include "support/test_support.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

using Complex = std::complex<double>;

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };

// The machines' circuit: jXm in parallel with R2/s + j(X1 + X2).
Complex machine_admittance(const WindFarm& m, double s) {
  const Complex j(0, 1);
  Complex Y = 1.0 / (j * m.Xm);
  if (s != 0.0) Y += 1.0 / (m.R2 / s + j * (m.X1 + m.X2));
  return Y;
}

// Every PQ bus and every bus but the slack bus balance their powers in
// complex form, a farm's bus injecting its machines' powers alone (windflow's
// format), and each farm delivers lambda times its mechanical power.
void expect_solution(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& farms, const FlowState& x,
                     double lambda) {
  const int n = net.bus_count();
  std::vector<Complex> injected(n);
  std::vector<bool> farm_bus(n, false);
  for (int i = 0; i < n; ++i) injected[i] = Complex(net.buses[i].Pg - net.buses[i].Pl, net.buses[i].Qg - net.buses[i].Ql);
  for (const PlacedFarm& f : farms) farm_bus[f.bus] = true;
  for (int i = 0; i < n; ++i)
    if (farm_bus[i]) injected[i] = 0.0;
  for (std::size_t k = 0; k < farms.size(); ++k) {
    const int w = farms[k].bus;
    const Complex delivered = -x.V[w] * x.V[w] * std::conj(machine_admittance(farms[k].farm, x.slip[k]));
    injected[w] += delivered;
    EXPECT_NEAR(delivered.real(), lambda * farms[k].Pm, 1e-10) << "farm " << k;
  }
  for (int i = 0; i < n; ++i) {
    const BusType type = net.buses[i].type;
    if (type == BusType::kSlack) continue;
    Complex current = 0.0;
    for (int k = 0; k < n; ++k) current += Complex(Y.G(i, k), Y.B(i, k)) * std::polar(x.V[k], x.theta[k]);
    const Complex S = std::polar(x.V[i], x.theta[i]) * std::conj(current);
    EXPECT_NEAR(S.real(), injected[i].real(), 1e-9) << "bus " << i + 1;
    if (type == BusType::kPQ) {
      EXPECT_NEAR(S.imag(), injected[i].imag(), 1e-9) << "bus " << i + 1;
    }
  }
}

// The five-bus network with one farm at bus 2, and with a second farm at bus 1.
TEST(ExactNewton, SolutionsHoldTheNodalEquationsAtEveryShareOfThePower) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  const Network net = testing::network_from(testing::kFiveBusText, farm);
  const Admittance Y = build_admittance(net);
  WindFarm other = with_machines(farm, 20);
  other.R2 *= 1.2;
  const double Pm = mechanical_power(17, farm);
  const std::vector<std::vector<PlacedFarm>> cases = {
      {{farm, 1, Pm}},
      {{farm, 1, Pm}, {other, 0, mechanical_power(11, other)}},
  };
  for (const std::vector<PlacedFarm>& farms : cases) {
    FlowEquations eq(net, Y, farms);
    ExactNewton newton(eq, kDense);
    for (double lambda : {0.0, 0.25, 0.5, 1.0}) {
      SCOPED_TRACE(::testing::Message() << farms.size() << " farms, lambda " << lambda);
      FlowState x = eq.start_state();
      const ExactResult r = newton.solve(x, lambda);
      ASSERT_TRUE(r.converged);
      EXPECT_LE(std::fabs(r.largest), kExactTolerance);
      for (double s : x.slip) EXPECT_LE(s, 0.0);  // generating
      expect_solution(net, Y, farms, x, lambda);
    }
  }
}

// Records the mismatch before every step.
struct Steps : StepLog {
  std::vector<double> largest;
  void iteration(int, double, double l) override { largest.push_back(std::fabs(l)); }
};

TEST(ExactNewton, ConvergesQuadraticallyOnTheExamples) {
  for (const char* name : testing::kExampleNames) {
    SCOPED_TRACE(name);
    const testing::Example e = testing::load_example(name);
    const Admittance Y = build_admittance(e.net);
    const std::vector<PlacedFarm> farms = {{e.farm, e.net.index_of(e.farm.bus), mechanical_power(17, e.farm)}};
    FlowEquations eq(e.net, Y, farms);
    ExactNewton newton(eq, kDense);
    FlowState x = eq.start_state();
    x.slip = {kStartSlip};
    Steps steps;
    const ExactResult r = newton.solve(x, 1.0, steps);
    ASSERT_TRUE(r.converged);
    EXPECT_LE(r.iterations, 8);
    EXPECT_EQ(steps.largest.size(), static_cast<std::size_t>(r.iterations));
    expect_solution(e.net, Y, farms, x, 1.0);
    // Near the solution each step squares the mismatch (up to a modest factor).
    for (std::size_t k = 1; k < steps.largest.size(); ++k) {
      if (steps.largest[k - 1] < 1e-3) {
        EXPECT_LT(steps.largest[k], 50 * steps.largest[k - 1] * steps.largest[k - 1]);
      }
    }
  }
}

// A solved point given again takes the steps it is asked for, each logged,
// and stays solved.
TEST(ExactNewton, ASolvedPointConfirmsItselfWithTheStepsAskedFor) {
  const testing::Example e = testing::load_example("ieee14");
  const Admittance Y = build_admittance(e.net);
  FlowEquations eq(e.net, Y, {{e.farm, e.net.index_of(e.farm.bus), mechanical_power(17, e.farm)}});
  ExactNewton newton(eq, kDense);
  FlowState x = eq.start_state();
  ASSERT_TRUE(newton.solve(x, 1.0).converged);
  const FlowState solved = x;
  Steps steps;
  const ExactResult again = newton.solve(x, 1.0, steps, 1);
  ASSERT_TRUE(again.converged);
  EXPECT_EQ(again.iterations, 1);
  ASSERT_EQ(steps.largest.size(), 1u);
  EXPECT_LE(steps.largest[0], kExactTolerance);
  for (std::size_t i = 0; i < x.V.size(); ++i) {
    EXPECT_NEAR(x.V[i], solved.V[i], 1e-12);
    EXPECT_NEAR(x.theta[i], solved.theta[i], 1e-12);
  }
}

// Records the slip after every step.
struct Slips : StepLog {
  std::vector<double> slip;
  void iteration(int, double s, double) override { slip.push_back(s); }
};

// Where a full step would raise the mismatch, the step is cut back, and the
// slip takes the cut step with the voltages and angles: the first slip is
// s0 + t ds, with ds from a Jacobian of central differences and t the first
// of 1, 1/2, 1/4, ... that lowers the sum of squares of the rows.
TEST(ExactNewton, TheSlipTakesTheStepCutBackWithTheVoltages) {
  const testing::Example e = testing::load_example("ieee14");
  const Admittance Y = build_admittance(e.net);
  FlowEquations eq(e.net, Y, {{e.farm, e.net.index_of(e.farm.bus), mechanical_power(17, e.farm)}});
  const Unknowns& at = eq.unknowns();
  const int n = e.net.bus_count();
  const int order = eq.order();
  const FlowState start = eq.start_state();
  auto state_at = [&](const std::vector<double>& x) {
    FlowState moved = start;
    for (int i = 0; i < n; ++i) {
      if (at.angle(i) >= 0) moved.theta[i] = x[at.angle(i)];
      if (at.voltage(i) >= 0) moved.V[i] = x[at.voltage(i)];
    }
    moved.slip[0] = x[at.slip(0)];
    return moved;
  };
  auto rows_at = [&](const std::vector<double>& x) {
    std::vector<double> F(order, 0.0);
    eq.residual(state_at(x), 1.0, F);
    return F;
  };
  auto sum_of_squares = [](const std::vector<double>& F) {
    double sum = 0.0;
    for (double r : F) sum += r * r;
    return sum;
  };
  int cut = 0;
  // Starts from the file's angles with every PQ bus far down at kLowVoltage,
  // at slips on either side of the operating point.
  constexpr double kLowVoltage = 0.3;
  for (const double s0 : {-0.3, -0.15, 0.05, 0.2}) {
    SCOPED_TRACE(s0);
    std::vector<double> x0(order);
    for (int i = 0; i < n; ++i) {
      if (at.angle(i) >= 0) x0[at.angle(i)] = start.theta[i];
      if (at.voltage(i) >= 0) x0[at.voltage(i)] = kLowVoltage;
    }
    x0[at.slip(0)] = s0;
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
    FlowState state = state_at(x0);
    Slips slips;
    ExactNewton newton(eq, kDense);
    newton.solve(state, 1.0, slips);
    ASSERT_FALSE(slips.slip.empty());
    const double ds = dx[at.slip(0)];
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

// A tie of 6e-10 p.u. between two load buses (saved from a published
// feeder): its buses' rows resolve only to about 6e-6 p.u., the others to
// 1e-10.  Newton still converges, whatever the capacitor at the wind bus,
// with the rounding noise of the tie's rows hiding no fall of the others,
// and its solution is that of the network with the two buses merged (the
// tie's own drop is far below 1e-10), to what that noise leaves: 1e-7 in
// the voltages and the slip.
TEST(ExactNewton, ATieOfTinyImpedanceSolvesAsItsBusesMerged) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network tied = testing::network_from(
      "4\n1 0 0 0 0 0 0 0\n2 0 50 20 0 0 0 0\n3 0 30 10 0 0 0 0\n4 3 0 0 0 0 0 1.05\n"
      "4\n1 2 0.02 0.1 0.04\n2 3 0 6e-10 0\n3 4 0.01 0.08 0.03\n1 4 0.02 0.1 0.02\n1\n1 0 0.1\n",
      farm);
  const Network merged = testing::network_from(
      "3\n1 0 0 0 0 0 0 0\n2 0 80 30 0 0 0 0\n3 3 0 0 0 0 0 1.05\n"
      "3\n1 2 0.02 0.1 0.04\n2 3 0.01 0.08 0.03\n1 3 0.02 0.1 0.02\n1\n1 0 0.1\n",
      farm);
  const LinearSolverFactory dense = [](int order) { return make_dense_solver(order); };
  for (double mvar : {0.0, 2.0, 8.0}) {
    for (double lambda : {0.0, 1.0}) {
      SCOPED_TRACE(std::to_string(mvar) + " Mvar, lambda " + std::to_string(lambda));
      Admittance Y_tied = build_admittance(tied);
      Admittance Y_merged = build_admittance(merged);
      Y_tied.add_shunt(0, 0.0, mvar / 100.0);
      Y_merged.add_shunt(0, 0.0, mvar / 100.0);
      const double Pm = mechanical_power(17, farm);
      FlowEquations eq_tied(tied, Y_tied, {{farm, 0, Pm}});
      FlowEquations eq_merged(merged, Y_merged, {{farm, 0, Pm}});
      ExactNewton newton_tied(eq_tied, dense), newton_merged(eq_merged, dense);
      FlowState x = eq_tied.start_state(), y = eq_merged.start_state();
      ASSERT_TRUE(newton_tied.solve(x, lambda).converged);
      ASSERT_TRUE(newton_merged.solve(y, lambda).converged);
      EXPECT_NEAR(x.V[0], y.V[0], 1e-7);
      EXPECT_NEAR(x.theta[0], y.theta[0], 1e-7);
      EXPECT_NEAR(x.V[1], y.V[1], 1e-7);
      EXPECT_NEAR(x.V[2], y.V[1], 1e-7);
      EXPECT_NEAR(x.slip[0], y.slip[0], 1e-7);
    }
  }
}

}  // namespace
}  // namespace windflow
