/*
 * Builds a small network from case text, takes its stored voltages and angles as the solved state,
 * and compares the printed bus report with text assembled by hand. No power flow is solved: the
 * helper copies the state, completes the powers that follow from it, and captures what the report
 * sends to console and result file. The completed powers are recomputed here from the admittance
 * matrix, so the numbers and their layout are checked separately.
 */
#include "report/bus_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "report/rule_widths.h"
#include "solver/solved_state.h"
#include "support/test_support.h"
#include "platform/text_output.h"

namespace windflow {
namespace {

const std::string kHeading = "节点号   电压幅值   电压相角   负荷有功   负荷无功   发出有功   发出无功   节点类型\n";
const std::string kRule = std::string(104, '-') + "\n";

struct Report {
  std::string console;
  std::string result;
  OperatingPoint point;
};

// The report of the network's own state, its powers completed.
Report report(const Network& net) {
  Report r;
  for (const Bus& b : net.buses) {
    r.point.V.push_back(b.V);
    r.point.theta.push_back(b.theta);
    r.point.Pg.push_back(b.Pg);
    r.point.Qg.push_back(b.Qg);
  }
  // Must run before the report: until then Pg and Qg hold the case's own figures, such as the 99
  // Mvar given for PV bus 2 below.
  complete_bus_powers(net, build_admittance(net), r.point);
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  report_bus_results(net, r.point, out);
  r.console = console.text;
  r.result = result.text;
  return r;
}

// Bus 1 at -pi/18 with a 20 MW, 10 Mvar load, a PV bus 2, the slack bus 3 at 0.1 rad.
TEST(BusReport, TableSlackPowerAndPVList) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const std::string text = "3\n1 0 20 10 0 0 -0.17453292519943295 0.98\n2 2 0 0 40 99 0 1.02\n"
                           "3 3 5 1 0 0 0.1 1.04\n3\n1 2 0.01 0.1 0.02\n2 3 0.02 0.08 0\n1 -3 0 0.05 1.02\n0\n";
  const Network net = testing::network_from(text, farm);
  const Report r = report(net);
  EXPECT_EQ(r.console, r.result);

  // The PV bus's Qg and the slack powers are injections plus loads at the given state.
  const Admittance Y = build_admittance(net);
  // Net power leaving bus i into the network, V_i times the sum over j, with angles in radians.
  auto injection = [&](int i, bool reactive) {
    double S = 0.0;
    for (int j = 0; j < 3; ++j) {
      const double t = net.buses[i].theta - net.buses[j].theta;
      S += net.buses[j].V * (reactive ? Y.G(i, j) * std::sin(t) - Y.B(i, j) * std::cos(t)
                                      : Y.G(i, j) * std::cos(t) + Y.B(i, j) * std::sin(t));
    }
    return S * net.buses[i].V;
  };
  const std::vector<double>& Pg = r.point.Pg;
  const std::vector<double>& Qg = r.point.Qg;
  EXPECT_DOUBLE_EQ(Qg[1], injection(1, true));
  EXPECT_EQ(Pg[1], 0.4);
  // The slack bus's 5 MW load is 0.05 p.u., added because generation covers both load and
  // injection.
  EXPECT_DOUBLE_EQ(Pg[2], injection(2, false) + 0.05);
  EXPECT_DOUBLE_EQ(Qg[2], injection(2, true) + 0.01);

  std::ostringstream expected;
  // Fixed notation and precision persist on the stream, while setw covers just the next value and
  // so is repeated.
  expected.setf(std::ios::fixed);
  expected.precision(6);
  // Angles print in degrees: -pi/18 rad gives -10.000000, and 0.1 rad gives 5.729578 for bus 3.
  expected << kHeading << "   1   0.980000 -10.000000   0.200000   0.100000   0.000000   0.000000       0\n";
  expected << "   2   1.020000   0.000000   0.000000   0.000000   0.400000" << std::setw(11) << Qg[1]
           << "       2\n";
  expected << "   3   1.040000   5.729578   0.050000   0.010000" << std::setw(11) << Pg[2] << std::setw(11) << Qg[2]
           << "       3\n";
  expected << "平衡节点功率向量 \n3 (" << Pg[2] << "," << Qg[2] << ")\n" << kRule;
  expected << "PV节点号    无功功率\n   2" << std::setw(16) << Qg[1] << "\n";
  EXPECT_EQ(r.result, expected.str());
}

TEST(BusReport, WithoutPVBusesTheListIsItsHeadingAlone) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  const Report r = report(testing::network_from(testing::kThreeBusText, farm));
  const std::string tail = kRule + "PV节点号    无功功率\n";
  // Stops here on a short report, where the subtraction below would wrap around.
  ASSERT_GE(r.result.size(), tail.size());
  EXPECT_EQ(r.result.substr(r.result.size() - tail.size()), tail);
  EXPECT_EQ(r.result.rfind(kHeading, 0), 0u);
}

// The angle column is in degrees with pi as the library's arcsine gives it.
TEST(BusReport, DegreesUseTheArcsinePi) {
  EXPECT_EQ(kPi, 2 * std::asin(1.0));
  // Exact equality, so the order of multiplying and dividing matters to the last bit.
  EXPECT_EQ(degrees(-0.17453292519943295), -0.17453292519943295 * 180 / (2 * std::asin(1.0)));
}

}  // namespace
}  // namespace windflow
