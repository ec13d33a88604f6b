// The code some MATPOWER files run after their data: the published feeders'
// unit conversions give what their literal twins (converted by hand) give;
// each form is run as MATLAB runs it; anything else is refused at its line
// with the way to a literal file.
#include <gtest/gtest.h>

#include "import/convert.h"
#include "import/power_case.h"
#include "model/error.h"
#include "support/test_support.h"

namespace windflow {
namespace {

// Case files are looked up from the source directory the build passes in, so the tests do not
// depend on the directory they are run from. File names are appended directly, hence the closing
// slash.
const std::string kCases = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/";

// The text is read under the name gaps.m whatever it holds, which is why the messages expected
// below begin with "gaps.m:" and a line counted from the start of the joined text.
PowerCase read(const std::string& text) { return read_power_case(text, "gaps.m"); }

// Reads and converts, so a refusal at either step is caught. Text that goes through gives "",
// which cannot begin with an expected message, so a missing refusal fails the caller's comparison.
// An exception of another type is not caught here and fails the test by itself.
std::string error_of(const std::string& text) {
  try {
    convert_case(read(text), 7);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(MatpowerCode, FeedersImportAsPublished) {
  for (const auto& [name, conversions] : {std::pair{"feeder5", "2 unit conversions the case makes after its data (lines 57 to 60)"},
                                         std::pair{"feeder_kva", "4 unit conversions the case makes after its data (lines 56 to 64)"}}) {
    SCOPED_TRACE(name);
    const PowerCase published = read_power_case(testing::read_file(kCases + name + ".m"), name);
    const PowerCase literal = read_power_case(testing::read_file(kCases + name + "_literal.m"), name);
    // The two network files are compared as text without a tolerance: a value converted by the
    // case's code and one typed already converted must come out in the same digits.
    EXPECT_EQ(convert_case(published, 3).windsystem, convert_case(literal, 3).windsystem);
    // ASSERT stops the test before notes[0] could read past an empty list. A count of one also
    // means that the conversions of a case share a single note.
    ASSERT_EQ(published.notes.size(), 1u);
    EXPECT_EQ(published.notes[0], std::string("applied the ") + conversions);
    EXPECT_TRUE(literal.notes.empty());
    // The open tie switch stays, out of service.
    EXPECT_FALSE(published.branches.back().in_service);
  }
}

// Statements added after the data of gaps.m, and what becomes of bus 5's
// load of 20 MW (row 2 of mpc.bus) or of another value.
TEST(MatpowerCode, EachFormRunsAsMatlabRunsIt) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  // The list binds names by position to what MATPOWER's idx_bus returns, not to column numbers in
  // sequence: PD is the seventh name but stands for column 3, and BASE_KV for column 10.
  const std::string names = "[PQ, PV, REF, NONE, BUS_I, BUS_TYPE, PD, QD, GS, BS, BUS_AREA, VM, ...\n"
                            "    VA, BASE_KV, ZONE, VMAX, VMIN, LAM_P, LAM_Q, MU_VMAX, MU_VMIN] = idx_bus;\n";
  struct Case {
    const char* name;
    std::string code;
    double Pd;  // of bus 5
  };
  // Several rows tell a right reading from a near one by the value. 2 * 20 / 2 * 4 taken left to
  // right is 80; dividing by k * 4 would give 5. With -2^2 as -4, -20 / -4 is 5; as (-2)^2 it
  // would be -5. ANGMIN is the eighteenth name of its list, so plain numbering would give 360
  // instead of 240. In the row of one column from another, QD is computed before PD is scaled, so
  // it uses the 20 and not the 17.
  const Case cases[] = {
      {"kW to MW by column names", names + "mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;\n", 0.02},
      {"a scalar of the file, left to right", "k = 2;\nmpc.bus(:, 3) = 2 * mpc.bus(:, 3) / k * 4;\n", 80},
      {"^ before a sign: -2^2 is -4", "mpc.bus(:, 3) = -mpc.bus(:, 3) / -2^2;\n", 5},
      {"a sign after ^ binds to its exponent: * 2^-1 halves", "mpc.bus(:, 3) = mpc.bus(:, 3) * 2^-1;\n", 10},
      {"an element at the last row and column", "v = mpc.bus(6, 13);\nmpc.bus(:, 3) = mpc.bus(:, 3) * v;\n", 18},
      {"a -1 outside brackets is a subtraction", "a = 3 -1;\nmpc.bus(:, 3) = mpc.bus(:, 3) * a;\n", 40},
      {"an element of a matrix", names + "V = mpc.bus(2, BASE_KV) * 1e3;\nmpc.bus(:, PD) = mpc.bus(:, PD) / V * 1e4;\n",
       20.0 / 230e3 * 1e4},
      {"the names of idx_brch bind by position: ANGMIN is 12",
       "[F_BUS, T_BUS, BR_R, BR_X, BR_B, RATE_A, RATE_B, RATE_C, TAP, SHIFT, BR_STATUS, PF, QF, PT, QT, MU_SF, MU_ST, "
       "ANGMIN] = idx_brch;\nmpc.bus(:, 3) = mpc.bus(:, 3) * ANGMIN;\n",
       240},
      {"one column from another", names + "pf = 0.85;\nmpc.bus(:, QD) = mpc.bus(:, PD) * sin(acos(pf));\n"
                                          "mpc.bus(:, PD) = mpc.bus(:, PD) * pf;\n",
       17},
      // Blocks under a flag: the part MATLAB takes is run, the rest (code
      // that would be refused) skipped, an end within brackets an index.
      {"if 0: skipped", "if 0\n  mpc = ext2int(mpc);\n  for k = 1:3, mpc.bus(k, end) = 0; end\nend\n", 20},
      {"if 1: taken", "if 1\n  mpc.bus(:, 3) = mpc.bus(:, 3) * 2;\nend;\n", 40},
      {"a flag the file sets to 0, its else taken",
       "fixed = 0;\nif fixed\n  x = round(mpc.bus(end, 3));\nelse\n  mpc.bus(:, 3) = mpc.bus(:, 3) / 4;\nend\n", 5},
      {"elseif on one line", "f = 0;\nif f, mpc = 1; elseif 2, mpc.bus(:, 3) = mpc.bus(:, 3) * 3; else, mpc = 2; end\n", 60},
      {"blocks within a skipped one", "if 0\n  while 1\n    if x(end) > 0\n    end\n  end\n  mpc = 1;\nend\n", 20},
      // The deepest nesting taken, one level short of the refused.
      {"100 parentheses", "k = " + std::string(100, '(') + "2" + std::string(100, ')') + ";\nmpc.bus(:, 3) = mpc.bus(:, 3) * k;\n", 40},
      {"100 signs", "k = " + std::string(100, '-') + "2;\nmpc.bus(:, 3) = mpc.bus(:, 3) * k;\n", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PowerCase pc = read(gaps + c.code);
    // buses[1] is row 2 of mpc.bus, which is bus 5. The tolerance is relative to the expected
    // load, so the row in MW of 0.02 is held as tightly as the one of 240.
    EXPECT_NEAR(pc.buses[1].Pd, c.Pd, 1e-12 * c.Pd);
  }
  // Index 8 is the row "one column from another"; a row added above it moves the index. The
  // reactive load must be 20 * sin(acos(0.85)), about 10.54, because PD still held 20 when QD was
  // set.
  const PowerCase pf = read(gaps + cases[8].code);
  EXPECT_NEAR(pf.buses[1].Qd, 20 * std::sqrt(1 - 0.85 * 0.85), 1e-12);
  // The same form on another matrix, with the column list separated by a blank instead of a comma,
  // and with only the first six names of idx_gen bound. The checks take PG from one row and QG
  // from another, so both columns must have been divided by 10.
  const PowerCase gen = read(gaps + "[GEN_BUS, PG, QG, QMAX, QMIN, VG] = idx_gen;\nmpc.gen(:, [PG QG]) = mpc.gen(:, [PG QG]) / 10;\n");
  EXPECT_DOUBLE_EQ(gen.generators[1].Pg, 2.5);
  EXPECT_DOUBLE_EQ(gen.generators[2].Qg, 0.3);
}

TEST(MatpowerCode, RefusesAnyOtherCodeAtItsLine) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");  // 33 lines
  // The advice that ends a refusal. The loop below looks for it in the error of each row, apart
  // from the message at the start.
  const std::string way = "save the case as literal data first, for example in MATPOWER or Octave: "
                          "savecase('literal.m', loadcase('thiscase.m'))";
  struct Case {
    const char* name;
    std::string code;
    std::string message;
  };
  // Messages are given only as far as the row needs them and are matched as beginnings. Code is
  // appended to the 33 lines of gaps.m, so its first line is 34, and the call within "if 1" is
  // named at 35. The bounds 7 and 14 lie one past the element (6, 13) that the test above accepts,
  // and 101 parentheses one past its 100.
  const Case cases[] = {
      {"define_constants", "define_constants;\nmpc.bus(:, PD) = mpc.bus(:, PD) / 1e3;\n",
       "gaps.m:34: not a literal assignment, nor a unit conversion of a column that windflow-import runs"},
      {"a loop", "for k = 1:5\n  mpc.bus(k, 3) = 0;\nend\n", "gaps.m:34: not a literal assignment"},
      {"a call", "mpc = ext2int(mpc);\n", "gaps.m:34: not a literal assignment"},
      {"a call in a value", "x = round(2.5);\n", "gaps.m:34: a call of \"round\""},
      {"a column set to a number", "mpc.bus(:, 3) = 0;\n", "gaps.m:34: a column set to a number is no unit conversion"},
      {"a column by a column", "mpc.bus(:, 3) = mpc.bus(:, 3) ./ 2;\n", "gaps.m:34: more after the value: \".\""},
      {"a division by a column", "mpc.bus(:, 3) = mpc.bus(:, 3) / mpc.bus(:, 4);\n",
       "gaps.m:34: a column is only multiplied or divided by a number, not by a column"},
      {"a column raised to a power", "mpc.bus(:, 3) = mpc.bus(:, 3) ^ 2;\n",
       "gaps.m:34: a column is only multiplied or divided by a number, not raised to a power"},
      {"a name the file has not defined", "mpc.bus(:, PD) = mpc.bus(:, PD) / 1e3;\n",
       "gaps.m:34: the file has not defined \"PD\" by this line"},
      {"a column beyond the matrix", "mpc.bus(:, 14) = mpc.bus(:, 14) * 2;\n", "gaps.m:34: mpc.bus's column 14 is not one of 1..13"},
      {"an element one row beyond the last", "v = mpc.bus(7, 13);\n", "gaps.m:34: mpc.bus's row 7 is not one of 1..6"},
      {"an element one column beyond the last", "v = mpc.bus(6, 14);\n", "gaps.m:34: mpc.bus's column 14 is not one of 1..13"},
      {"two columns put in one", "mpc.bus(:, 3) = mpc.bus(:, [3 4]) * 2;\n", "gaps.m:34: 2 columns put in 1"},
      {"columns of another matrix", "mpc.bus(:, 3) = mpc.gen(:, 2) * 2;\n", "gaps.m:34: columns of mpc.gen put in mpc.bus"},
      {"a conversion before its matrix", "mpc.bus(:, 3) = mpc.bus(:, 3) * 2;\n" + gaps, "gaps.m:1: mpc.bus is not a matrix"},
      {"a division by zero", "mpc.bus(:, 3) = mpc.bus(:, 3) / 0;\n", "gaps.m:34: the conversion leaves column 3 of mpc.bus not finite in row 1 (line 9)"},
      {"a scalar of a column", "x = mpc.bus(:, 3);\n", "gaps.m:34: x would be a column"},
      {"a computed field", "mpc.baseMVA2 = 2 * 50;\n", "gaps.m:34: not a literal assignment"},
      {"an if of a condition", "if mpc.baseMVA > 50\n  mpc.bus(:, 3) = mpc.bus(:, 3) * 2;\nend\n",
       "gaps.m:34: not a literal assignment"},
      {"an if of a name the file has not set", "if fixed\nend\n", "gaps.m:34: not a literal assignment"},
      {"code in the part taken", "if 1\n  mpc = ext2int(mpc);\nend\n", "gaps.m:35: not a literal assignment"},
      // Nesting beyond any conversion stops at its line, before the stack does.
      {"101 parentheses", "Vbase = " + std::string(101, '(') + "1" + std::string(101, ')') + ";\n",
       "gaps.m:34: the expression nests deeper than 100 levels of parentheses, calls and signs"},
      {"10,000 parentheses", "Vbase = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";\n",
       "gaps.m:34: the expression nests deeper than 100 levels of parentheses, calls and signs"},
      {"200,000 signs", "k = " + std::string(200000, '-') + "1;\n",
       "gaps.m:34: the expression nests deeper than 100 levels of parentheses, calls and signs"},
      {"calls within calls", "k = " + [] { std::string s; for (int k = 0; k < 150; ++k) s += "sin("; return s; }() + "1" +
                                 std::string(150, ')') + ";\n",
       "gaps.m:34: the expression nests deeper than 100 levels of parentheses, calls and signs"},
  };
  for (const Case& c : cases) {
    const std::string text = c.message.rfind("gaps.m:1:", 0) == 0 ? c.code : gaps + c.code;
    const std::string error = error_of(text);
    // rfind with position 0 can match only at the start, so this asks whether the error begins
    // with the message. An empty error gives npos and fails.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    EXPECT_NE(error.find(way), std::string::npos) << c.name << ": " << error;
  }
}

// A published case keeps code for another use under a flag it sets to 0
// (flag_block.txt, after the data of gaps.m): the case reads as its data
// alone; with the flag at 1 the code is refused.
TEST(MatpowerCode, ABlockUnderAFlagOfZeroIsSkippedAsMatlabSkipsIt) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  const std::string flagged = gaps + testing::read_file(kCases + "flag_block.txt");
  // The two texts are read under different file names, so the equality also needs the network file
  // to be free of the name.
  EXPECT_EQ(convert_case(read_power_case(flagged, "flagged.m"), 7).windsystem,
            convert_case(read_power_case(gaps, "gaps.m"), 7).windsystem);
  std::string on = flagged;
  // Old and new text are both ten characters on one line, so the line numbers stay as they were.
  // If the flag were not in the file, find would give npos and replace would throw, failing the
  // test.
  on.replace(on.find("fixed = 0;"), 10, "fixed = 1;");
  try {
    read_power_case(on, "flagged.m");
    // Reached only when the read throws nothing; without it, code that was accepted would let the
    // test pass.
    FAIL() << "read";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("flagged.m:38: expected : before \"3\"", 0), 0u) << e.what();
  }
}

// A continued statement keeps the lines of its tokens: a fault after "..."
// is named at its own line.
TEST(MatpowerCode, AFaultAfterAContinuationIsNamedAtItsLine) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  EXPECT_EQ(error_of(gaps + "k = 2 * ...\n    3 * ...\n    1.2.3;\n").rfind("gaps.m:36: ", 0), 0u)
      << error_of(gaps + "k = 2 * ...\n    3 * ...\n    1.2.3;\n");
  std::string row = gaps;
  row.replace(row.find("\t7\t2\t10\t0"), 9, "\t7\t2 ...\n\t10\t0x");
  EXPECT_EQ(error_of(row).rfind("gaps.m:14: ", 0), 0u) << error_of(row);
}

}  // namespace
}  // namespace windflow
