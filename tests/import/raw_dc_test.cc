// DC links of a RAW file at the file's operating point, against the link's
// DC circuit and the converters' power factor worked by hand: a two-terminal
// link under each of its schedules, a VSC link, blocked links, and the
// refusals where the file's numbers give no operating point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "import/case_model.h"
#include "import/power_case.h"
#include "model/units.h"
#include "network/admittance.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "import/fixture_text.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::error_of;
using testing::import_case;
using testing::replaced;

const CaseBus& bus(const PowerCase& c, long long number) {
  for (const CaseBus& b : c.buses)
    if (b.number == number) return b;
  throw std::runtime_error("no bus " + std::to_string(number));
}

bool has_note(const PowerCase& c, const std::string& start) {
  for (const std::string& note : c.notes)
    if (note.rfind(start, 0) == 0) return true;
  return false;
}

const std::string kHead = "'DC1', 1, 8.0, 100.0, 400.0, 0.0, 0.0, 0.0, 'I', 0.0, 20, 1.0";

// dc4.raw: RDC 8 ohms, VSCHD 400 kV; both converters of 2 bridges on 230 kV
// with TR 0.8, the rectifier at bus 2 (VM 1.01, TAP 1.0), the inverter at
// bus 3 (VM 0.99, TAP 1.02).  The circuit is Vr = Vi + RDC I with VSCHD =
// Vi + RCOMP I; each converter draws Q = P tan(acos(Vd/Vd0)), Vd0 = 2 (3
// sqrt 2/pi) VM 230 0.8/TAP.
TEST(RawDc, ATwoTerminalLinkIsItsConvertersPowersAtTheFilesOperatingPoint) {
  const std::string dc4 = import_case("dc4.raw");
  struct Case {
    const char* name;
    std::string head;
    double I, Vi;  // kA, kV: the circuit solved by hand
  };
  const double at_rectifier = (-400 + std::sqrt(400.0 * 400 + 4 * 8 * 100)) / (2 * 8);  // 8 I^2 + 400 I = 100
  const double compounded = (-400 + std::sqrt(400.0 * 400 + 4 * 4 * 100)) / (2 * 4);   // (400 + 4 I) I = 100
  const Case cases[] = {
      {"MDC 1, SETVL > 0: 100 MW at the rectifier", kHead, at_rectifier, 400},
      {"MDC 1, SETVL < 0: 100 MW at the inverter", replaced(kHead, "100.0,", "-100.0,"), 100.0 / 400, 400},
      {"MDC 2: 250 A", replaced(kHead, "1, 8.0, 100.0,", "2, 8.0, 250.0,"), 0.25, 400},
      {"RCOMP 4: VSCHD held 4 ohms into the line", replaced(kHead, "0.0, 0.0, 0.0, 'I'", "0.0, 4.0, 0.0, 'I'"),
       compounded, 400 - 4 * compounded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerCase pc = read_power_case(replaced(dc4, kHead, c.head), "dc4.raw");
    const double Vr = c.Vi + 8 * c.I;
    const double Pr = Vr * c.I, Pi = c.Vi * c.I;
    const double Vd0_r = 2 * 3 * std::sqrt(2.0) / kPi * 1.01 * 230 * 0.8 / 1.0;
    const double Vd0_i = 2 * 3 * std::sqrt(2.0) / kPi * 0.99 * 230 * 0.8 / 1.02;
    EXPECT_NEAR(bus(pc, 2).Pd, Pr, 1e-12 * Pr);
    EXPECT_NEAR(bus(pc, 2).Qd, Pr * std::tan(std::acos(Vr / Vd0_r)), 1e-12 * Pr);
    EXPECT_NEAR(bus(pc, 3).Pd, -Pi, 1e-12 * Pi);
    EXPECT_NEAR(bus(pc, 3).Qd, Pi * std::tan(std::acos(c.Vi / Vd0_i)), 1e-12 * Pi);
    EXPECT_EQ(bus(pc, 2).Bs, 0.6);  // the filters stay shunts
    EXPECT_TRUE(has_note(pc, "the two-terminal DC line \"DC1\" (line 22) is read at the file's operating point: bus 2 draws "));
  }
  // The link feeds the load across the network: the exact engine solves it.
  const PowerCase pc = read_power_case(dc4, "dc4.raw");
  const Network net = network_of_case(pc);
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, {});
  const LinearSolverFactory dense = [](int order) { return make_dense_solver(order); };
  ExactNewton newton(eq, dense);
  FlowState x = eq.start_state();
  EXPECT_TRUE(newton.solve(x, 0.0).converged);
}

// A VSC link: bus 2's converter draws 100 MW (DCSET -100) at the power
// factor 0.95, bus 3's holds the DC voltage at 300 kV and its bus at 1.0
// p.u.; each loses 500 kW + 2 kW/A, RDC 2 ohms.
TEST(RawDc, AVscLinkDrawsItsPowerAndHoldsItsBus) {
  std::string text = import_case("dc4.raw");
  text = replaced(text,
                  kHead + "\n 2, 2, 20.0, 5.0, 0.0, 10.0, 230.0, 0.8, 1.0, 1.1, 0.9, 0.00625, 0, 0, 0, '1', 0.0\n"
                          " 3, 2, 20.0, 18.0, 0.0, 10.0, 230.0, 0.8, 1.02, 1.1, 0.9, 0.00625, 0, 0, 0, '1', 0.0\n",
                  "");
  text = replaced(text, "0 / END OF VSC DC LINE DATA",
                  "'VSC1', 1, 2.0\n"
                  " 2, 2, 2, -100.0, 0.95, 500.0, 2.0, 0.0, 200, 1000, 1.0, 100, -100, 0, 100\n"
                  " 3, 1, 1, 300.0, 1.0, 500.0, 2.0, 0.0, 200, 1000, 1.0, 80, -60, 0, 100\n"
                  "0 / END OF VSC DC LINE DATA");
  const PowerCase pc = read_power_case(text, "dc4.raw");
  EXPECT_DOUBLE_EQ(bus(pc, 2).Pd, 100.0);
  EXPECT_NEAR(bus(pc, 2).Qd, 100 * std::tan(std::acos(0.95)), 1e-12);
  ASSERT_EQ(pc.generators.size(), 2u);
  const CaseGenerator& g = pc.generators[1];
  EXPECT_EQ(g.bus, 3);
  EXPECT_EQ(g.Vg, 1.0);
  EXPECT_EQ(g.Qmax, 80.0);
  EXPECT_EQ(g.Qmin, -60.0);
  EXPECT_EQ(bus(pc, 3).type, kCasePV);
  // The DC circuit with the power that reaches bus 3: there Pg = 300 I -
  // (0.5 + 2 I); at bus 2, 100 - (0.5 + 2 I) = (300 + 2 I) I.
  const double I = (g.Pg + 0.5) / (300 - 2);
  EXPECT_NEAR(100 - (0.5 + 2 * I), (300 + 2 * I) * I, 1e-9);
  EXPECT_GT(g.Pg, 95.0);
}

TEST(RawDc, ABlockedLinkIsDroppedWithANote) {
  const std::string dc4 = import_case("dc4.raw");
  const PowerCase pc = read_power_case(replaced(dc4, kHead, replaced(kHead, "'DC1', 1,", "'DC1', 0,")), "dc4.raw");
  EXPECT_EQ(bus(pc, 2).Pd, 0.0);
  EXPECT_EQ(bus(pc, 3).Pd, 0.0);
  EXPECT_TRUE(has_note(pc, "the two-terminal DC line \"DC1\" (line 22) is blocked (MDC 0) and dropped"));
}

TEST(RawDc, RefusesALinkTheFileGivesNoOperatingPoint) {
  const std::string dc4 = import_case("dc4.raw");
  const std::string rectifier = " 2, 2, 20.0, 5.0, 0.0, 10.0, 230.0, 0.8, 1.0,";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a rectifier whose AC side cannot give the DC voltage", replaced(dc4, rectifier, replaced(rectifier, "0.8, 1.0,", "0.5, 1.0,")),
       "dc4.raw:23: the rectifier cannot give its DC voltage of 402.0 kV from its AC side: at the bus voltage of the file its ideal no-load DC voltage is 313.7 kV"},
      {"a rectifier without its base voltage", replaced(dc4, rectifier, replaced(rectifier, "230.0,", ",")),
       "dc4.raw:23: field 7 (EBAS) of the two-terminal DC line is missing"},
      {"a schedule no circuit carries",
       replaced(dc4, kHead, replaced(replaced(kHead, "100.0,", "-100.0,"), "0.0, 0.0, 0.0, 'I'", "0.0, 500.0, 0.0, 'I'")),
       "dc4.raw:22: the link cannot carry its schedule"},
      {"a converter at a bus the file lacks", replaced(dc4, rectifier, replaced(rectifier, " 2, 2,", " 7, 2,")),
       "dc4.raw:23: the two-terminal DC line is at bus 7, which the BUS data do not have"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of([&] { read_power_case(c.text, "dc4.raw"); });
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace windflow
