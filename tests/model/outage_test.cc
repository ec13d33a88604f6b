// A network after an outage: the buses an opened branch cuts off dropped
// with their branches, shunts and load, the rest renumbered in order, and a
// remote control cut in two left holding nothing it cannot see.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/outage.h"
#include "network/admittance.h"

namespace windflow {
namespace {

// A chain 1 - 2 - 3 - 4 - 5 from the slack at bus 1, and a branch 2 - 4
// beside it; PV buses 4 and 5 hold bus 3's voltage, a shunt at bus 5.
Network chain() {
  Network net;
  for (int k = 0; k < 5; ++k) {
    Bus bus;
    bus.number = k + 1;
    bus.Pl = 0.1 * (k + 1);
    net.buses.push_back(bus);
  }
  net.buses[0].type = BusType::kSlack;
  for (int k : {2, 3, 4}) net.buses[k].type = BusType::kPV;
  for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 3}}) {
    Branch br;
    br.from = from;
    br.to = to;
    br.b = -10;
    net.branches.push_back(br);
  }
  net.shunts.push_back({4, 0.0, 0.2});
  net.remote_controls.push_back({2, {3, 4}, {0.25, 0.75}});
  return net;
}

TEST(Outage, TheBusesCutOffGoWithWhatIsTheirs) {
  const Network net = chain();
  // 4 - 5 out: bus 5, a source with the shunt, cut off; bus 4 holds bus 3 alone.
  OutageNetwork out = without_branch(net, 3);
  EXPECT_EQ(out.index, (std::vector<int>{0, 1, 2, 3, -1}));
  EXPECT_EQ(out.dropped, (std::vector<int>{4}));
  EXPECT_DOUBLE_EQ(out.P_lost, 0.5);
  EXPECT_EQ(out.branch_of, (std::vector<int>{0, 1, 2, 4}));
  EXPECT_TRUE(out.net.shunts.empty());
  ASSERT_EQ(out.net.remote_controls.size(), 1u);
  EXPECT_EQ(out.net.remote_controls[0].sources, (std::vector<int>{3}));
  EXPECT_EQ(out.net.remote_controls[0].shares, (std::vector<double>{1.0}));
  EXPECT_EQ(out.controls_lost, 0);

  // 2 - 3 out: still joined through 2 - 4; the shares as they were; the
  // branch kept open.
  out = without_branch(net, 1);
  EXPECT_TRUE(out.dropped.empty());
  EXPECT_EQ(out.net.remote_controls[0].shares, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(out.branch_of, (std::vector<int>{0, 1, 2, 3, 4}));

  // Buses 3 to 5 cut off from the start (2 - 3 and 2 - 4 both out: the
  // chain made of 1 - 2 alone): nothing is left of the control.
  Network two = net;
  two.branches.erase(two.branches.begin() + 4);
  out = without_branch(two, 1);
  EXPECT_EQ(out.net.bus_count(), 2);
  EXPECT_TRUE(out.net.remote_controls.empty());
  EXPECT_EQ(out.controls_lost, 1);
}

// An open branch leaves the admittance matrix of the network without it,
// every entry bit for bit, its own entries 0 (a transformer's with charging,
// so that its ratio and shunts would show).
TEST(Outage, AnOpenBranchAddsNothingToTheAdmittanceMatrix) {
  Network net = chain();
  for (Branch& br : net.branches) {
    br.g = 1.5;
    br.half_charging = 0.02;
  }
  net.branches[4].kind = BranchKind::kTransformer;
  net.branches[4].K = 0.95;
  net.branches[4].shift = 0.1;
  const Network opened = without_branch(net, 4).net;
  Network erased = net;
  erased.branches.erase(erased.branches.begin() + 4);
  const Admittance with = build_admittance(opened), without = build_admittance(erased);
  for (int i = 0; i < net.bus_count(); ++i)
    for (int j = 0; j < net.bus_count(); ++j) {
      EXPECT_EQ(std::signbit(with.G(i, j)), std::signbit(without.G(i, j))) << i << "," << j;
      EXPECT_EQ(with.G(i, j), without.G(i, j)) << i << "," << j;
      EXPECT_EQ(with.B(i, j), without.B(i, j)) << i << "," << j;
    }
  EXPECT_GE(with.find(1, 3), 0);
  EXPECT_EQ(without.find(1, 3), -1);
}

TEST(Outage, AControlCutInTwoLeavesItsBusesPQ) {
  Network net = chain();
  // The held bus 3 cut off from its sources: 1 - 2 - 4 - 5 left joined
  // without 2 - 3 and 3 - 4, the sources giving their reactive power as PQ.
  std::vector<bool> keep{true, true, false, true, true};
  OutageNetwork out = with_buses(net, keep);
  EXPECT_TRUE(out.net.remote_controls.empty());
  EXPECT_EQ(out.controls_lost, 1);
  EXPECT_EQ(out.net.buses[2].type, BusType::kPQ);
  EXPECT_EQ(out.net.buses[3].type, BusType::kPQ);
  EXPECT_EQ(out.net.shunts[0].bus, 3);

  // Every source cut off: the held bus no longer held.
  keep = {true, true, true, false, false};
  out = with_buses(net, keep);
  EXPECT_TRUE(out.net.remote_controls.empty());
  EXPECT_EQ(out.net.buses[2].type, BusType::kPQ);
}

TEST(Outage, AGeneratorOutageLeavesTheBusWhatTheOthersGive) {
  Network net = chain();
  net.buses[4].Pg = 0.7;
  net.buses[4].Qmin = -0.3;
  net.buses[4].Qmax = 0.4;
  OutageNetwork out = with_generation(net, 4, {0.3, 0.0, -0.1, 0.2, true});
  EXPECT_EQ(out.net.buses[4].type, BusType::kPV);
  EXPECT_EQ(out.net.buses[4].Pg, 0.3);
  EXPECT_EQ(out.net.buses[4].Qmax, 0.2);
  out = with_generation(net, 4, {});
  EXPECT_EQ(out.net.buses[4].type, BusType::kPQ);
  EXPECT_EQ(out.net.buses[4].Pg, 0.0);
  EXPECT_EQ(out.net.buses[4].Qmax, HUGE_VAL);
}

}  // namespace
}  // namespace windflow
