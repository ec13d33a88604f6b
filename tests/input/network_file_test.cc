#include "input/network_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <sstream>

#include "input/token_reader.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::farm_from;
using testing::kFarmText;
using testing::network_as_written;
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

// Whether `read` throws an Error of kind `kind`.
template <typename Read>
bool throws_kind(Read read, ErrorKind kind) {
  try {
    read();
  } catch (const Error& e) {
    return e.kind() == kind;
  }
  return false;
}

TEST(NetworkFile, ConvertsToPerUnitAndCountsTheBusTypes) {
  WindFarm farm = farm_from(kFarmText);
  const Network net = network_from(four_buses(), farm);
  EXPECT_EQ(net.bus_count(), 4);
  EXPECT_EQ(net.count(BusType::kPQ), 2);
  EXPECT_EQ(net.count(BusType::kPV), 1);
  EXPECT_EQ(net.count(BusType::kSlack), 1);
  EXPECT_EQ(net.buses[3].type, BusType::kSlack);  // the last bus
  EXPECT_EQ(net.buses[0].Pl, 0.5);
  EXPECT_EQ(net.buses[0].Ql, 0.2);
  EXPECT_EQ(net.buses[1].Pg, 0.07);
  EXPECT_EQ(net.buses[1].Qg, 0.03);
  EXPECT_EQ(net.buses[0].theta, 0.1);  // radians, as read
  EXPECT_EQ(net.buses[0].V, 0.98);
  EXPECT_EQ(net.buses[2].type, BusType::kPV);
  ASSERT_EQ(net.branches.size(), 3u);
  EXPECT_EQ(net.branches[0].kind, BranchKind::kLine);
  EXPECT_EQ(net.branches[0].half_charging, 0.1);  // a line keeps half its charging
  EXPECT_EQ(net.branches[0].K, 1.0);
  EXPECT_EQ(net.branches[1].kind, BranchKind::kTransformer);
  EXPECT_EQ(net.branches[1].K, 1.05);  // a transformer keeps its ratio
  EXPECT_EQ(net.branches[2].K, 0.97);
  for (int k : {1, 2}) {  // and has no charging: -0.0, which changes no sum
    EXPECT_EQ(net.branches[k].half_charging, 0.0);
    EXPECT_TRUE(std::signbit(net.branches[k].half_charging));
  }
  // The sign marks the ratio end: "-2 3" at its first end, "3 -4" at its second.
  EXPECT_EQ(net.branches[1].from, 1);
  EXPECT_EQ(net.branches[1].to, 2);
  EXPECT_TRUE(net.branches[1].ratio_at_from);
  EXPECT_EQ(net.branches[2].from, 2);
  EXPECT_EQ(net.branches[2].to, 3);
  EXPECT_FALSE(net.branches[2].ratio_at_from);
  // The series admittance y = 1 / (R + jX) of each record.
  const std::complex<double> z[3] = {{0.01, 0.1}, {0, 0.05}, {0.002, 0.04}};
  for (int k = 0; k < 3; ++k) {
    const std::complex<double> y = 1.0 / z[k];
    EXPECT_DOUBLE_EQ(net.branches[k].g, y.real()) << k;
    EXPECT_DOUBLE_EQ(net.branches[k].b, y.imag()) << k;
  }
}

TEST(NetworkFile, ScalesTheSusceptanceOfEveryShuntAtTheWindBusOnly) {
  WindFarm farm = farm_from(kFarmText);
  farm.shunt_scale = 2.5;
  const Network net = network_from(four_buses(), farm);
  ASSERT_EQ(net.shunts.size(), 3u);
  EXPECT_EQ(net.shunts[0].bus, 0);
  EXPECT_EQ(net.shunts[0].G, 0.01);
  EXPECT_EQ(net.shunts[0].B, 2.5 * 0.3);
  EXPECT_EQ(net.shunts[1].B, 0.4);
  EXPECT_EQ(net.shunts[2].B, 2.5 * 0.5);
  farm.shunt_scale = 0.0;
  EXPECT_EQ(network_from(four_buses(), farm).shunts[0].B, 0.0);
  // The reader itself gives the shunts as written; with_farm applies the factor.
  const Network as_written = network_as_written(four_buses(), farm);
  EXPECT_EQ(as_written.shunts[0].B, 0.3);
  EXPECT_EQ(as_written.shunts[2].B, 0.5);
}

TEST(NetworkFile, FlatStartBelowOneHundredMillionth) {
  const WindFarm farm = farm_from(kFarmText);
  struct Case {
    const char* V;
    double stored;
  };
  for (const Case& c : {Case{"0", 1.0}, Case{"9.99e-9", 1.0}, Case{"-9.99e-9", 1.0}, Case{"-0", 1.0},
                        Case{"1e-8", 1e-8}, Case{"1.03", 1.03}})
    EXPECT_EQ(network_from(four_buses(c.V), farm).buses[1].V, c.stored) << c.V;
  // Below the flat-start band a negative magnitude is no voltage at all.
  for (const char* V : {"-1e-8", "-0.5", "-1.02"})
    EXPECT_TRUE(throws_kind([&] { network_from(four_buses(V), farm); }, ErrorKind::kBadInput)) << V;
}

TEST(NetworkFile, BusNumbersInTheRecordsAreIgnored) {
  const WindFarm farm = farm_from(kFarmText);
  const Network plain = network_from(four_buses(), farm);
  const Network odd = network_from(four_buses("0", "9 -3 0 77"), farm);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(odd.buses[k].number, k + 1);  // the record's position is its number
    EXPECT_EQ(odd.buses[k].Pl, plain.buses[k].Pl);
    EXPECT_EQ(odd.buses[k].type, plain.buses[k].type);
  }
}

TEST(NetworkFile, EmptySectionsAndTheLargestNetwork) {
  const WindFarm farm = farm_from(kFarmText);
  const Network two = network_from("2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1\n0\n0\n", farm);
  EXPECT_EQ(two.bus_count(), 2);
  EXPECT_TRUE(two.branches.empty());
  EXPECT_TRUE(two.shunts.empty());
  EXPECT_EQ(two.count(BusType::kPV), 0);

  std::string twenty = "20\n";
  for (int k = 1; k <= 19; ++k) twenty += std::to_string(k) + " 0 1 1 0 0 0 0\n";
  twenty += "20 3 0 0 0 0 0 1\n0\n0\n";
  EXPECT_EQ(network_from(twenty, farm).count(BusType::kPQ), 19);
  EXPECT_TRUE(throws_kind([&] { network_from("21\n", farm); }, ErrorKind::kTooManyBuses));
  EXPECT_TRUE(throws_kind([&] { network_from("2147483647 garbage", farm); }, ErrorKind::kTooManyBuses));
}

// A count of buses is believed only as far as the records go: memory grows
// with what is read, and a count that no file of its size could hold is
// refused at its line before anything is read.
TEST(NetworkFile, ACountBeyondTheRecordsSpendsNoMemoryOnIt) {
  const WindFarm farm = farm_from(kFarmText);
  const std::string records = "1 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n";
  std::istringstream in("2000000000\n" + records);
  try {
    read_network(in, "windsystem.txt", farm, INT_MAX, "windfarm.txt", Language::kEnglish);
    ADD_FAILURE() << "read two records as two billion buses";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "windsystem.txt:3: the number of bus 3 is missing: the input has ended");
  }
  testing::TempDir dir;
  dir.write("windsystem.txt", "2000000000\n" + records);
  try {
    read_network(farm, dir.file("windsystem.txt"), INT_MAX, "windfarm.txt", Language::kEnglish);
    ADD_FAILURE() << "took two billion buses from a file of 43 bytes";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), dir.file("windsystem.txt") +
                                         ":1: the bus count is 2000000000, more buses than a file of 43 bytes can hold");
  }
  // windflow's own bound comes first, whatever the file's size.
  EXPECT_TRUE(throws_kind([&] { read_network(farm, dir.file("windsystem.txt")); }, ErrorKind::kTooManyBuses));
}

// The record counts' bound is exact: 100000 branches or shunts are read (and
// all of them count), one more is refused at the count, before any record.
TEST(NetworkFile, TakesAHundredThousandRecordsAndRefusesOneMore) {
  const WindFarm farm = farm_from(kFarmText);
  const std::string buses = "3\n1 0 0 0 0 0 0 0\n2 0 50 20 0 0 0 0\n3 3 0 0 0 0 0 1.05\n";
  auto repeated = [](const std::string& record, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += record;
    return text;
  };
  for (const int count : {kMaxRecords, kMaxRecords + 1}) {
    SCOPED_TRACE(count);
    const std::string branches = std::to_string(count) + "\n" + repeated("1 2 0 100 0\n", count);
    const std::string shunts = "2\n1 2 0 0.1 0\n2 3 0 0.1 0\n" + std::to_string(count) + "\n" + repeated("1 0 0.001\n", count);
    const struct {
      std::string text;
      std::size_t records;  // of the kind counted
      const char* refused;
    } cases[] = {{buses + branches + "0\n", static_cast<std::size_t>(count), "windsystem.txt:5: 支路数超过 100000"},
                 {buses + shunts, static_cast<std::size_t>(count), "windsystem.txt:8: 接地支路数超过 100000"}};
    for (const auto& c : cases) {
      if (count == kMaxRecords) {
        const Network net = network_as_written(c.text, farm);
        EXPECT_EQ(c.text == cases[0].text ? net.branches.size() : net.shunts.size(), c.records);
      } else {
        try {
          network_as_written(c.text, farm);
          ADD_FAILURE() << "read one record more than the bound";
        } catch (const Error& e) {
          EXPECT_EQ(std::string(e.what()).rfind(c.refused, 0), 0u) << e.what();
        }
      }
    }
  }
}

}  // namespace
}  // namespace windflow
