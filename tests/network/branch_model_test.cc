#include "network/branch_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "network/admittance.h"
#include "test_support.h"

namespace windflow {
namespace {

std::vector<Bus> two_buses(double V1, double theta1, double V2, double theta2) {
  std::vector<Bus> buses(3);
  buses[1].V = V1;
  buses[1].theta = theta1;
  buses[2].V = V2;
  buses[2].theta = theta2;
  return buses;
}

TEST(BranchFlow, LineAtEqualVoltagesCarriesOnlyItsCharging) {
  const BranchFlow f = branch_flow({1, 2, 0.01, 0.1, 0.05}, two_buses(1.03, 0.2, 1.03, 0.2));
  EXPECT_NEAR(f.Pij, 0.0, 1e-12);
  EXPECT_NEAR(f.Pji, 0.0, 1e-12);
  EXPECT_NEAR(f.Qij, -1.03 * 1.03 * 0.05, 1e-15);
  EXPECT_NEAR(f.Qji, -1.03 * 1.03 * 0.05, 1e-15);
}

TEST(BranchFlow, TransformerModels) {
  const std::vector<Bus> buses = two_buses(1.02, 0.05, 0.97, -0.1);
  const BranchFlow unit_ratio = branch_flow({1, -2, 0.01, 0.1, 1.0}, buses);
  const BranchFlow line = branch_flow({1, 2, 0.01, 0.1, 0.0}, buses);
  EXPECT_DOUBLE_EQ(unit_ratio.Pij, line.Pij);
  EXPECT_DOUBLE_EQ(unit_ratio.Qji, line.Qji);
  const BranchFlow first = branch_flow({-1, 2, 0.01, 0.1, 1.05}, buses);
  const BranchFlow both = branch_flow({-1, -2, 0.01, 0.1, 1.05}, buses);
  EXPECT_EQ(both.Pij, first.Pij);
  EXPECT_EQ(both.Qji, first.Qji);
  // The ratio end sees its voltage divided by K: the same as a line from V1/K.
  const BranchFlow referred = branch_flow({1, 2, 0.01, 0.1, 0.0}, two_buses(1.02 / 1.05, 0.05, 0.97, -0.1));
  EXPECT_NEAR(first.Pji, referred.Pji, 1e-12);
  EXPECT_NEAR(first.Qji, referred.Qji, 1e-12);
}

// The flows that leave a bus through its branches and shunts add up to the
// bus's injection from the admittance matrix: the flows and the matrix share
// one model of every kind of branch.
TEST(BranchFlow, FlowsOutOfEachBusSumToItsInjection) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  Network net = testing::network_from(testing::kFiveBusText, farm);
  net.branches.push_back({-1, -4, 0.01, 0.07, 1.04});  // both ends negative, in parallel with nothing
  net.branches.push_back({2, 1, 0.03, 0.09, 0.01});    // parallel to branch 1
  net.nbranch += 2;
  const int n = net.n;
  const Admittance y = build_admittance(net);
  const Matrix& G = y.G;
  const Matrix& B = y.B;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> V(0.9, 1.1);
  std::uniform_real_distribution<double> theta(-0.3, 0.3);
  for (int k = 1; k <= n; ++k) {
    net.buses[k].V = V(random);
    net.buses[k].theta = theta(random);
  }
  std::vector<double> P(n + 1, 0.0);
  std::vector<double> Q(n + 1, 0.0);
  for (int k = 1; k <= net.nbranch; ++k) {
    const BranchFlow f = branch_flow(net.branches[k], net.buses);
    const int i = std::abs(net.branches[k].i);
    const int j = std::abs(net.branches[k].j);
    P[i] += f.Pij;
    Q[i] += f.Qij;
    P[j] += f.Pji;
    Q[j] += f.Qji;
  }
  for (int k = 1; k <= net.nshunt; ++k) {
    const ShuntPower shunt = shunt_power(net.shunts[k], net.buses);
    P[net.shunts[k].bus] += shunt.P;
    Q[net.shunts[k].bus] += shunt.Q;
  }
  for (int i = 1; i <= n; ++i) {
    double Pi = 0.0;
    double Qi = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = net.buses[i].theta - net.buses[j].theta;
      Pi += net.buses[j].V * (G(i, j) * std::cos(t) + B(i, j) * std::sin(t));
      Qi += net.buses[j].V * (G(i, j) * std::sin(t) - B(i, j) * std::cos(t));
    }
    EXPECT_NEAR(P[i], Pi * net.buses[i].V, 1e-12) << i;
    EXPECT_NEAR(Q[i], Qi * net.buses[i].V, 1e-12) << i;
  }
}

}  // namespace
}  // namespace windflow
