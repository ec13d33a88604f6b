// The injections kernel against complex arithmetic, and the partial
// derivatives its header gives against central differences of its P and Q.
#include "solver/injections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "network/admittance.h"
#include "support/finite_differences.h"
#include "support/test_support.h"

namespace windflow {
namespace {

struct Fixture {
  Network net;
  Admittance Y;
};

// farm.bus is set before the farm goes into network_from, and Y is built from the finished
// network, so both belong to the same wind bus.
Fixture fixture(const char* text, int wind_bus) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = wind_bus;
  Fixture f{testing::network_from(text, farm), {}};
  f.Y = build_admittance(f.net);
  return f;
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> all;
  all.push_back(fixture(testing::kThreeBusText, 1));
  all.push_back(fixture(testing::kFiveBusText, testing::kFiveBusWindBus));
  return all;
}

struct RandomState {
  std::vector<double> V;
  std::vector<double> theta;
};

// Each bus draws V first and then theta from the caller's generator, so a fixed seed gives the
// same states only while this order stands. Every bus is drawn, since the kernel takes all
// voltages and angles as given.
RandomState random_state(int n, std::mt19937& random) {
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.4, 0.4);
  RandomState x;
  for (int k = 0; k < n; ++k) {
    x.V.push_back(V(random));
    x.theta.push_back(theta(random));
  }
  return x;
}

// S_i = V_i conj(sum_j Y_ij V_j), every bus.
TEST(Injections, PowersAreTheComplexPowerOfTheNodalCurrents) {
  std::mt19937 random(7);
  for (const Fixture& f : fixtures()) {
    const int n = f.net.bus_count();
    Injections injections(f.Y);
    for (int trial = 0; trial < 3; ++trial) {
      const RandomState x = random_state(n, random);
      injections.update(x.V, x.theta);
      for (int i = 0; i < n; ++i) {
        std::complex<double> current = 0.0;
        for (int j = 0; j < n; ++j)
          current += std::complex<double>(f.Y.G(i, j), f.Y.B(i, j)) * std::polar(x.V[j], x.theta[j]);
        const std::complex<double> S = std::polar(x.V[i], x.theta[i]) * std::conj(current);
        EXPECT_NEAR(injections.P(i), S.real(), 1e-12) << n << " buses, bus " << i;
        EXPECT_NEAR(injections.Q(i), S.imag(), 1e-12) << n << " buses, bus " << i;
      }
    }
  }
}

// Rows P_0..P_{n-1}, Q_0..Q_{n-1}; columns theta_0..theta_{n-1}, then
// ln V_0..ln V_{n-1}, so that a voltage column is V_j d/dV_j.
TEST(Injections, PartialDerivativesOfTheHeaderMatchCentralDifferences) {
  std::mt19937 random(13);
  for (const Fixture& f : fixtures()) {
    const int n = f.net.bus_count();
    Injections injections(f.Y);
    // Takes 2n values, angles first and then ln V, and returns the n P rows followed by the n Q
    // rows. Each call leaves injections at the point it was given.
    auto powers = [&](const std::vector<double>& x) {
      std::vector<double> V(n);
      const std::vector<double> theta(x.begin(), x.begin() + n);
      for (int k = 0; k < n; ++k) V[k] = std::exp(x[n + k]);
      injections.update(V, theta);
      std::vector<double> rows(2 * n);
      for (int i = 0; i < n; ++i) {
        rows[i] = injections.P(i);
        rows[n + i] = injections.Q(i);
      }
      return rows;
    };
    for (int trial = 0; trial < 3; ++trial) {
      const RandomState state = random_state(n, random);
      std::vector<double> x = state.theta;
      for (double V : state.V) x.push_back(std::log(V));
      const testing::Differences D = testing::central_differences(powers, x);

      // The differences moved the kernel to perturbed points through powers, so it must be brought
      // back to the state before p, q, SP and SQ are read.
      injections.update(state.V, state.theta);
      const std::vector<double>& V = state.V;
      auto derivative = [&](int row, int column) {
        const bool Q_row = row >= n;
        const bool V_column = column >= n;
        const int i = Q_row ? row - n : row;
        const int j = V_column ? column - n : column;
        const Injections& k = injections;
        // Off the diagonal the four blocks need just two products: P by theta_j is q, P by ln V_j
        // is p, Q by theta_j is -p and Q by ln V_j is q. With n = 3, row 4 and column 2 mean Q_1
        // by theta_2, so -p.
        if (i != j) {
          const double p = V[i] * V[j] * k.p(i, j);
          const double q = V[i] * V[j] * k.q(i, j);
          if (!Q_row) return V_column ? p : q;
          return V_column ? q : -p;
        }
        // P_i = V_i SP_i + V_i^2 G_ii and Q_i = V_i SQ_i - V_i^2 B_ii, where the sums leave out
        // bus i itself. V_i d/dV_i keeps the linear term and doubles the square, hence the factor
        // 2; the own term has no angle in it, so the theta_i column holds the sums alone.
        if (!Q_row) return V_column ? V[i] * k.SP(i) + 2 * V[i] * V[i] * f.Y.G_ii(i) : -V[i] * k.SQ(i);
        return V_column ? V[i] * k.SQ(i) - 2 * V[i] * V[i] * f.Y.B_ii(i) : V[i] * k.SP(i);
      };
      EXPECT_TRUE(testing::matches_differences(derivative, D, 1e-7)) << n << " buses, trial " << trial;
    }
  }
}

}  // namespace
}  // namespace windflow

namespace windflow {
namespace {

// One row's Q alone (the reactive limits' watch reads a few rows) is the
// full update's to the bit, with two buses at one angle too.
TEST(Injections, OneRowsReactivePowerIsTheUpdatesToTheBit) {
  std::mt19937 random(31);
  for (const Fixture& f : fixtures()) {
    for (int trial = 0; trial < 20; ++trial) {
      RandomState x = random_state(f.net.bus_count(), random);
      // Trials 0, 4, 8, 12 and 16 make the angle difference of the first two buses exactly zero, a
      // value random draws would hardly hit.
      if (trial % 4 == 0) x.theta[1] = x.theta[0];
      Injections kernel(f.Y);
      kernel.update(x.V, x.theta);
      for (int i = 0; i < f.net.bus_count(); ++i) EXPECT_EQ(reactive_injection(f.Y, i, x.V, x.theta), kernel.Q(i)) << "bus " << i;
    }
  }
}

}  // namespace
}  // namespace windflow
