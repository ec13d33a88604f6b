#include "solver/exact_newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "network/admittance.h"
#include "solver/gauss.h"
#include "test_support.h"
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

// Every entry against central differences of the rows, fixed and free slip.
TEST(ExactNewton, JacobianMatchesCentralDifferences) {
  Fixture f = five_buses();
  ExactNewton newton(f.net, f.Y, f.farm);
  const UnknownLayout& at = newton.layout();
  std::mt19937 random(3);
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  for (bool slip_free : {false, true}) {
    const int order = slip_free ? at.order() : at.order() - 1;
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<Bus> buses = f.net.buses;
      for (int k = 1; k <= f.net.n; ++k) {
        if (k <= f.net.m) buses[k].V = V(random);
        buses[k].theta = theta(random);
      }
      const double s = -0.002 - 0.01 * trial;
      const double Pm = 0.15;
      Matrix J(at.order());
      newton.jacobian(buses, s, slip_free, J);
      const double h = 1e-6;
      for (int col = 1; col <= order; ++col) {
        std::vector<Bus> up = buses, down = buses;
        double s_up = s, s_down = s;
        if (col <= at.n - 1) {
          up[col].theta += h;
          down[col].theta -= h;
        } else if (col < at.slip()) {
          up[col - at.n + 1].V += h;
          down[col - at.n + 1].V -= h;
        } else {
          s_up += h;
          s_down -= h;
        }
        std::vector<double> F_up(at.order() + 1), F_down(at.order() + 1);
        newton.mismatch(up, s_up, slip_free, Pm, F_up);
        newton.mismatch(down, s_down, slip_free, Pm, F_down);
        for (int row = 1; row <= order; ++row) {
          const double derivative = (F_up[row] - F_down[row]) / (2 * h);
          EXPECT_NEAR(J(row, col), derivative, 1e-6 * (1 + std::fabs(derivative)))
              << "slip free " << slip_free << ", row " << row << ", column " << col;
        }
      }
    }
  }
}

// The solution satisfies the nodal equations in complex form, with the farm as
// the circuit it is: jXm in parallel with R2/s + j(X1 + X2).
void expect_nodal_balance(const Fixture& f, const std::vector<Bus>& buses, double s) {
  const int n = f.net.n;
  const std::complex<double> j(0, 1);
  const std::complex<double> machine =
      1.0 / (j * f.farm.Xm) + 1.0 / (f.farm.R2 / s + j * (f.farm.X1 + f.farm.X2));
  for (int i = 1; i <= f.net.m; ++i) {
    std::complex<double> current = 0.0;
    for (int k = 1; k <= n; ++k)
      current += std::complex<double>(f.Y.G(i, k), f.Y.B(i, k)) * std::polar(buses[k].V, buses[k].theta);
    const std::complex<double> Vi = std::polar(buses[i].V, buses[i].theta);
    std::complex<double> injected(buses[i].Pg - buses[i].Pl, buses[i].Qg - buses[i].Ql);
    if (i == f.farm.bus) injected = -Vi * std::conj(machine * Vi);
    const std::complex<double> S = Vi * std::conj(current);
    EXPECT_NEAR(S.real(), injected.real(), 1e-9) << i;
    EXPECT_NEAR(S.imag(), injected.imag(), 1e-9) << i;
  }
}

TEST(ExactNewton, FixedSlipSolvesTheNetworkWithTheMachinesAsAnAdmittance) {
  const Fixture f = five_buses();
  ExactNewton newton(f.net, f.Y, f.farm);
  for (double s : {0.0, -0.005, -0.02, -0.05}) {
    std::vector<Bus> buses = f.net.buses;
    const ExactResult r = newton.solve_fixed_slip(buses, s);
    ASSERT_TRUE(r.converged) << s;
    EXPECT_LE(std::fabs(r.largest), kExactTolerance);
    expect_nodal_balance(f, buses, s);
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
    std::vector<Bus> buses = f.net.buses;
    double s = -0.0004;
    const double Pm = mechanical_power(17, f.farm);
    Steps steps;
    const ExactResult r = newton.solve_with_slip(buses, s, Pm, steps);
    ASSERT_TRUE(r.converged);
    EXPECT_LE(r.iterations, 8);
    EXPECT_NEAR(generator_power(buses[f.farm.bus].V, s, f.farm).Pe, Pm, 1e-10);
    expect_nodal_balance(f, buses, s);
    // Near the solution each step squares the mismatch (up to a modest factor).
    for (std::size_t k = 1; k < steps.largest.size(); ++k) {
      if (steps.largest[k - 1] < 1e-3) {
        EXPECT_LT(steps.largest[k], 50 * steps.largest[k - 1] * steps.largest[k - 1]);
      }
    }
  }
}

TEST(ExactNewton, PivotingSolveAgreesWithAKnownSolutionAndFindsSingularity) {
  Matrix A(3);
  // A zero in the first pivot place: the natural order would divide by it.
  const double rows[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 3}};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) A(i, k) = rows[i - 1][k - 1];
  std::vector<double> b = {0, 2 * 1 + 1 * 3, 1 + 1 + 3, 2 + 1 + 9};  // x = (1, 1, 3)
  ASSERT_TRUE(pivoting_solve(A, b, 3));
  EXPECT_NEAR(b[1], 1.0, 1e-14);
  EXPECT_NEAR(b[2], 1.0, 1e-14);
  EXPECT_NEAR(b[3], 3.0, 1e-14);
  Matrix singular(2);
  singular(1, 1) = 1;
  singular(1, 2) = 2;
  singular(2, 1) = 2;
  singular(2, 2) = 4;
  std::vector<double> c = {0, 1, 2};
  EXPECT_FALSE(pivoting_solve(singular, c, 2));
}

}  // namespace
}  // namespace windflow
