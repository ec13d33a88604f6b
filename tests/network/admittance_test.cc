#include "network/admittance.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

#include "support/branches.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using Y = Admittance;

using testing::line;
using testing::RatioEnd;
using testing::series;
using testing::transformer;

Y build(int n, const std::vector<Branch>& branches, const std::vector<Shunt>& shunts = {}) {
  Network net;
  net.buses.resize(n);
  net.branches = branches;
  net.shunts = shunts;
  return build_admittance(net);
}

// Two buses joined by one branch record of windsystem.txt, as the reader decodes it.
Y build_from_record(const std::string& record) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  return build_admittance(
      testing::network_as_written("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n1\n" + record + "\n0\n", farm));
}

void expect_same(const Y& a, const Y& b, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      EXPECT_DOUBLE_EQ(a.G(i, j), b.G(i, j)) << i << "," << j;
      EXPECT_DOUBLE_EQ(a.B(i, j), b.B(i, j)) << i << "," << j;
    }
}

// R + jX = 0.03 + j0.04 gives y = 12 - j16.  Bus k is index k - 1.
TEST(Admittance, LineAddsSeriesAdmittanceAndHalfChargingAtEachEnd) {
  const Y y = build(3, {line(0, 2, 0.03, 0.04, 0.05)});
  EXPECT_DOUBLE_EQ(y.G(0, 0), 12.0);
  EXPECT_DOUBLE_EQ(y.B(0, 0), -16.0 + 0.05);
  EXPECT_DOUBLE_EQ(y.G(2, 2), 12.0);
  EXPECT_DOUBLE_EQ(y.B(2, 2), -16.0 + 0.05);
  EXPECT_DOUBLE_EQ(y.G(0, 2), -12.0);
  EXPECT_DOUBLE_EQ(y.B(2, 0), 16.0);
  for (int k = 0; k < 3; ++k) {  // bus 2 is touched by nothing
    EXPECT_EQ(y.G(1, k), 0.0);
    EXPECT_EQ(y.B(k, 1), 0.0);
  }
  expect_same(y, build(3, {line(2, 0, 0.03, 0.04, 0.05)}), 3);
}

TEST(Admittance, TransformerRatioSitsAtTheNegativeEnd) {
  const double K = 1.25;
  const Y y = build(2, {transformer(0, 1, 0.03, 0.04, K, RatioEnd::kFrom)});
  EXPECT_DOUBLE_EQ(y.G(0, 0), 12.0 / K / K);
  EXPECT_DOUBLE_EQ(y.B(0, 0), -16.0 / K / K);
  EXPECT_DOUBLE_EQ(y.G(1, 1), 12.0);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -16.0);
  EXPECT_DOUBLE_EQ(y.G(0, 1), -12.0 / K);
  EXPECT_DOUBLE_EQ(y.B(1, 0), 16.0 / K);
  const Y other_end = build(2, {transformer(0, 1, 0.03, 0.04, K, RatioEnd::kTo)});
  EXPECT_DOUBLE_EQ(other_end.G(0, 0), y.G(1, 1));
  EXPECT_DOUBLE_EQ(other_end.B(1, 1), y.B(0, 0));
  EXPECT_DOUBLE_EQ(other_end.B(0, 1), y.B(0, 1));
  // A record with both ends negative keeps the ratio at its first end.
  expect_same(build_from_record("-1 -2 0.03 0.04 1.25"), y, 2);
  // Ratio 1 is a line without charging.
  expect_same(build(2, {transformer(0, 1, 0.03, 0.04, 1.0, RatioEnd::kTo)}), build(2, {line(0, 1, 0.03, 0.04, 0.0)}),
              2);
}

TEST(Admittance, ReactanceOnlyLineAndShunts) {
  const Y y = build(2, {line(0, 1, 0.0, 0.1, 0.02)}, {{1, 0.5, -0.25}, {1, 0.1, 0.05}});
  EXPECT_EQ(y.G(0, 0), 0.0);
  EXPECT_EQ(y.G(0, 1), 0.0);
  EXPECT_DOUBLE_EQ(y.B(0, 0), -10.0 + 0.02);
  EXPECT_DOUBLE_EQ(y.G(1, 1), 0.5 + 0.1);  // shunts as they are, diagonal only
  EXPECT_DOUBLE_EQ(y.B(1, 1), -10.0 + 0.02 - 0.25 + 0.05);
  EXPECT_DOUBLE_EQ(y.B(0, 1), 10.0);
}

TEST(Admittance, DiagonalSumsEveryBranchAtTheBus) {
  const Y y = build(
      3, {line(0, 1, 0.03, 0.04, 0.0), transformer(1, 2, 0.0, 0.5, 2.0, RatioEnd::kFrom), line(2, 0, 0.0, 0.25, 0.1)});
  EXPECT_DOUBLE_EQ(y.G(1, 1), 12.0);
  EXPECT_DOUBLE_EQ(y.B(1, 1), -16.0 - 2.0 / 4.0);
  EXPECT_DOUBLE_EQ(y.B(2, 2), -2.0 - 4.0 + 0.1);
  EXPECT_DOUBLE_EQ(y.B(0, 0), -16.0 - 4.0 + 0.1);
}

TEST(Admittance, ParallelBranchesAddTheirCoupling) {
  // Two equal lines in parallel are one line of half the impedance and twice the charging.
  expect_same(build(2, {line(0, 1, 0.02, 0.08, 0.1), line(1, 0, 0.02, 0.08, 0.1)}),
              build(2, {line(0, 1, 0.01, 0.04, 0.2)}), 2);
  // A transformer beside a line: -y1 - y2/K off the diagonal.
  const Y y = build(2, {line(0, 1, 0.03, 0.04, 0.0), transformer(0, 1, 0.0, 0.5, 2.0, RatioEnd::kTo)});
  EXPECT_DOUBLE_EQ(y.B(0, 1), 16.0 + 2.0 / 2.0);
  EXPECT_DOUBLE_EQ(y.G(1, 0), -12.0);
}

// Each row holds the bus itself and exactly the buses its branches reach, in
// increasing order, once however many branches run in parallel; every entry
// read by its index is the entry of its pair.  A bus without branches keeps
// its diagonal alone.
TEST(Admittance, RowsHoldTheBusAndTheBusesItsBranchesReach) {
  const Y y = build(5,
                    {line(3, 0, 0.03, 0.04, 0.05), line(0, 3, 0.01, 0.1, 0.0),
                     transformer(1, 3, 0.0, 0.5, 1.1, RatioEnd::kTo), line(4, 3, 0.02, 0.2, 0.01)},
                    {{2, 0.1, 0.2}});
  const std::vector<std::vector<int>> columns = {{0, 3}, {1, 3}, {2}, {0, 1, 3, 4}, {3, 4}};
  ASSERT_EQ(y.n(), 5);
  int entries = 0;
  for (int i = 0; i < 5; ++i) {
    std::vector<int> row;
    for (int k = y.row_begin(i); k < y.row_end(i); ++k) {
      row.push_back(y.column(k));
      EXPECT_EQ(y.find(i, y.column(k)), k);
      EXPECT_EQ(y.G(k), y.G(i, y.column(k)));
      EXPECT_EQ(y.B(k), y.B(i, y.column(k)));
    }
    EXPECT_EQ(row, columns[i]) << "row " << i;
    EXPECT_EQ(y.column(y.diagonal(i)), i);
    EXPECT_EQ(y.G_ii(i), y.G(i, i));
    EXPECT_EQ(y.B_ii(i), y.B(i, i));
    entries += static_cast<int>(row.size());
  }
  EXPECT_EQ(y.nonzeros(), entries);
  EXPECT_EQ(y.find(0, 1), -1);
  EXPECT_EQ(y.find(2, 3), -1);
  EXPECT_EQ(y.G(2, 2), 0.1);
  EXPECT_EQ(y.B(2, 2), 0.2);
}

// A capacitor a study adds changes its bus's diagonal alone.
TEST(Admittance, AnAddedShuntChangesItsDiagonalAlone) {
  const Y before = build(3, {line(0, 1, 0.03, 0.04, 0.05), line(1, 2, 0.01, 0.1, 0.0)});
  Y after = before;
  after.add_shunt(1, 0.02, 0.3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(after.G(i, j), before.G(i, j) + (i == 1 && j == 1 ? 0.02 : 0.0)) << i << "," << j;
      EXPECT_EQ(after.B(i, j), before.B(i, j) + (i == 1 && j == 1 ? 0.3 : 0.0)) << i << "," << j;
    }
  EXPECT_EQ(after.nonzeros(), before.nonzeros());
}

}  // namespace
}  // namespace windflow
