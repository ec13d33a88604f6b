// Node-breaker data (v35 SUBSTATION): fx35.raw's bus 102 as three nodes,
// its equipment on them.  With every device closed the file is its
// bus-branch self; with the coupler open it is the network with bus 102 split
// in two, as the same network typed by hand as bus-branch data gives it.
#include <gtest/gtest.h>

#include <string>

#include "import/convert.h"
#include "import/power_case.h"
#include "import/fixture_text.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::error_of;
using testing::import_case;
using testing::replaced;

// Node 1 holds the loads and line '1', node 2 the shunts, node 3 line '2'
// (out of service) and the three-winding transformer's winding 2; the
// coupler joins 1 and 2, a breaker 2 and 3.
const std::string kNodes =
    " 1,'A',102,1,0.995,-3.1\n"
    " 2,'B',102,1,0.993,-3.3\n"
    " 3,'C',102,1,0.993,-3.3\n"
    "0 / END OF SUBSTATION NODE DATA\n";
const std::string kCoupler = " 1, 2,'1 ','COUPLER',2,1,1,0.0,0,0,0\n";
const std::string kTerminals =
    " 2, 3,'1 ','BREAKER',2,1,1,0.0,0,0,0\n"
    "0 / END OF SUBSTATION SWITCHING DEVICE DATA\n"
    " 102, 1,'L','1 '\n"
    " 102, 2,'F','1 '\n"
    " 102, 2,'S','1 '\n"
    " 102, 1,'B',101,'1 '\n"
    " 102, 3,'B',101,'2 '\n"
    " 102, 3,'3',101,301,'1 '\n"
    "0 / END OF SUBSTATION EQUIPMENT TERMINAL DATA\n";

std::string with_substation(const std::string& fx35, const std::string& coupler, const std::string& terminals = kTerminals) {
  return replaced(fx35, "0 / END OF SUBSTATION DATA",
                  " 1,'SOUTH',45.0,-120.0,0\n" + kNodes + coupler + terminals + "0 / END OF SUBSTATION DATA");
}

ConvertedCase converted(const std::string& text) { return convert_case(read_power_case(text, "fx35.raw"), 301); }

TEST(RawTopology, AllDevicesClosedIsTheBusBranchNetwork) {
  const std::string fx35 = import_case("fx35.raw");
  const ConvertedCase bus_branch = converted(fx35);
  const PowerCase c = read_power_case(with_substation(fx35, kCoupler), "fx35.raw");
  const ConvertedCase node_breaker = convert_case(c, 301);
  EXPECT_EQ(node_breaker.windsystem, bus_branch.windsystem);
  EXPECT_EQ(node_breaker.busmap, bus_branch.busmap);
  EXPECT_EQ(c.notes.front(), "the node-breaker data (1 substation, 3 nodes) leave every bus as the bus-branch data give it");
}

TEST(RawTopology, AnOpenCouplerSplitsTheBus) {
  const std::string fx35 = import_case("fx35.raw");
  // By hand: nodes 2 and 3 as bus 302 (after the file's largest number),
  // with the shunts, line '2' and winding 2 on it; at node B's voltage.
  std::string by_hand = replaced(fx35, " 301,'EAST 69     ', 69.0,1,1,1,1,1.0,-4.0\n",
                                 " 301,'EAST 69     ', 69.0,1,1,1,1,1.0,-4.0\n"
                                 " 302,'SOUTH 230 / B',230.0,1,1,1,1,0.993,-3.3\n");
  by_hand = replaced(by_hand, " 102,'1 ',1,0.0,12.0", " 302,'1 ',1,0.0,12.0");
  by_hand = replaced(by_hand, " 102,'1 ',1,0,1,1.03", " 302,'1 ',1,0,1,1.03");
  by_hand = replaced(by_hand, " 101, 102,'2 '", " 101, 302,'2 '");
  by_hand = replaced(by_hand, " 101, 102, 301,'1 '", " 101, 302, 301,'1 '");
  const ConvertedCase expected = converted(by_hand);
  const PowerCase c = read_power_case(with_substation(fx35, replaced(kCoupler, ",2,1,1,0.0", ",2,0,1,0.0")), "fx35.raw");
  const ConvertedCase split = convert_case(c, 301);
  EXPECT_EQ(split.windsystem, expected.windsystem);
  EXPECT_EQ(split.busmap, expected.busmap);
  EXPECT_NE(split.windsystem, converted(fx35).windsystem);
  EXPECT_EQ(c.notes.front(), "bus 102 is split by its substation's open switching devices: node 1 is bus 102; nodes 2 and 3 are bus 302");
}

// The breaker open as well leaves node 3 with no branch in service but the
// transformer's winding; node 3 out of service takes that winding out.
TEST(RawTopology, ANodeOutOfServiceTakesItsEquipmentOut) {
  const std::string fx35 = import_case("fx35.raw");
  const std::string dead = replaced(kNodes, " 3,'C',102,1,", " 3,'C',102,0,");
  const PowerCase c = read_power_case(
      replaced(fx35, "0 / END OF SUBSTATION DATA", " 1,'SOUTH',45.0,-120.0,0\n" + dead + kCoupler + kTerminals + "0 / END OF SUBSTATION DATA"),
      "fx35.raw");
  // Winding 2 (102 to the star) is the fourth branch.
  EXPECT_FALSE(c.branches[4].in_service);
  EXPECT_TRUE(c.branches[3].in_service);
  EXPECT_EQ(c.notes.front(), "bus 102 is split by its substation's open switching devices: nodes 1 and 2 are bus 102; node 3 is "
                             "out of service, with the equipment on it");
}

const CaseBus* find_bus(const PowerCase& c, long long number) {
  for (const CaseBus& b : c.buses)
    if (b.number == number) return &b;
  return nullptr;
}

// A closed device between nodes of buses 102 and 301 makes them one bus; an
// open one between generator 201 and its step-up transformer leaves the
// generator's node without a branch: isolated, the generator out with it,
// and the transformer's node a bus of its own with no generator (PQ).
TEST(RawTopology, DevicesJoinBusesAndIsolateWhatTheyCutOff) {
  const std::string fx35 = import_case("fx35.raw");
  const PowerCase joined = read_power_case(
      replaced(fx35, "0 / END OF SUBSTATION DATA",
               " 1,'SOUTH-EAST',45.0,-120.0,0\n 1,'S',102,1\n 2,'E',301,1\n0 / END OF SUBSTATION NODE DATA\n"
               " 1, 2,'1 ','TIE',2,1,1,0.0\n0 / END OF SUBSTATION SWITCHING DEVICE DATA\n"
               "0 / END OF SUBSTATION EQUIPMENT TERMINAL DATA\n0 / END OF SUBSTATION DATA"),
      "fx35.raw");
  EXPECT_EQ(find_bus(joined, 301), nullptr);
  EXPECT_DOUBLE_EQ(find_bus(joined, 102)->Pd, 80 + 10 * 0.995 + 5 * 0.995 * 0.995 + 30);
  EXPECT_EQ(joined.branches[5].from, 102);  // winding 3
  EXPECT_EQ(joined.notes.front(), "buses 102 and 301 are joined by closed switching devices and read as bus 102");

  const PowerCase cut = read_power_case(
      replaced(fx35, "0 / END OF SUBSTATION DATA",
               " 2,'GEN',45.0,-120.0,0\n 1,'G',201,1\n 2,'T',201,1\n0 / END OF SUBSTATION NODE DATA\n"
               " 1, 2,'1 ','GEN BREAKER',2,0,1,0.0\n0 / END OF SUBSTATION SWITCHING DEVICE DATA\n"
               " 201, 1,'M','1 '\n 201, 2,'2',101,'1 '\n0 / END OF SUBSTATION EQUIPMENT TERMINAL DATA\n0 / END OF SUBSTATION DATA"),
      "fx35.raw");
  EXPECT_EQ(find_bus(cut, 201)->type, kCaseIsolated);
  EXPECT_FALSE(cut.generators[0].in_service);
  ASSERT_NE(find_bus(cut, 302), nullptr);
  EXPECT_EQ(find_bus(cut, 302)->type, kCasePQ);
  EXPECT_EQ(cut.branches[2].from, 302);  // the step-up transformer
  EXPECT_EQ(cut.notes[1], "bus 201 is left without a branch in service by the switching devices and is isolated, its load and "
                          "generators out with it");
}

TEST(RawTopology, RefusesWhatLeavesEquipmentWithoutANode) {
  const std::string fx35 = import_case("fx35.raw");
  const std::string open = replaced(kCoupler, ",2,1,1,0.0", ",2,0,1,0.0");
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a split bus's load without a terminal", with_substation(fx35, open, replaced(kTerminals, " 102, 1,'L','1 '\n", "")),
       "fx35.raw:15: the load 102 '1' is at bus 102, which open switching devices or nodes out of service split, and no "
       "equipment terminal record (L '1') puts it on one of its nodes"},
      {"a terminal on another bus's node", with_substation(fx35, kCoupler, replaced(kTerminals, " 102, 2,'F'", " 301, 2,'F'")),
       "fx35.raw:64: the terminal at bus 301 names node 2, which is part of bus 102"},
      {"a device to a node the substation lacks", with_substation(fx35, replaced(kCoupler, " 1, 2,", " 1, 9,")),
       "fx35.raw:60: the substation switching device names node 9, which substation 1 does not have"},
      {"a file that ends in the node data", fx35.substr(0, fx35.find("0 / END OF SUBSTATION DATA")) + " 1,'SOUTH'\n 1,'A',102\n",
       "fx35.raw:56: the file ends within the substation node data of a substation"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of([&] { read_power_case(c.text, "fx35.raw"); });
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace windflow
