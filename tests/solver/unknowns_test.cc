// Where each unknown of the exact methods sits: in windflow's bus order the
// joint iteration's layout, in any other order the angles of every bus but
// the slack bus and the voltages of the PQ buses, each in bus order.
#include "solver/unknowns.h"

#include <gtest/gtest.h>

#include "iteration/unknown_layout.h"
#include "support/test_support.h"

namespace windflow {
namespace {

TEST(Unknowns, WindflowsBusOrderGivesTheJointIterationsLayout) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  farm.bus = testing::kFiveBusWindBus;
  const Network net = testing::network_from(testing::kFiveBusText, farm);
  const Unknowns at(net, 1);
  const UnknownLayout layout{net.bus_count(), net.count(BusType::kPQ)};
  for (int i = 0; i < layout.n - 1; ++i) EXPECT_EQ(at.angle(i), layout.angle(i)) << i;
  for (int i = 0; i < layout.m; ++i) EXPECT_EQ(at.voltage(i), layout.voltage(i)) << i;
  EXPECT_EQ(at.slip(0), layout.slip());
  EXPECT_EQ(at.order(), layout.order());
  EXPECT_EQ(at.slack(), 4);
  EXPECT_EQ(at.angle(4), -1);
  EXPECT_EQ(at.voltage(2), -1);  // a PV bus
}

// A case's order: PV, slack, PQ, PV, PQ; two farms.
TEST(Unknowns, AnyBusOrderSkipsTheSlackBusAndThePVVoltages) {
  Network net;
  const BusType types[] = {BusType::kPV, BusType::kSlack, BusType::kPQ, BusType::kPV, BusType::kPQ};
  for (BusType type : types) {
    Bus bus;
    bus.type = type;
    net.buses.push_back(bus);
  }
  const Unknowns at(net, 2);
  const int angle[] = {0, -1, 1, 2, 3};
  const int voltage[] = {-1, -1, 4, -1, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(at.angle(i), angle[i]) << i;
    EXPECT_EQ(at.voltage(i), voltage[i]) << i;
  }
  EXPECT_EQ(at.slack(), 1);
  EXPECT_EQ(at.network_order(), 6);
  EXPECT_EQ(at.slip(0), 6);
  EXPECT_EQ(at.slip(1), 7);
  EXPECT_EQ(at.order(), 8);
}

}  // namespace
}  // namespace windflow
