// The flow equations of the exact methods: their rows against the nodal
// equations in complex form with each farm as the circuit it is, and their
// sparse Jacobian (and the bordered one of the continuation) against central
// differences of the rows, with one farm, two farms at one bus and two farms
// at two buses, a farm at a PV bus, a farm held at its power, and lambda as
// a farm's number of turbines.
#include "solver/flow_equations.h"

#include "solver/branch_trace.h"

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

using Complex = std::complex<double>;

// The five-bus network of the tests: PQ buses 1 and 2 (loads of 30 + j10 and
// 20 + j5 MW), PV buses 3 and 4, the slack bus 5.
Network five_buses() {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  return testing::network_from(testing::kFiveBusText, farm);
}

// The example farm, and a second one of other machines and size.
WindFarm first_farm() { return testing::farm_from(testing::kFarmText); }
WindFarm second_farm() {
  WindFarm farm = with_machines(first_farm(), 45);
  farm.R2 *= 1.3;
  farm.Xm *= 0.8;
  return farm;
}

struct FarmCase {
  const char* name;
  std::vector<PlacedFarm> farms;  // buses by index
  Scaling scaling = Scaling::kFarmPower;
};

std::vector<FarmCase> farm_cases() {
  PlacedFarm unscaled{second_farm(), 0, 0.2};
  unscaled.unscaled = true;
  return {
      {"one farm at bus 2", {{first_farm(), 1, 0.15}}},
      {"two farms at bus 2", {{first_farm(), 1, 0.15}, {second_farm(), 1, 0.2}}},
      {"farms at buses 1 and 2", {{second_farm(), 0, 0.2}, {first_farm(), 1, 0.15}}},
      {"a farm at PV bus 3 beside one at bus 2", {{first_farm(), 1, 0.15}, {second_farm(), 2, 0.2}}},
      {"the farm at bus 1 held at its power", {{first_farm(), 1, 0.15}, unscaled}},
      {"lambda the turbines of the farm at bus 2", {{first_farm(), 1, 0.15}, {second_farm(), 0, 0.2}},
       Scaling::kFarmSize},
  };
}

// The power a machine delivers into its bus, from its circuit: jXm in
// parallel with R2/s + j(X1 + X2), S = -V conj(Y_machine V).
Complex machine_power(const WindFarm& m, double V, double s) {
  const Complex j(0, 1);
  Complex Y = 1.0 / (j * m.Xm);
  if (s != 0.0) Y += 1.0 / (m.R2 / s + j * (m.X1 + m.X2));
  return -V * V * std::conj(Y);
}

// S_i = V_i conj(sum_k Y_ik V_k).
Complex nodal_power(const Admittance& Y, const FlowState& x, int i) {
  Complex current = 0.0;
  for (int k = 0; k < Y.n(); ++k) current += Complex(Y.G(i, k), Y.B(i, k)) * std::polar(x.V[k], x.theta[k]);
  return std::polar(x.V[i], x.theta[i]) * std::conj(current);
}

FlowState random_state(const Network& net, int farms, std::mt19937& random) {
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  std::uniform_real_distribution<double> slip(-0.03, -0.001);
  FlowState x;
  for (const Bus& bus : net.buses) {
    x.V.push_back(bus.type == BusType::kPQ ? V(random) : bus.V);
    x.theta.push_back(bus.type == BusType::kSlack ? 0.0 : theta(random));
  }
  for (int f = 0; f < farms; ++f) x.slip.push_back(slip(random));
  return x;
}

// The unknowns as one vector, laid out as the equations lay them out, and back.
std::vector<double> unknowns_of(const FlowEquations& eq, const FlowState& x) {
  const Unknowns& at = eq.unknowns();
  std::vector<double> z(eq.order());
  for (int i = 0; i < eq.network().bus_count(); ++i) {
    if (at.angle(i) >= 0) z[at.angle(i)] = x.theta[i];
    if (at.voltage(i) >= 0) z[at.voltage(i)] = x.V[i];
  }
  for (int f = 0; f < at.farms(); ++f) z[at.slip(f)] = x.slip[f];
  for (std::size_t c = 0; c < eq.network().remote_controls.size(); ++c)
    if (at.held_reactive(static_cast<int>(c)) >= 0) z[at.held_reactive(static_cast<int>(c))] = x.held_Q[c];
  return z;
}

FlowState state_of(const FlowEquations& eq, FlowState x, const std::vector<double>& z) {
  const Unknowns& at = eq.unknowns();
  for (int i = 0; i < eq.network().bus_count(); ++i) {
    if (at.angle(i) >= 0) x.theta[i] = z[at.angle(i)];
    if (at.voltage(i) >= 0) x.V[i] = z[at.voltage(i)];
  }
  for (int f = 0; f < at.farms(); ++f) x.slip[f] = z[at.slip(f)];
  for (std::size_t c = 0; c < eq.network().remote_controls.size(); ++c)
    if (at.held_reactive(static_cast<int>(c)) >= 0) x.held_Q[c] = z[at.held_reactive(static_cast<int>(c))];
  return x;
}

// An entry of a sparse matrix, 0 outside its pattern: a nonzero difference
// there misses, so the pattern is checked with the values.
double entry(const SparseMatrix& M, int i, int j) {
  const int k = M.slot(i, j);
  return k < 0 ? 0.0 : M.values()[k];
}

// What farm k delivers into its bus and asks of its own balance at lambda.
// Scaled by its size, the first farm is lambda machines of one turbine, each
// delivering 1/N of what the farm of N delivers and taking 1/N of its power;
// every other farm is then at its full power.
struct FarmBalance {
  Complex delivered;
  double row;
};

FarmBalance farm_balance(const FarmCase& c, std::size_t k, const FlowState& x, double lambda) {
  const PlacedFarm& f = c.farms[k];
  const Complex S = machine_power(f.farm, x.V[f.bus], x.slip[k]);
  if (k == 0 && c.scaling == Scaling::kFarmSize) {
    const double N = f.farm.N;
    return {lambda * S / N, S.real() / N - f.Pm / N};
  }
  // The others at their full power where lambda is a farm's size.
  const bool scaled = c.scaling == Scaling::kFarmPower && !f.unscaled;
  return {S, S.real() - (scaled ? lambda : 1.0) * f.Pm};
}

// Each row against the nodal balance: P_i + jQ_i of the network equals the
// bus's own injection (generation minus load, where the network keeps it)
// plus what its farms' machines deliver; each farm's row is its own balance.
void expect_rows_are_the_nodal_balance(const Network& net, const FarmCase& c, bool farm_replaces_bus_injection) {
  Network copy = net;
  copy.farm_replaces_bus_injection = farm_replaces_bus_injection;
  const Admittance Y = build_admittance(copy);
  FlowEquations eq(copy, Y, c.farms, c.scaling);
  const Unknowns& at = eq.unknowns();
  std::mt19937 random(17);
  const FlowState x = random_state(copy, static_cast<int>(c.farms.size()), random);
  const double lambda = c.scaling == Scaling::kFarmSize ? 23.0 : 0.7;
  std::vector<double> F(eq.order());
  eq.residual(x, lambda, F);
  for (int i = 0; i < copy.bus_count(); ++i) {
    const Bus& bus = copy.buses[i];
    Complex injected(bus.Pg - bus.Pl, bus.Qg - bus.Ql);
    bool farm_bus = false;
    for (const PlacedFarm& f : c.farms)
      if (f.bus == i) farm_bus = true;
    if (farm_bus && farm_replaces_bus_injection) injected = 0.0;
    for (std::size_t k = 0; k < c.farms.size(); ++k)
      if (c.farms[k].bus == i) injected += farm_balance(c, k, x, lambda).delivered;
    const Complex mismatch = nodal_power(Y, x, i) - injected;
    if (at.angle(i) >= 0) {
      EXPECT_NEAR(F[at.angle(i)], mismatch.real(), 1e-12) << "bus " << i + 1;
    }
    if (at.voltage(i) >= 0) {
      EXPECT_NEAR(F[at.voltage(i)], mismatch.imag(), 1e-12) << "bus " << i + 1;
    }
  }
  for (std::size_t k = 0; k < c.farms.size(); ++k)
    EXPECT_NEAR(F[at.slip(static_cast<int>(k))], farm_balance(c, k, x, lambda).row, 1e-12) << "farm " << k;
}

TEST(FlowEquations, RowsAreTheNodalBalanceWithEachFarmAsItsCircuit) {
  const Network net = five_buses();
  ASSERT_TRUE(net.farm_replaces_bus_injection);  // windflow's own format
  for (const FarmCase& c : farm_cases()) {
    SCOPED_TRACE(c.name);
    // windflow's format: a farm's bus injects its machines' powers alone.
    expect_rows_are_the_nodal_balance(net, c, true);
    // A case: every load stays, the farms' powers come on top.
    expect_rows_are_the_nodal_balance(net, c, false);
  }
}

// Every entry of the Jacobian by the angles, the voltages as they are and the
// slips against central differences of the rows, and of the network's block
// at fixed slips; the bordered matrix of the continuation adds the rows'
// differences by lambda as its last column and the given row as its last row.
TEST(FlowEquations, JacobianAndBorderedJacobianMatchCentralDifferences) {
  const Network net = five_buses();
  const Admittance Y = build_admittance(net);
  std::mt19937 random(3);
  for (const FarmCase& c : farm_cases()) {
    SCOPED_TRACE(c.name);
    FlowEquations eq(net, Y, c.farms, c.scaling);
    const int N = eq.order();
    ASSERT_EQ(N, (net.bus_count() - 1) + net.count(BusType::kPQ) + static_cast<int>(c.farms.size()));
    SparseMatrix J = eq.jacobian_pattern();
    BorderedSystem bordered(eq, [](int order) { return make_dense_solver(order); });
    const SparseMatrix& M = bordered.matrix();
    ASSERT_EQ(J.order(), N);
    ASSERT_EQ(M.order(), N + 1);
    for (int trial = 0; trial < 3; ++trial) {
      const FlowState x = random_state(net, static_cast<int>(c.farms.size()), random);
      const double lambda = (c.scaling == Scaling::kFarmSize ? 30.0 : 1.0) * (0.4 + 0.3 * trial);
      // Rows by (unknowns, lambda).
      std::vector<double> z = unknowns_of(eq, x);
      z.push_back(lambda);
      const testing::Differences D = testing::central_differences(
          [&](const std::vector<double>& at_z) {
            std::vector<double> F(N);
            eq.residual(state_of(eq, x, at_z), at_z[N], F);
            return F;
          },
          z);
      testing::Differences D_network = D;  // without the lambda column
      for (auto& row : D_network) row.pop_back();

      eq.jacobian(x, lambda, J);
      EXPECT_TRUE(testing::matches_differences([&](int i, int j) { return entry(J, i, j); }, D_network, 1e-6))
          << "trial " << trial;

      // The network's block alone: the rows and columns of the angles and
      // voltages, each machine held at its slip.
      const int network = eq.unknowns().network_order();
      testing::Differences D_fixed_slips(D.begin(), D.begin() + network);
      for (auto& row : D_fixed_slips) row.resize(network);
      SparseMatrix Jn = eq.network_pattern();
      ASSERT_EQ(Jn.order(), network);
      eq.network_jacobian(x, lambda, Jn);
      EXPECT_TRUE(testing::matches_differences([&](int i, int j) { return entry(Jn, i, j); }, D_fixed_slips, 1e-6))
          << "trial " << trial;

      std::vector<double> border(N + 1);
      for (int k = 0; k <= N; ++k) border[k] = 0.5 + k;
      bordered.fill(eq, x, lambda, border);
      EXPECT_TRUE(testing::matches_differences([&](int i, int j) { return entry(M, i, j); }, D, 1e-6))
          << "trial " << trial;
      for (int k = 0; k <= N; ++k) EXPECT_EQ(entry(M, N, k), border[k]) << k;
      const std::vector<double> column = eq.lambda_column(x);
      for (int k = 0; k < N; ++k) EXPECT_EQ(entry(M, k, N), column[k]) << k;
    }
  }
}

// Remote controls on the five buses: PV buses 3 and 4 holding PQ bus 1
// (typed PV, at 1.02) with shares 0.6 and 0.4; bus 3 holding itself with bus
// 4's help; bus 4 at its limit (PQ), leaving bus 3 to hold bus 1 alone; and
// both at their limits, bus 1's voltage free again.  The rows are the nodal
// balance with each source giving its share of the control's reactive power,
// the held bus's voltage fixed; the Jacobian matches central differences.
TEST(FlowEquations, RemoteControlsHoldTheirBusByTheirSourcesShares) {
  struct Control {
    const char* name;
    int bus;
    std::vector<int> sources;
    std::vector<double> shares;
    std::vector<int> at_limit;  // sources made PQ
    int held_unknowns;          // reactive powers in service
  };
  const Control controls[] = {
      {"buses 3 and 4 hold bus 1", 0, {2, 3}, {60, 40}, {}, 1},
      {"bus 3 holds itself with bus 4", 2, {2, 3}, {50, 150}, {}, 1},
      {"bus 4 at its limit", 0, {2, 3}, {60, 40}, {3}, 1},
      {"both at their limits", 0, {2, 3}, {60, 40}, {2, 3}, 0},
  };
  std::mt19937 random(5);
  for (const Control& rc : controls) {
    SCOPED_TRACE(rc.name);
    Network net = five_buses();
    net.farm_replaces_bus_injection = false;
    if (rc.bus == 0) {
      net.buses[0].type = BusType::kPV;
      net.buses[0].V = 1.02;
    }
    for (int i : rc.at_limit) net.buses[i].type = BusType::kPQ;
    net.remote_controls.push_back({rc.bus, rc.sources, rc.shares});
    const Admittance Y = build_admittance(net);
    const std::vector<PlacedFarm> farms = {{first_farm(), 1, 0.15}};
    FlowEquations eq(net, Y, farms);
    const Unknowns& at = eq.unknowns();
    // Four angles; the voltages of bus 2 and of every bus but the one held;
    // the control's reactive power where it holds; the slip.
    ASSERT_EQ(eq.order(), 4 + (rc.held_unknowns == 1 ? 3 : 4) + rc.held_unknowns + 1);
    EXPECT_EQ(at.voltage(rc.bus) < 0, rc.held_unknowns == 1);
    FlowState x = random_state(net, 1, random);
    for (int i : {0, 2, 3})
      if (at.voltage(i) >= 0) x.V[i] = 0.95 + 0.05 * i;
    x.held_Q = {0.37};
    const int N = eq.order();
    std::vector<double> F(N);
    eq.residual(x, 1.0, F);
    // The shares in service, renormalised.
    double total = 0.0;
    for (std::size_t s = 0; s < rc.sources.size(); ++s)
      if (net.buses[rc.sources[s]].type == BusType::kPV) total += rc.shares[s];
    for (int i = 0; i < net.bus_count(); ++i) {
      const Bus& bus = net.buses[i];
      Complex injected(bus.Pg - bus.Pl, bus.Qg - bus.Ql);
      for (std::size_t s = 0; s < rc.sources.size(); ++s)
        if (rc.sources[s] == i && bus.type == BusType::kPV && rc.held_unknowns == 1)
          injected = Complex(bus.Pg - bus.Pl, -bus.Ql + rc.shares[s] / total * 0.37);
      if (i == 1) injected += machine_power(first_farm(), x.V[1], x.slip[0]);
      const Complex mismatch = nodal_power(Y, x, i) - injected;
      if (at.angle(i) >= 0) {
        EXPECT_NEAR(F[at.angle(i)], mismatch.real(), 1e-12) << "bus " << i + 1;
      }
      if (at.reactive_row(i) >= 0) {
        EXPECT_NEAR(F[at.reactive_row(i)], mismatch.imag(), 1e-12) << "bus " << i + 1;
      }
    }
    std::vector<double> z = unknowns_of(eq, x);
    const testing::Differences D = testing::central_differences(
        [&](const std::vector<double>& at_z) {
          std::vector<double> rows(N);
          eq.residual(state_of(eq, x, at_z), 1.0, rows);
          return rows;
        },
        z);
    SparseMatrix J = eq.jacobian_pattern();
    eq.jacobian(x, 1.0, J);
    EXPECT_TRUE(testing::matches_differences([&](int i, int j) { return entry(J, i, j); }, D, 1e-6));
    // apply() moves the control's reactive power with the rest.
    std::vector<double> dx(N, 0.0);
    if (rc.held_unknowns == 1) dx[at.held_reactive(0)] = 0.1;
    eq.apply(x, dx, 2.0);
    EXPECT_NEAR(x.held_Q[0], rc.held_unknowns == 1 ? 0.57 : 0.37, 1e-15);
  }
}

}  // namespace
}  // namespace windflow
