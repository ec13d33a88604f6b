#include "input/network_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "input/token_reader.h"
#include "test_support.h"

namespace windflow {
namespace {

using testing::farm_from;
using testing::kFarmText;
using testing::network_from;

// Two PQ buses, one PV bus and the slack bus; the farm sits at bus 1.
std::string four_buses(const std::string& V2 = "0", const std::string& bus_numbers = "1 2 3 4") {
  std::istringstream numbers(bus_numbers);
  std::string b[4];
  for (std::string& k : b) numbers >> k;
  return "4\n" + b[0] + " 0 50 20 0 0 0.1 0.98\n" + b[1] + " 0 10 5 7 3 0 " + V2 + "\n" + b[2] +
         " 2 0 0 80 0 0 1.02\n" + b[3] + " 3 0 0 0 0 0 1.05\n"
         "3\n1 2 0.01 0.1 0.2\n-2 3 0 0.05 1.05\n3 -4 0.002 0.04 0.97\n"
         "3\n1 0.01 0.3\n2 0.02 0.4\n1 0 0.5\n";
}

TEST(NetworkFile, ConvertsToPerUnitAndCountsTheBusTypes) {
  WindFarm farm = farm_from(kFarmText);
  const Network net = network_from(four_buses(), farm);
  EXPECT_EQ(net.n, 4);
  EXPECT_EQ(net.m, 2);
  EXPECT_EQ(net.npv, 1);
  EXPECT_EQ(net.slack, 4);
  EXPECT_EQ(net.buses[1].Pl, 0.5);
  EXPECT_EQ(net.buses[1].Ql, 0.2);
  EXPECT_EQ(net.buses[2].Pg, 0.07);
  EXPECT_EQ(net.buses[2].Qg, 0.03);
  EXPECT_EQ(net.buses[1].theta, 0.1);  // radians, as read
  EXPECT_EQ(net.buses[1].V, 0.98);
  EXPECT_EQ(net.buses[3].type, kPV);
  ASSERT_EQ(net.nbranch, 3);
  EXPECT_EQ(net.branches.size(), 4u);
  EXPECT_EQ(net.branches[1].BK, 0.1);   // a line keeps half its charging
  EXPECT_EQ(net.branches[2].BK, 1.05);  // a transformer keeps its ratio
  EXPECT_EQ(net.branches[3].BK, 0.97);
  EXPECT_EQ(net.branches[2].i, -2);     // the sign marks the ratio end
  EXPECT_EQ(net.branches[3].j, -4);
}

TEST(NetworkFile, ScalesTheSusceptanceOfEveryShuntAtTheWindBusOnly) {
  WindFarm farm = farm_from(kFarmText);
  farm.shunt_scale = 2.5;
  const Network net = network_from(four_buses(), farm);
  ASSERT_EQ(net.nshunt, 3);
  EXPECT_EQ(net.shunts[1].G, 0.01);
  EXPECT_EQ(net.shunts[1].B, 2.5 * 0.3);
  EXPECT_EQ(net.shunts[2].B, 0.4);
  EXPECT_EQ(net.shunts[3].B, 2.5 * 0.5);
  farm.shunt_scale = 0.0;
  EXPECT_EQ(network_from(four_buses(), farm).shunts[1].B, 0.0);
}

TEST(NetworkFile, FlatStartBelowOneHundredMillionth) {
  const WindFarm farm = farm_from(kFarmText);
  struct Case {
    const char* V;
    double stored;
  };
  for (const Case& c : {Case{"0", 1.0}, Case{"9.99e-9", 1.0}, Case{"-9.99e-9", 1.0}, Case{"-0", 1.0},
                        Case{"1e-8", 1e-8}, Case{"1.03", 1.03}})
    EXPECT_EQ(network_from(four_buses(c.V), farm).buses[2].V, c.stored) << c.V;
  // Below the flat-start band a negative magnitude is no voltage at all.
  for (const char* V : {"-1e-8", "-0.5", "-1.02"}) EXPECT_THROW(network_from(four_buses(V), farm), InputError) << V;
}

TEST(NetworkFile, BusNumbersInTheRecordsAreIgnored) {
  const WindFarm farm = farm_from(kFarmText);
  const Network plain = network_from(four_buses(), farm);
  const Network odd = network_from(four_buses("0", "9 -3 0 77"), farm);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(odd.buses[k].Pl, plain.buses[k].Pl);
    EXPECT_EQ(odd.buses[k].type, plain.buses[k].type);
  }
}

TEST(NetworkFile, EmptySectionsAndTheLargestNetwork) {
  const WindFarm farm = farm_from(kFarmText);
  const Network two = network_from("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n0\n0\n", farm);
  EXPECT_EQ(two.nbranch, 0);
  EXPECT_EQ(two.nshunt, 0);
  EXPECT_EQ(two.branches.size(), 1u);
  EXPECT_EQ(two.shunts.size(), 1u);
  EXPECT_EQ(two.npv, 0);

  std::string twenty = "20\n";
  for (int k = 1; k <= 19; ++k) twenty += std::to_string(k) + " 0 1 1 0 0 0 0\n";
  twenty += "20 3 0 0 0 0 0 1\n0\n0\n";
  EXPECT_EQ(network_from(twenty, farm).m, 19);
  EXPECT_THROW(network_from("21\n", farm), TooManyBuses);
  EXPECT_THROW(network_from("2147483647 garbage", farm), TooManyBuses);
}

}  // namespace
}  // namespace windflow
