#include "network/branch_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "network/admittance.h"
#include "support/branches.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::line;
using testing::RatioEnd;
using testing::series;
using testing::transformer;

// The branch of one record of windsystem.txt between buses 1 and 2, as the reader decodes it.
Branch branch_from_record(const std::string& record) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  return testing::network_as_written("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n1\n" + record + "\n0\n", farm)
      .branches.at(0);
}

// The state of two buses, indices 0 and 1.
struct TwoBuses {
  std::vector<double> V;
  std::vector<double> theta;
};

TwoBuses two_buses(double V1, double theta1, double V2, double theta2) { return {{V1, V2}, {theta1, theta2}}; }

BranchFlow flow(const Branch& br, const TwoBuses& state) { return branch_flow(br, state.V, state.theta); }

TEST(BranchFlow, LineAtEqualVoltagesCarriesOnlyItsCharging) {
  const BranchFlow f = flow(line(0, 1, 0.01, 0.1, 0.05), two_buses(1.03, 0.2, 1.03, 0.2));
  EXPECT_NEAR(f.Pij, 0.0, 1e-12);
  EXPECT_NEAR(f.Pji, 0.0, 1e-12);
  EXPECT_NEAR(f.Qij, -1.03 * 1.03 * 0.05, 1e-15);
  EXPECT_NEAR(f.Qji, -1.03 * 1.03 * 0.05, 1e-15);
}

TEST(BranchFlow, TransformerModels) {
  const TwoBuses buses = two_buses(1.02, 0.05, 0.97, -0.1);
  const BranchFlow unit_ratio = flow(transformer(0, 1, 0.01, 0.1, 1.0, RatioEnd::kTo), buses);
  const BranchFlow line_flow = flow(line(0, 1, 0.01, 0.1, 0.0), buses);
  EXPECT_DOUBLE_EQ(unit_ratio.Pij, line_flow.Pij);
  EXPECT_DOUBLE_EQ(unit_ratio.Qji, line_flow.Qji);
  const BranchFlow first = flow(branch_from_record("-1 2 0.01 0.1 1.05"), buses);
  // A record with both ends negative keeps the ratio at its first end.
  const BranchFlow both = flow(branch_from_record("-1 -2 0.01 0.1 1.05"), buses);
  EXPECT_EQ(both.Pij, first.Pij);
  EXPECT_EQ(both.Qji, first.Qji);
  // The ratio end sees its voltage divided by K: the same as a line from V1/K.
  const BranchFlow referred = flow(line(0, 1, 0.01, 0.1, 0.0), two_buses(1.02 / 1.05, 0.05, 0.97, -0.1));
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
  net.branches.push_back(transformer(0, 3, 0.01, 0.07, 1.04, RatioEnd::kFrom));  // in parallel with nothing
  net.branches.push_back(line(1, 0, 0.03, 0.09, 0.01));                          // parallel to the first branch
  const int n = net.bus_count();
  const Admittance Y = build_admittance(net);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> V_of(0.9, 1.1);
  std::uniform_real_distribution<double> theta_of(-0.3, 0.3);
  std::vector<double> V(n);
  std::vector<double> theta(n);
  for (int k = 0; k < n; ++k) {
    V[k] = V_of(random);
    theta[k] = theta_of(random);
  }
  std::vector<double> P(n, 0.0);
  std::vector<double> Q(n, 0.0);
  for (const Branch& br : net.branches) {
    const BranchFlow f = branch_flow(br, V, theta);
    P[br.from] += f.Pij;
    Q[br.from] += f.Qij;
    P[br.to] += f.Pji;
    Q[br.to] += f.Qji;
  }
  for (const Shunt& sh : net.shunts) {
    const ShuntPower shunt = shunt_power(sh, V);
    P[sh.bus] += shunt.P;
    Q[sh.bus] += shunt.Q;
  }
  for (int i = 0; i < n; ++i) {
    double Pi = 0.0;
    double Qi = 0.0;
    for (int j = 0; j < n; ++j) {
      const double t = theta[i] - theta[j];
      Pi += V[j] * (Y.G(i, j) * std::cos(t) + Y.B(i, j) * std::sin(t));
      Qi += V[j] * (Y.G(i, j) * std::sin(t) - Y.B(i, j) * std::cos(t));
    }
    EXPECT_NEAR(P[i], Pi * V[i], 1e-12) << i;
    EXPECT_NEAR(Q[i], Qi * V[i], 1e-12) << i;
  }
}

}  // namespace
}  // namespace windflow
