#include "network/admittance.h"

#include <gtest/gtest.h>

namespace windflow {
namespace {

using Y = Admittance;

Y build(int n, const std::vector<Branch>& branch_list, const std::vector<Shunt>& shunt_list = {}) {
  Network net;
  net.n = n;
  net.buses.resize(n + 1);
  net.branches.assign(1, Branch{});
  net.branches.insert(net.branches.end(), branch_list.begin(), branch_list.end());
  net.nbranch = static_cast<int>(branch_list.size());
  net.shunts.assign(1, Shunt{});
  net.shunts.insert(net.shunts.end(), shunt_list.begin(), shunt_list.end());
  net.nshunt = static_cast<int>(shunt_list.size());
  return build_admittance(net);
}

void expect_same(const Y& a, const Y& b, int n) {
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      EXPECT_DOUBLE_EQ(a.G(i, j), b.G(i, j)) << i << "," << j;
      EXPECT_DOUBLE_EQ(a.B(i, j), b.B(i, j)) << i << "," << j;
    }
}

// R + jX = 0.03 + j0.04 gives y = 12 - j16.
TEST(Admittance, LineAddsSeriesAdmittanceAndHalfChargingAtEachEnd) {
  const Y y = build(3, {{1, 3, 0.03, 0.04, 0.05}});
  EXPECT_DOUBLE_EQ(y.G(1, 1), 12.0);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -16.0 + 0.05);
  EXPECT_DOUBLE_EQ(y.G(3, 3), 12.0);
  EXPECT_DOUBLE_EQ(y.B(3, 3), -16.0 + 0.05);
  EXPECT_DOUBLE_EQ(y.G(1, 3), -12.0);
  EXPECT_DOUBLE_EQ(y.B(3, 1), 16.0);
  for (int k = 0; k <= 3; ++k) {  // bus 2 is touched by nothing
    EXPECT_EQ(y.G(2, k), 0.0);
    EXPECT_EQ(y.B(k, 2), 0.0);
  }
  expect_same(y, build(3, {{3, 1, 0.03, 0.04, 0.05}}), 3);
}

TEST(Admittance, TransformerRatioSitsAtTheNegativeEnd) {
  const double K = 1.25;
  const Y y = build(2, {{-1, 2, 0.03, 0.04, K}});
  EXPECT_DOUBLE_EQ(y.G(1, 1), 12.0 / K / K);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -16.0 / K / K);
  EXPECT_DOUBLE_EQ(y.G(2, 2), 12.0);
  EXPECT_DOUBLE_EQ(y.B(2, 2), -16.0);
  EXPECT_DOUBLE_EQ(y.G(1, 2), -12.0 / K);
  EXPECT_DOUBLE_EQ(y.B(2, 1), 16.0 / K);
  const Y other_end = build(2, {{1, -2, 0.03, 0.04, K}});
  EXPECT_DOUBLE_EQ(other_end.G(1, 1), y.G(2, 2));
  EXPECT_DOUBLE_EQ(other_end.B(2, 2), y.B(1, 1));
  EXPECT_DOUBLE_EQ(other_end.B(1, 2), y.B(1, 2));
  // Both ends negative: the ratio stays at the first end.
  expect_same(build(2, {{-1, -2, 0.03, 0.04, K}}), y, 2);
  // Ratio 1 is a line without charging.
  expect_same(build(2, {{1, -2, 0.03, 0.04, 1.0}}), build(2, {{1, 2, 0.03, 0.04, 0.0}}), 2);
}

TEST(Admittance, ReactanceOnlyLineAndShunts) {
  const Y y = build(2, {{1, 2, 0.0, 0.1, 0.02}}, {{2, 0.5, -0.25}, {2, 0.1, 0.05}});
  EXPECT_EQ(y.G(1, 1), 0.0);
  EXPECT_EQ(y.G(1, 2), 0.0);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -10.0 + 0.02);
  EXPECT_DOUBLE_EQ(y.G(2, 2), 0.5 + 0.1);  // shunts as they are, diagonal only
  EXPECT_DOUBLE_EQ(y.B(2, 2), -10.0 + 0.02 - 0.25 + 0.05);
  EXPECT_DOUBLE_EQ(y.B(1, 2), 10.0);
}

TEST(Admittance, DiagonalSumsEveryBranchAtTheBus) {
  const Y y = build(3, {{1, 2, 0.03, 0.04, 0.0}, {-2, 3, 0.0, 0.5, 2.0}, {3, 1, 0.0, 0.25, 0.1}});
  EXPECT_DOUBLE_EQ(y.G(2, 2), 12.0);
  EXPECT_DOUBLE_EQ(y.B(2, 2), -16.0 - 2.0 / 4.0);
  EXPECT_DOUBLE_EQ(y.B(3, 3), -2.0 - 4.0 + 0.1);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -16.0 - 4.0 + 0.1);
}

TEST(Admittance, ParallelBranchesAddTheirCoupling) {
  // Two equal lines in parallel are one line of half the impedance and twice the charging.
  expect_same(build(2, {{1, 2, 0.02, 0.08, 0.1}, {2, 1, 0.02, 0.08, 0.1}}), build(2, {{1, 2, 0.01, 0.04, 0.2}}), 2);
  // A transformer beside a line: -y1 - y2/K off the diagonal.
  const Y y = build(2, {{1, 2, 0.03, 0.04, 0.0}, {1, -2, 0.0, 0.5, 2.0}});
  EXPECT_DOUBLE_EQ(y.B(1, 2), 16.0 + 2.0 / 2.0);
  EXPECT_DOUBLE_EQ(y.G(2, 1), -12.0);
}

}  // namespace
}  // namespace windflow
