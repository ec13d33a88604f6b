// PSS/E RAW files: one network written in the three versions gives one case;
// the winding and impedance codes against their conversions worked by hand;
// every record the model cannot take refused at its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "import/case_check.h"
#include "import/case_model.h"
#include "import/convert.h"
#include "import/power_case.h"
#include "import/fixture_text.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::error_of;
using testing::import_case;
using testing::replaced;

// The one note every version of the fixture gives: bus 102's load has
// constant-current and constant-admittance parts.
const std::string kLoadNote =
    "1 load has constant-current or constant-admittance parts, made constant power at the bus voltage of the file "
    "(the solved one)";

// What reading and converting the text stops with, the farm at bus 301.
std::string conversion_error(const std::string& text) {
  // Reading and converting both run inside the lambda, since some refusals may come only with the
  // conversion. The name fx.raw is the one the expected messages begin with.
  return error_of([&] { convert_case(read_power_case(text, "fx.raw"), 301); });
}

// Looks a bus up by its number, as its place in the list is not its number. A missing bus throws,
// which fails the test with the number named. The result refers into the case, so the case must
// outlive it.
const CaseBus& bus(const PowerCase& c, long long number) {
  for (const CaseBus& b : c.buses)
    if (b.number == number) return b;
  throw std::runtime_error("no bus " + std::to_string(number));
}

// Numbers of two network files, token by token, to 1e-15 relative.
void expect_same_numbers(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string s, t;
  int k = 0;
  while (x >> s) {
    // ASSERT in a helper returns from the helper only; the calling test goes on to its next check.
    ASSERT_TRUE(static_cast<bool>(y >> t)) << "ends at token " << k;
    // The max makes the tolerance absolute below 1 and relative above: 1e-15 for 0.02, 2.3e-13 for
    // 230. Tokens go through stod, so a token that is not a number throws.
    EXPECT_NEAR(std::stod(s), std::stod(t), 1e-15 * std::max(1.0, std::fabs(std::stod(s)))) << "token " << k;
    ++k;
  }
  // The loop ends with the first text; this finds tokens left over in the second.
  EXPECT_FALSE(static_cast<bool>(y >> t));
}

TEST(RawCase, TheThreeVersionsOfOneNetworkGiveOneCase) {
  for (const char* name : {"fx32.raw", "fx33.raw", "fx34.raw", "fx35.raw"}) {
    SCOPED_TRACE(name);
    const PowerCase c = read_power_case(import_case(name), name);
    EXPECT_EQ(c.notes, std::vector<std::string>{kLoadNote});
    // Characters 2 and 3 of the file name are the version: "fx33.raw" must report "PSS/E RAW v33".
    EXPECT_EQ(c.format, std::string("PSS/E RAW v") + std::string(name).substr(2, 2));
    EXPECT_EQ(c.baseMVA, 100.0);
    // Bus 102: the load '2' is out; 80 + j25 constant power, 10 + j2 constant
    // current and 5 - j1.5 admittance at VM = 0.995; 12 + 15 Mvar of shunts.
    const CaseBus& b102 = bus(c, 102);
    // Constant current grows with the voltage and constant admittance with its square: 80 + 9.95 +
    // 4.950125 = 94.900125 MW.
    EXPECT_DOUBLE_EQ(b102.Pd, 80 + 10 * 0.995 + 5 * 0.995 * 0.995);
    // The admittance's reactive part is written negative for an inductive load, so -1.5 in the
    // file adds to the demand: 25 + 1.99 + 1.4850375 Mvar.
    EXPECT_DOUBLE_EQ(b102.Qd, 25 + 2 * 0.995 + 1.5 * 0.995 * 0.995);
    // Shunts are held in per unit of the system base: (12 + 15) / 100.
    EXPECT_DOUBLE_EQ(b102.Bs, 0.27);
    EXPECT_EQ(b102.name, "SOUTH 230");
    EXPECT_EQ(bus(c, 201).base_kV, 13.8);
    // The three-winding transformer's magnetising susceptance at bus 101;
    // the out-of-service line's BI is not there.
    EXPECT_DOUBLE_EQ(bus(c, 101).Bs, -0.003);
    ASSERT_EQ(c.generators.size(), 2u);
    const CaseGenerator& g = c.generators[0];
    EXPECT_EQ(g.bus, 201);
    EXPECT_EQ(g.Pg, 60.0);
    EXPECT_EQ(g.Qg, 10.0);
    EXPECT_EQ(g.Qmax, 40.0);
    EXPECT_EQ(g.Qmin, -20.0);
    EXPECT_EQ(g.Vg, 1.01);
    EXPECT_EQ(g.Pmax, 70.0);
    EXPECT_EQ(g.Pmin, 5.0);
    // The truncated record takes the defaults of the format.
    EXPECT_TRUE(c.generators[1].in_service);
    // The record of this generator ends with its ninth field, MBASE. Its status and limits are
    // therefore not in the file: it counts as in service, with limits wide enough not to bind.
    EXPECT_EQ(c.generators[1].Pmax, 9999.0);
    EXPECT_EQ(c.generators[1].Pmin, -9999.0);
    // The order is the two circuits 101-102, the step-up transformer, then the three windings of
    // the star. The indices here and in the tests below rest on it.
    ASSERT_EQ(c.branches.size(), 6u);
    // Ratings A, B and C: RATEA..RATEC, RATE1..RATE3 from version 34.
    EXPECT_EQ(c.branches[0].rate_MVA, 250.0);
    EXPECT_EQ(c.branches[0].rate_B_MVA, 275.0);
    EXPECT_EQ(c.branches[0].rate_C_MVA, 300.0);
    EXPECT_FALSE(c.branches[1].in_service);
    const CaseBranch& gsu = c.branches[2];  // CZ = 2 on 80 MVA
    EXPECT_EQ(gsu.from, 201);
    EXPECT_EQ(gsu.to, 101);
    // The impedance moves from the winding base to the system base by 100 / 80: 0.002 becomes
    // 0.0025 and 0.10 becomes 0.125.
    EXPECT_DOUBLE_EQ(gsu.r, 0.0025);
    EXPECT_DOUBLE_EQ(gsu.x, 0.125);
    EXPECT_DOUBLE_EQ(gsu.tap, 1.025);
    EXPECT_EQ(gsu.rate_MVA, 80.0);
    EXPECT_EQ(gsu.rate_B_MVA, 90.0);
    EXPECT_EQ(gsu.rate_C_MVA, 100.0);
    // The star: Z1 = (Z12 + Z31 - Z23)/2 and so on, about bus 1001.
    const double star[3][2] = {{0.00025, 0.025}, {0.00075, 0.035}, {0.00125, 0.045}};
    for (int k = 0; k < 3; ++k) {
      const CaseBranch& w = c.branches[3 + k];
      EXPECT_EQ(w.to, 1001);
      // The star values are halves of sums and differences, so rounding is allowed for. For
      // winding 1 the reactances are (0.06 + 0.07 - 0.08) / 2 = 0.025, with Z12, Z31 and Z23 in
      // that order.
      EXPECT_NEAR(w.r, star[k][0], 1e-17);
      EXPECT_NEAR(w.x, star[k][1], 1e-16);
      EXPECT_EQ(w.tap, 1.0);
    }
    EXPECT_EQ(c.branches[5].rate_MVA, 50.0);
    const CaseBus& s = bus(c, 1001);
    EXPECT_EQ(s.Vm, 1.01);
    EXPECT_EQ(s.Va_deg, -2.5);
    EXPECT_EQ(s.type, kCasePQ);
  }
}

// The same network typed by hand as a MATPOWER case converts to the same
// network file and map; the converted network's admittance matrix is the one
// of the case's branch model.
TEST(RawCase, ConvertsAsItsHandMadeMatpowerEquivalent) {
  const ConvertedCase by_hand = convert_case(read_power_case(import_case("fx.m"), "fx.m"), 301);
  for (const char* name : {"fx32.raw", "fx33.raw", "fx34.raw", "fx35.raw"}) {
    SCOPED_TRACE(name);
    const PowerCase c = read_power_case(import_case(name), name);
    const ConvertedCase converted = convert_case(c, 301);
    // Decimals typed by hand and values computed from the RAW fields may differ in their last
    // digit, so the network is compared as numbers; the bus map must match exactly.
    expect_same_numbers(converted.windsystem, by_hand.windsystem);
    EXPECT_EQ(converted.busmap, by_hand.busmap);
    // Both sides of the comparison above went through convert_case, so a mistake in it could
    // cancel out. This check holds the converted network against the case it came from instead.
    testing::expect_same_admittance(c, converted);
  }
}

// The step-up transformer of fx33.raw (bus 201 at 13.8 kV to bus 101 at 230
// kV, line 2 "0.002, 0.10, 80.0") under each code, against the conversion
// worked out here.
TEST(RawCase, WindingImpedanceAndMagnetisingCodesConvertToTheSystemBase) {
  const std::string fx = import_case("fx33.raw");
  // This and the three pieces below are the fixture's own text for the four lines of the record,
  // the keys by which a row's version is put in. A change of spacing in fx33.raw has to be made
  // here too.
  const std::string head = " 201, 101, 0,'1 ',1,2,1,0.0,0.0,2,";
  const std::string z = " 0.002, 0.10, 80.0\n";
  const std::string w1 = " 1.025,0.0,0.0,80.0,90.0,100.0,0,0,1.1,0.9,1.1,0.9,33,0,0.0,0.0,0.0\n";
  const std::string w2 = " 1.0,0.0\n";
  // About 0.9149. An admittance in per unit of the 13.2 kV winding is divided by it to stand on
  // the 13.8 kV of the bus.
  const double k132 = (13.2 / 13.8) * (13.2 / 13.8);  // NOMV1 13.2 kV on the 13.8 kV bus
  // This is 0.002 per unit, the same resistance the fixture writes directly, so the row for CZ 3
  // ends at 0.0025 like the rows for CZ 2.
  const double rw = 160000.0 / 1e6 / 80;                 // 160 kW of load loss on 80 MVA
  struct Case {
    const char* name;
    std::string head, z, w1, w2;
    double r, x, tap, shift, g, b;  // g, b: the shunt at bus 201 (per unit)
  };
  // Some rows worked out: CW 2 gives 14.49 / 13.8 = 1.05, and CW 3 gives 1.05 * 13.2 / 13.8, about
  // 1.0043. A winding 2 ratio of 1.02 moves to side I, so the impedance takes 1.02^2 = 1.0404 and
  // x is 0.10404. For CM 2, 50 kW on 100 MVA is 0.0005, and an exciting current of 0.01 on 80 MVA
  // is 0.008; the susceptance is what remains, about -0.00798, negative as it magnetises.
  const Case cases[] = {
      {"CW 1, CZ 1: as written", " 201, 101, 0,'1 ',1,1,1,0.0,0.0,2,", z, w1, w2, 0.002, 0.10, 1.025, 0, 0, 0},
      {"CZ 2: on the 80 MVA winding base", head, z, w1, w2, 0.002 * 100 / 80, 0.10 * 100 / 80, 1.025, 0, 0, 0},
      {"CZ 2 with NOMV1: the winding voltage base", head, z, " 1.025,13.2,0.0,80.0\n", w2, 0.002 * 1.25, 0.10 * 1.25,
       1.025, 0, 0, 0},
      {"CZ 3: load loss in W and |z|", " 201, 101, 0,'1 ',1,3,1,0.0,0.0,2,", " 160000.0, 0.10, 80.0\n", w1, w2,
       rw * 1.25, std::sqrt(0.01 - rw * rw) * 1.25, 1.025, 0, 0, 0},
      {"CW 2: ratios in kV", " 201, 101, 0,'1 ',2,1,1,0.0,0.0,2,", z, " 14.49,0.0,0.0,80.0\n", " 230.0,0.0\n", 0.002,
       0.10, 14.49 / 13.8, 0, 0, 0},
      {"CW 2 left to its defaults: the bus base voltages", " 201, 101, 0,'1 ',2,1,1,0.0,0.0,2,", z, " ,0.0,0.0,80.0\n",
       " \n", 0.002, 0.10, 1.0, 0, 0, 0},
      {"CW 3: per unit of NOMV", " 201, 101, 0,'1 ',3,1,1,0.0,0.0,2,", z, " 1.05,13.2,0.0,80.0\n", w2, 0.002, 0.10,
       1.05 * 13.2 / 13.8, 0, 0, 0},
      {"the ratio of winding 2: t1/t2 at I, z t2^2", " 201, 101, 0,'1 ',1,1,1,0.0,0.0,2,", z, w1, " 1.02,0.0\n",
       0.002 * 1.02 * 1.02, 0.10 * 1.02 * 1.02, 1.025 / 1.02, 0, 0, 0},
      {"a phase shift ANG1, sign kept", " 201, 101, 0,'1 ',1,1,1,0.0,0.0,2,", z, " 1.025,0.0,30.0,80.0\n", w2, 0.002,
       0.10, 1.025, 30, 0, 0},
      {"CM 1: MAG1, MAG2 on the system base", " 201, 101, 0,'1 ',1,1,1,0.001,-0.01,2,", z, w1, w2, 0.002, 0.10, 1.025, 0,
       0.001, -0.01},
      {"CM 2: no-load loss in W and exciting current on SBASE1-2", " 201, 101, 0,'1 ',1,1,2,50000.0,0.01,2,", z, w1, w2,
       0.002, 0.10, 1.025, 0, 0.0005, -std::sqrt(0.008 * 0.008 - 0.0005 * 0.0005)},
      {"CM 2 on NOMV1: (BASKV/NOMV1)^2", " 201, 101, 0,'1 ',1,1,2,50000.0,0.01,2,", z, " 1.025,13.2,0.0,80.0\n", w2,
       0.002, 0.10, 1.025, 0, 0.0005 / k132, -std::sqrt(0.008 * 0.008 - 0.0005 * 0.0005) / k132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = replaced(fx, head, c.head);
    // The impedance line and both winding lines follow one another, so they are replaced as one
    // piece. Rows with a shorter winding line leave the ratings and the fields after them to their
    // defaults.
    text = replaced(text, z + w1 + w2, c.z + c.w1 + c.w2);
    const PowerCase pc = read_power_case(text, "fx33.raw");
    const CaseBranch& t = pc.branches[2];
    EXPECT_NEAR(t.r, c.r, 1e-15);
    EXPECT_NEAR(t.x, c.x, 1e-15);
    EXPECT_NEAR(t.tap, c.tap, 1e-15);
    EXPECT_EQ(t.shift_deg, c.shift);
    // The magnetising branch is put at bus I, the 201 side, as a shunt. Rows with CM 1 and no
    // magnetising values expect 0, so nothing else may add a shunt at this bus.
    EXPECT_NEAR(bus(pc, 201).Gs, c.g, 1e-15);
    EXPECT_NEAR(bus(pc, 201).Bs, c.b, 1e-15);
  }
}

// One transformer, x = 0.20912 p.u. on the system's 100 MVA, r = 0.004,
// written in each impedance code, on a winding MVA base of 50 MVA and of
// 100, with its nominal voltage NOMV1 13.2 kV on the 13.8 kV bus, NOMV1 =
// BASKV and NOMV1 = 0: the format puts every code on the winding voltage
// base, so each is that one branch.
TEST(RawCase, OneTransformerInEveryImpedanceCodeIsOneBranch) {
  const std::string fx = import_case("fx33.raw");
  const std::string head = " 201, 101, 0,'1 ',1,2,1,0.0,0.0,2,";
  const std::string z = " 0.002, 0.10, 80.0\n";
  const std::string w1 = " 1.025,0.0,0.0,80.0,90.0,100.0,0,0,1.1,0.9,1.1,0.9,33,0,0.0,0.0,0.0\n";
  const double r = 0.004, x = 0.20912;
  // R, X and S are the numbers as written in the file, in the units of the code: for CZ 3, R is in
  // watts and X is the magnitude of z.
  struct Code {
    int cz;
    double R, X, S;  // line 2 as the code writes it
  };
  // CZ 3: the load loss r S12 / S · S12 MW, in W, and |z| on S12.
  const Code codes[] = {{1, r, x, 100.0},
                        {2, r / 2, x / 2, 50.0},
                        {2, r, x, 100.0},
                        {3, r / 2 * 50 * 1e6, std::hypot(r, x) / 2, 50.0},
                        {3, r * 100 * 1e6, std::hypot(r, x), 100.0}};
  // Five ways of writing the impedance times three nominal voltages, 15 files for one branch. For
  // CZ 3 on 50 MVA the loss is 0.002 * 50 * 1e6 = 100000 W; read back it is 0.002 on 50 MVA and
  // 0.004 on 100.
  for (const Code& code : codes)
    for (const char* nominal : {"13.2", "13.8", "0.0"}) {
      SCOPED_TRACE("CZ " + std::to_string(code.cz) + " on " + shortest(code.S) + " MVA, NOMV1 " + nominal);
      // The inner call changes only CZ, the middle one of the three codes, and leaves CW and CM at
      // 1.
      std::string text = replaced(fx, head, replaced(head, "1,2,1,", "1," + std::to_string(code.cz) + ",1,"));
      // The values pass through text, so shortest has to write enough digits for them to come back
      // within the 1e-15 checked below.
      text = replaced(text, z + w1,
                      " " + shortest(code.R) + ", " + shortest(code.X) + ", " + shortest(code.S) + "\n" +
                          replaced(w1, "1.025,0.0,", std::string("1.025,") + nominal + ","));
      // The branch is taken by value: the case is a temporary that ends with this statement, and a
      // reference into its list would be left dangling.
      const CaseBranch t = read_power_case(text, "fx33.raw").branches[2];
      EXPECT_NEAR(t.r, r, 1e-15);
      EXPECT_NEAR(t.x, x, 1e-15);
      // With CW 1 the ratio is in per unit of the bus base voltage, so NOMV1 must not alter it.
      EXPECT_EQ(t.tap, 1.025);
    }
}

TEST(RawCase, AThreeWindingStatusTakesItsWindingsOut) {
  const std::string fx = import_case("fx33.raw");
  // The last 1 is the status STAT, the field the loop rewrites from 0 to 4.
  const std::string head = " 101, 102, 301,'1 ',1,1,1,0.0,-0.003,2,'T3W         ',1,";
  // STAT: 0 all out, 1 all in, 2 winding 2 out, 3 winding 3 out, 4 winding 1 out.
  const bool in[5][3] = {{false, false, false}, {true, true, true}, {true, false, true}, {true, true, false}, {false, true, true}};
  for (int status = 0; status <= 4; ++status) {
    SCOPED_TRACE(status);
    const std::string text = replaced(fx, head, replaced(head, "'T3W         ',1,", "'T3W         '," + std::to_string(status) + ","));
    const PowerCase c = read_power_case(text, "fx33.raw");
    // The windings are branches 3 to 5. A winding that is out keeps its place, marked out of
    // service, so the indices hold for all five values.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.branches[3 + k].in_service, in[status][k]) << "winding " << k + 1;
    // With all three windings out nothing connects the star bus, so it has to be marked isolated;
    // with at least two in, it is an ordinary load bus.
    EXPECT_EQ(bus(c, 1001).type, status == 0 ? kCaseIsolated : kCasePQ);
    // The magnetising branch goes with winding 1.
    EXPECT_DOUBLE_EQ(bus(c, 101).Bs, in[status][0] ? -0.003 : 0.0);
  }
}

// Fields split at commas or blanks, empty ones and those left off taking
// their defaults, quotes holding commas and slashes, tabs, CR line ends.
TEST(RawCase, ReadsFieldsAsTheFormatWritesThem) {
  const std::string fx = import_case("fx33.raw");
  const std::string plain = convert_case(read_power_case(fx, "fx33.raw"), 301).windsystem;
  // A tab, blanks and commas all separate fields here. The three fields left empty between commas
  // are the area, zone and owner, whose default 1 is what the fixture writes. What follows the
  // slash is dropped, its quotes included.
  std::string text = replaced(fx, " 301,'EAST 69     ', 69.0,1,1,1,1,1.0,-4.0", "301\t'EAST 69'  69.0 , 1 ,,,, 1.0 -4.0 / a comment, with 'quotes'");
  // The identifier stands without quotes, and the area and zone are empty.
  text = replaced(text, " 301,'1 ',1,1,1,30.0,10.0", " 301,1,1,,,30.0,10.0");
  // Within quotes the comma must not split the field, nor the slash start a comment.
  text = replaced(text, "'AREA ONE    '", "'AREA, ONE / 1'");
  EXPECT_EQ(convert_case(read_power_case(text, "fx33.raw"), 301).windsystem, plain);
  std::string cr = text;
  // Lone CR characters now end the lines, with no LF left in the text.
  for (char& c : cr)
    if (c == '\n') c = '\r';
  EXPECT_EQ(convert_case(read_power_case(cr, "fx33.raw"), 301).windsystem, plain);
  // A closed switching device of v35 is a branch of its X; a line's end
  // shunts go to its buses while it is in service.
  std::string v35 = import_case("fx35.raw");
  // The two devices differ in their status field, 1 and 0, apart from identifier and name. The
  // 0.0001 after the identifier is X.
  v35 = replaced(v35, "0 / END OF SYSTEM SWITCHING DEVICE DATA",
                 " 102, 301,'1 ',0.0001,0,0,0,0,0,0,0,0,0,0,0,0,1,1,1,2,'BRK 102-301 '\n"
                 " 102, 301,'2 ',0.0001,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,2,'OPEN'\n0 / END OF SYSTEM SWITCHING DEVICE DATA");
  // The four zeros are GI, BI, GJ and BJ; the length 42.0 at the end makes the key point to the
  // circuit in service. The shunts add to what the buses have: 0.02 - 0.003 = 0.017 at bus 101 and
  // 0.27 + 0.04 = 0.31 at bus 102.
  v35 = replaced(v35, "0.0,0.0,0.0,0.0,1,1,42.0", "0.01,0.02,0.03,0.04,1,1,42.0");
  const PowerCase c = read_power_case(v35, "fx35.raw");
  // Six branches and the two devices. The open one is kept, out of service, and both stand after
  // the lines and before the transformers, which therefore move up by two.
  ASSERT_EQ(c.branches.size(), 8u);
  EXPECT_EQ(c.branches[2].from, 102);
  EXPECT_EQ(c.branches[2].to, 301);
  EXPECT_EQ(c.branches[2].r, 0.0);
  EXPECT_EQ(c.branches[2].x, 0.0001);
  EXPECT_TRUE(c.branches[2].in_service);
  EXPECT_FALSE(c.branches[3].in_service);
  EXPECT_DOUBLE_EQ(bus(c, 101).Gs, 0.01);
  EXPECT_DOUBLE_EQ(bus(c, 101).Bs, 0.02 - 0.003);
  EXPECT_DOUBLE_EQ(bus(c, 102).Gs, 0.03);
  EXPECT_DOUBLE_EQ(bus(c, 102).Bs, 0.27 + 0.04);
}

TEST(RawCase, RefusesWhatTheModelCannotRepresentAtItsLine) {
  const std::string v33 = import_case("fx33.raw");
  const std::string v35 = import_case("fx35.raw");
  // Puts a record just before the line that closes its section, so it becomes the section's last
  // record and takes the number that closing line had.
  auto in_section = [](const std::string& text, const std::string& section, const std::string& record) {
    const std::string end = "0 / END OF " + section + " DATA";
    return replaced(text, end, record + "\n" + end);
  };
  // The zero after 1.01 is IREG, the bus whose voltage the generator regulates. One row changes it
  // to 102, another lengthens the record by the fields up to WMOD and WPF.
  const std::string gen201 = " 201,'1 ',60.0,10.0,40.0,-20.0,1.01,0,75.0,0.0,0.25,0.0,0.0,1.0,1,100.0,70.0,5.0,1,1.0";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a multi-terminal DC system", in_section(v33, "MULTI-TERMINAL DC", "'MT1', 2, 2, 1"),
       "fx.raw:36: the MULTI-TERMINAL DC data hold a multi-terminal DC system"},
      {"a FACTS device", in_section(v33, "FACTS DEVICE", "'SVC1', 102, 0, 1"), "fx.raw:43: the FACTS DEVICE data hold a FACTS device"},
      {"a GNE device", in_section(v33, "GNE", "'GNE1', 'model', 1"), "fx.raw:46: the GNE data hold a GNE device"},
      {"an induction machine", in_section(v33, "INDUCTION MACHINE", " 301,'M1',1,1,1,1,1,1,1,2,5.0"),
       "fx.raw:47: the INDUCTION MACHINE data hold an induction machine: its power depends on its slip"},
      {"a revision the reader does not know", replaced(v33, "100.00, 33,", "100.00, 31,"),
       "fx.raw:1: revision 31 of the RAW format: versions 32, 33, 34 and 35 are read"},
      {"no revision anywhere", replaced(v33, "100.00, 33, 0, 1, 60.00  / PSS(R)E-33", "100.00 / a case"),
       "fx.raw:1: the case identification gives no revision REV"},
      {"no system base", replaced(v33, "0, 100.00, 33,", "0, , 33,"), "fx.raw:1: the case identification gives no system base SBASE"},
      {"a system base of 0", replaced(v33, "0, 100.00, 33,", "0, 0.0, 33,"), "fx.raw:1: the system base SBASE must be above 0"},
      {"remote voltage control from a file not at its operating point",
       replaced(v33, gen201, replaced(gen201, "1.01,0,75.0", "1.01,102,75.0")),
       "fx.raw:5: bus 102 is at 0.995 p.u. in the file, not at the 1.01 p.u. its remote generators hold: the file is not at "
       "the operating point from which the 20-bus format can hold their own voltages instead"},
      {"a wind machine's power-factor mode", replaced(v33, gen201, gen201 + ",1,1.0,1,1.0,1,1.0,3,0.95"),
       "fx.raw:15: the generator's reactive power follows its power factor WPF (WMOD = 3)"},
      {"distributed generation on a load",
       replaced(import_case("fx34.raw"), " 301,'1 ',1,1,1,30.0,10.0,0.0,0.0,0.0,0.0,1,1,0,0.0,0.0,0",
                " 301,'1 ',1,1,1,30.0,10.0,0.0,0.0,0.0,0.0,1,1,0,5.0,0.0,1"),
       "fx.raw:17: the load carries distributed generation"},
      {"a negative bus J", replaced(v33, " 101, 102,'1 ',0.005", " 101, -102,'1 ',0.005"),
       "fx.raw:18: the branch's bus J is negative"},
      {"a bus named by its name", replaced(v33, " 301,'1 ',1,1,1,30.0", " 'EAST 69','1 ',1,1,1,30.0"),
       "fx.raw:11: field 1 (I) of the load names a bus by its name \"EAST 69\"; write its number"},
      {"a bus number beyond PSS/E's largest", replaced(v33, " 301,'EAST 69 ", " 999998,'EAST 69 "),
       "fx.raw:7: field 1 (I) of the bus must be a bus number 1..999997, not \"999998\""},
      {"a bus number out of every range", replaced(v33, " 301,'EAST 69 ", " 1e99,'EAST 69 "),
       "fx.raw:7: field 1 (I) of the bus is not a whole number in range: \"1e99\""},
      {"a load at a bus the file does not have", replaced(v33, " 301,'1 ',1,1,1,30.0", " 302,'1 ',1,1,1,30.0"),
       "fx.raw:11: the load is at bus 302, which the BUS data do not have"},
      {"a load given twice", replaced(v33, " 102,'2 ',0,1,1,20.0", " 102,' 1',0,1,1,20.0"),
       "fx.raw:10: the load 102 '1' is given a second time (first at line 9)"},
      {"a load at a bus without a voltage", replaced(v33, "230.0,1,1,1,1,0.995,-3.1", "230.0,1,1,1,1,0.0,-3.1"),
       "fx.raw:9: the load has constant-current or constant-admittance parts, but bus 102 gives no voltage above 0"},
      {"a ratio in kV at a bus without base voltage", replaced(replaced(v33, "', 13.8,2,", "',  0.0,2,"), "'1 ',1,2,1,0.0", "'1 ',2,2,1,0.0"),
       "fx.raw:23: the ratio is given in kV (CW = 2), but bus 201 has no base voltage"},
      {"a two-winding transformer with a three-winding status", replaced(v33, "'GSU 1       ',1,", "'GSU 1       ',2,"),
       "fx.raw:21: STAT must be 0 or 1, not 2"},
      {"an impedance correction the reader does not apply",
       in_section(replaced(v33, "33,0,0.0,0.0,0.0\n 1.0,0.0\n", "33,1,0.0,0.0,0.0\n 1.0,0.0\n"), "IMPEDANCE CORRECTION",
                  " 1, 0.9, 1.1, 1.0, 1.0, 1.1, 0.95"),
       "fx.raw:21: the transformer's impedance follows impedance correction table 1 (TAB), whose factors are not applied"},
      // v34 and v35: complex factors, a table over several lines closed by 0, 0, 0.
      {"a complex correction factor on a table's second line",
       in_section(replaced(v35, "33,0,0.0,0.0,0.0\n 1.0,0.0\n", "33,1,0.0,0.0,0.0\n 1.0,0.0\n"), "IMPEDANCE CORRECTION",
                  " 1, 0.9, 1.0, 0.0, 1.1, 1.0, 0.0\n 1.2, 1.0, 0.05, 0.0, 0.0, 0.0"),
       "fx.raw:28: the transformer's impedance follows impedance correction table 1 (TAB), whose factors are not applied"},
      {"a table the file does not have", replaced(v33, "33,0,0.0,0.0,0.0\n 1.0,0.0\n", "33,2,0.0,0.0,0.0\n 1.0,0.0\n"),
       "fx.raw:21: the transformer names impedance correction table 2 (TAB), which the file does not have"},
      {"a closed switch of no impedance",
       in_section(v35, "SYSTEM SWITCHING DEVICE", " 102, 301,'1 ',0.0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,1,2,'BRK'"),
       "fx.raw:27: a closed switching device of no impedance (X = 0)"},
      {"a quote left open", replaced(v33, "'GEN 13.8    '", "'GEN 13.8    "), "fx.raw:6: a string without its closing quote"},
      {"a file cut short", v33.substr(0, v33.find("0 / END OF TRANSFORMER DATA")),
       "fx.raw:29: the file ends in the TRANSFORMER data, without the 0 that closes it or the Q that ends the data"},
      {"a record cut short", v33.substr(0, v33.find(" 1.0,0.0,0.0,50.0")),
       "fx.raw:25: the file ends within this transformer record"},
      {"no title lines", replaced(v33, "FIXTURE A - FOUR BUSES, A GENERATOR STEP-UP AND A THREE-WINDING TRANSFORMER\nSECOND TITLE, may contain / and ,\n", ""),
       "fx.raw:2: the title line reads as a record (\" 101,'NORTH 230   ',230.0,3"},
      {"text after the last section", replaced(v33, "\nQ\n", "\n 1, 2, 3\nQ\n"),
       "fx.raw:48: after the last section Q ends the data"},
  };
  for (const Case& c : cases) {
    const std::string error = conversion_error(c.text);
    // The message is only the beginning of the error. Text that is accepted gives an empty error
    // and fails here, with the row named.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
  }
  // The same table with every factor 1 + j0 changes nothing and is taken.
  const std::string identity =
      in_section(replaced(v35, "33,0,0.0,0.0,0.0\n 1.0,0.0\n", "33,1,0.0,0.0,0.0\n 1.0,0.0\n"), "IMPEDANCE CORRECTION",
                 " 1, 0.9, 1.0, 0.0, 1.1, 1.0, 0.0\n 1.2, 1.0, 0.0, 0.0, 0.0, 0.0");
  // The refused table differs from this one only in the 0.05 at its last point, so the refusal
  // depends on the factors and not on TAB being set.
  EXPECT_EQ(conversion_error(identity), "");
}

// PSS/E's largest bus number is a bus like any other; an isolated bus (IDE 4)
// with a generator in service takes no part, the generator with it (a note
// says so).
TEST(RawCase, TheLargestBusNumberAndAGeneratorAtAnIsolatedBus) {
  const std::string v33 = import_case("fx33.raw");
  std::string largest = v33;
  // Bus 301 is named in three places: its own record, its load, and the third winding of the
  // transformer. Renumbering only some of them would leave a record pointing at a bus the file no
  // longer has.
  for (const char* record : {" 301,'EAST 69 ", " 301,'1 ',1,1,1,30.0", " 102, 301,'1 ',1,1,1,0.0"}) {
    const std::string was = record;
    std::string now = was;
    // Only the first "301" is replaced, which in each of the three pieces is the bus number.
    now.replace(now.find("301"), 3, "999997");
    largest = replaced(largest, was, now);
  }
  const PowerCase c = read_power_case(largest, "fx.raw");
  EXPECT_EQ(bus(c, 999997).Pd, 30.0);
  // The farm's bus is given under its new number, and the network file must be the same, so the
  // file's own bus numbers do not show in it.
  EXPECT_EQ(convert_case(c, 999997).windsystem, convert_case(read_power_case(v33, "fx.raw"), 301).windsystem);

  const std::string isolated =
      replaced(replaced(v33, " 301,'EAST 69     ', 69.0,1,1,1,1,1.0,-4.0\n",
                        " 301,'EAST 69     ', 69.0,1,1,1,1,1.0,-4.0\n 401,'LONE 69     ', 69.0,4,1,1,1,1.0,0.0\n"),
               " 101,'1 ',40.0,0.0,999.0,-999.0,1.02,0,100.0\n",
               " 101,'1 ',40.0,0.0,999.0,-999.0,1.02,0,100.0\n 401,'1 ',5.0,0.0,9.0,-9.0,1.0,0,10.0\n");
  const ConvertedCase with_isolated = convert_case(read_power_case(isolated, "fx.raw"), 301);
  EXPECT_EQ(with_isolated.windsystem, convert_case(read_power_case(v33, "fx.raw"), 301).windsystem);
  // This note comes from the conversion, not from the reading, so it is looked for in the
  // converted case. find is used because other notes may stand beside it.
  EXPECT_NE(std::find(with_isolated.notes.begin(), with_isolated.notes.end(),
                      "the generator at line 18, at bus 401, stands at an isolated bus and is left out, as MATPOWER leaves "
                      "it out"),
            with_isolated.notes.end());
  // The network built directly from the case must drop the isolated bus too, not only the
  // converted file.
  EXPECT_EQ(network_of_case(read_power_case(isolated, "fx.raw")).bus_count(),
            network_of_case(read_power_case(v33, "fx.raw")).bus_count());
}

// What utilities' files hold beyond the format, each against the same
// network written as the format writes it: the same network file, with the
// note the reading needs or none.
TEST(RawCase, UtilitiesFilesReadAsTheFormatsOwnWithANote) {
  const std::string v33 = import_case("fx33.raw");
  const std::string v32 = import_case("fx32.raw");
  // Cuts the file right after the line that closes the GNE data, so the INDUCTION MACHINE section
  // and the final Q are both gone.
  const std::string after_gne = v33.substr(0, v33.find("0 / END OF GNE DATA")) + "0 / END OF GNE DATA\n";
  const std::string induction_absent =
      "the file ends after its GNE data without Q; the sections it leaves out (INDUCTION MACHINE) are read as empty";
  const std::string gen201 = " 201,'1 ',60.0,10.0,40.0,-20.0,1.01,0,75.0";
  const std::string line2 = " 101, 102,'2 ',0.005,0.04,0.08,250.0,275.0,300.0,0.0,-0.02,0.0,0.0,0";
  // Differs from line2 only in the last field shown, the status, here 1. With the circuit out of
  // service its loss would leave no trace in the network file; in service it must be there as a
  // second path.
  const std::string parallel = " 101, 102,'2 ',0.005,0.04,0.08,250.0,275.0,300.0,0.0,-0.02,0.0,0.0,1";
  struct Case {
    const char* name;
    std::string text;
    // The same network in regular form; the two texts must convert to the same file.
    std::string as_the_format_writes_it;
    std::vector<std::string> notes;
  };
  // Version 32 ends with its GNE data, so a file of it that stops there lacks no section and needs
  // no note, unlike the rows cut from version 33. In the row of parallel circuits, ' 1' from 102
  // to 101 repeats '1 ' from 101 to 102, as neither blanks nor direction tell circuits apart; its
  // counterpart keeps '2 '. An IREG of 999 or 101 falls back to the generator's own bus, where a
  // type 1 bus such as 102 is regulated remotely.
  const Case cases[] = {
      {"the end of the file after the GNE data", after_gne, v33, {induction_absent}},
      {"a comment line after the GNE data", after_gne + "//Generated by a converter, 2024\n", v33, {induction_absent}},
      {"a comment line, CR LF, no last line end", replaced(after_gne, "\n", "\r\n") + "  // end", v33, {induction_absent}},
      {"the end of version 32 after its last section", v32.substr(0, v32.find("Q\n")) + "//Generated\n", v33, {}},
      {"a blank line in a short AREA block", replaced(v33, " 1, 101, 0.0, 10.0,'AREA ONE    '\n", "\n 1, 101, 0.0, 10.0,'AREA ONE    '\n"),
       v33, {"the blank line 31 in the AREA data is skipped"}},
      {"blank lines in two sections, one of them blanks and a tab",
       replaced(replaced(v33, "0 / END OF LOAD DATA", " \t \n0 / END OF LOAD DATA"), "0 / END OF ZONE DATA", "\n0 / END OF ZONE DATA"),
       v33, {"2 blank lines in the data are skipped: lines 12 (LOAD), 40 (ZONE)"}},
      {"blank lines at the end of the file", replaced(v33, "\nQ\n", "\nQ\n\n\n"), v33, {}},
      {"blank lines between the last section and Q", replaced(v33, "\nQ\n", "\n\n\nQ\n"), v33, {}},
      {"a comment line inside a section", replaced(v33, " 102,'2 ',0,1,1,20.0", "// the second load is out\n 102,'2 ',0,1,1,20.0"),
       v33, {}},
      {"parallel circuits with one identifier, the ends of one swapped",
       replaced(v33, line2, replaced(replaced(parallel, "'2 '", "' 1'"), " 101, 102,", " 102, 101,")),
       replaced(v33, line2, replaced(parallel, " 101, 102,", " 102, 101,")),
       {"1 circuit repeats the identifier of another between the same buses, read as parallel circuits: branch 101-102 '1' "
        "at lines 18 and 19"}},
      {"IREG naming a number that is no bus", replaced(v33, gen201, replaced(gen201, "1.01,0,", "1.01,999,")), v33,
       {"the generator 201 '1' (line 15) regulates bus 999 (IREG), which the BUS data do not have: it holds its own bus 201 "
        "at VS, as the format says for an IREG that is no type 1 or 2 bus"}},
      {"IREG naming the swing bus", replaced(v33, gen201, replaced(gen201, "1.01,0,", "1.01,101,")), v33,
       {"the generator 201 '1' (line 15) regulates bus 101 (IREG), a swing bus: it holds its own bus 201 at VS, as the "
        "format says for an IREG that is no type 1 or 2 bus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerCase pc = read_power_case(c.text, "fx33.raw");
    EXPECT_EQ(convert_case(pc, 301).windsystem,
              convert_case(read_power_case(c.as_the_format_writes_it, "fx33.raw"), 301).windsystem);
    std::vector<std::string> notes = c.notes;
    // The fixture's load gives this note in each row, so the table leaves it out.
    notes.push_back(kLoadNote);
    std::vector<std::string> given = pc.notes;
    // Both lists are sorted, so the order of the notes is free, but a note missing, added or
    // repeated fails.
    std::sort(notes.begin(), notes.end());
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, notes);
  }
}

// Q may end the data early; the sections not reached are empty.
TEST(RawCase, QEndsTheDataAtAnySection) {
  const std::string v33 = import_case("fx33.raw");
  // Q takes the place of the 0 that closes the transformer data. The same cut without Q is refused
  // in the table of refusals above; here Q closes the section and ends the file.
  const std::string cut = v33.substr(0, v33.find("0 / END OF TRANSFORMER DATA")) + "Q\n";
  const PowerCase c = read_power_case(cut, "fx33.raw");
  EXPECT_EQ(c.branches.size(), 6u);
  // Only the 12 Mvar of fixed shunt are left, 12 / 100. The 15 Mvar of switched shunt stand in a
  // later section, which Q cuts off.
  EXPECT_DOUBLE_EQ(bus(c, 102).Bs, 0.12);  // no switched shunt
}

}  // namespace
}  // namespace windflow
