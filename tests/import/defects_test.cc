// The import's defects as they were reported, one row each, on the real
// program in a temporary folder: what each case does now, its status, its
// message, and what is (or is not) written.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>

#include "import/convert.h"
#include "model/error.h"
#include "import/read_back.h"
#include "input/network_file.h"
#include "support/test_support.h"

namespace windflow {
namespace {

// Runs windflow-import on fixtures and changed copies of them, and holds the exit status, standard
// error and written files against a table of rows. The text helpers build the inputs while the
// table is filled, and some expected outputs come from running the program then on the unchanged
// fixture. The loop after the table gives each row a new folder, runs the program there and calls
// the row's own check. The second test calls read_back directly, without the program.
const std::string kCases = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/";
// The single quotes keep the path one word in the shell command, even with spaces in it.
const std::string kImport = std::string("'") + testing::kWindflowImport + "'";

std::string fixture(const std::string& name) { return testing::read_file(kCases + name); }

// Changes the first match only, so `from` must hold enough neighbouring columns to hit the
// intended row. A throw while the table is being filled ends the test before a single row has run.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture has no " + from);
  return text.replace(at, from.size(), to);
}

// The network file windflow-import writes for a case in a folder of its own.
std::string imported(const std::string& name, const std::string& text, const std::string& wind_bus) {
  testing::TempDir dir;
  dir.write(name, text);
  const testing::ProgramRun run = testing::run_in(dir, kImport + " " + name + " --wind-bus " + wind_bus + " --out out");
  // A failed run comes back as text in place of the network, so the comparison that uses it fails
  // and shows the status and message.
  if (run.status != 0) return "status " + std::to_string(run.status) + ": " + run.err;
  return dir.read("out/windsystem.txt");
}

// The text with the line that follows `line_start` (which ends the line
// before) cut after `columns`.
std::string cut_at(std::string text, const std::string& line_start, std::size_t columns) {
  // `line_start` opens with the CR LF of the line before; adding 2 steps over it to column 1. It
  // must occur in the text, and the line must be at least `columns` long, or the subtraction below
  // wraps round.
  const std::size_t begin = text.find(line_start) + 2;
  const std::size_t end = text.find("\r\n", begin);
  // The CR LF at `end` stays, so the records after the cut one keep their line numbers.
  return text.erase(begin + columns, end - begin - columns);
}

// Drops the CR of each CR LF pair and turns the remaining LF into CR, so "a\r\nb\n" becomes
// "a\rb\r" with the same number of lines.
std::string with_cr_only(std::string text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
    out += text[k] == '\n' ? '\r' : text[k];
  }
  return out;
}

// A MATPOWER case of `n` buses in a chain (the slack bus last) and `parallel`
// more branches beside the first.
std::string chain(int n, int parallel = 0) {
  std::string m = "function mpc = chain\nmpc.version = '2';\nmpc.baseMVA = 100;\nmpc.bus = [\n";
  for (int k = 1; k <= n; ++k) m += std::to_string(k) + (k == n ? " 3" : " 1") + " 1 0.5 0 0 1 1 0 230 1 1.1 0.9;\n";
  m += "];\nmpc.gen = [" + std::to_string(n) + " 0 0 100 -100 1.02 100 1 100 0];\nmpc.branch = [\n";
  // The chain has n - 1 branches, so chain(3, 120018) gives 2 + 120018 = 120020.
  for (int k = 1; k < n; ++k) m += std::to_string(k) + " " + std::to_string(k + 1) + " 0.01 0.05 0.02 0 0 0 0 0 1 -360 360;\n";
  for (int k = 0; k < parallel; ++k) m += "1 2 0.01 0.05 0 0 0 0 0 0 1 -360 360;\n";
  return m + "];\n";
}

TEST(ImportDefects, EachReportedCaseBehavesAsItShouldNow) {
  const std::string gaps = fixture("gaps.m");
  const std::string cdf = fixture("ieee14.cdf");
  // The rows for the base MVA rebuild this title from its first 31 characters, six new ones for
  // columns 32-37 and the rest from offset 37. Its length is unchanged, so only that field
  // differs.
  const std::string cdf_title = cdf.substr(0, cdf.find('\r'));
  // The rows are filled by position, so the order of these fields is the order of the values in
  // the table.
  struct Row {
    const char* name;
    std::string file;  // written as the case, its extension as given
    std::string text;
    std::string args;
    int status;
    std::string message;  // the start of standard error (empty: none)
    std::function<void(const testing::TempDir&, const testing::ProgramRun&)> check;
  };
  // Asks that the folder itself is absent, not merely empty. It suits only rows for which the loop
  // has not created "out" beforehand.
  auto nothing_written = [](const testing::TempDir& dir, const testing::ProgramRun&) {
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  };
  // Compares the whole file byte for byte. The returned function holds its own copy of the text,
  // because it is called from the loop, long after this parameter is gone.
  auto windsystem_is = [](std::string expected) {
    return [expected](const testing::TempDir& dir, const testing::ProgramRun&) {
      EXPECT_EQ(dir.read("out/windsystem.txt"), expected);
    };
  };
  // The ratio of the transformer and the charging written into its row, used to compute the two
  // shunts expected below.
  const double t = 1.05, b = 0.01;
  // The rows with a byte order mark, Ctrl-Z or CR line ends expect exactly the network of the
  // plain fixture, so these bytes must leave no trace in the output.
  const Row rows[] = {
      {"a PSS/E RAW file", "fx33.raw", fixture("fx33.raw"), "--wind-bus 301", 0, "",
       [](const testing::TempDir& dir, const testing::ProgramRun&) {
         // New numbers go to the PQ buses first, then PV, then slack, which is why 101, the lowest
         // original number, becomes bus 5.
         EXPECT_EQ(dir.read("out/busmap.csv"),
                   "bus,original_bus,type,name\n1,102,PQ,SOUTH 230\n2,301,PQ,EAST 69\n3,1001,PQ,star of T3W\n"
                   "4,201,PV,GEN 13.8\n5,101,slack,NORTH 230\n");
       }},
      {"a feeder converting its units after the data", "feeder5.m", fixture("feeder5.m"), "--wind-bus 3", 0, "",
       windsystem_is(imported("feeder5_literal.m", fixture("feeder5_literal.m"), "3"))},
      {"a transformer (ratio 1.05) with line charging", "gaps.m",
       replaced(gaps, "20\t1\t0\t0.1\t0\t", "20\t1\t0\t0.1\t0.01\t"), "--wind-bus 7", 0, "",
       [=](const testing::TempDir& dir, const testing::ProgramRun&) {
         // The transformer, then jBc/(2t²) at the from bus (20, now 4) and jBc/2 at the to bus (1, now 2).
         const std::string net = dir.read("out/windsystem.txt");
         // A transformer's row starts with a minus sign and ends with the ratio, where a line's
         // row ends with its charging. The charging therefore has to appear among the shunts.
         EXPECT_NE(net.find("\n-4 2 0 0.1 1.05\n"), std::string::npos) << net;
         // Three shunts: the fixture's own 0.05 at bus 1, then 0.01 / (2 * 1.1025), about
         // 0.004535, at bus 4 and 0.005 at bus 2.
         EXPECT_NE(net.find("\n3\n1 0 0.05\n4 0 " + shortest(b / (2 * t * t)) + "\n2 0 " + shortest(b / 2) + "\n"),
                   std::string::npos)
             << net;
       }},
      {"a CDF title without a base MVA", "ieee14.cdf", replaced(cdf, cdf_title, cdf_title.substr(0, 31) + "      " + cdf_title.substr(37)),
       "--wind-bus 7", 2, "ieee14.cdf:1: the title line gives no base MVA: columns 32-37 are blank", nothing_written},
      {"a CDF title with a base MVA of 0", "ieee14.cdf", replaced(cdf, cdf_title, cdf_title.substr(0, 31) + "   0.0" + cdf_title.substr(37)),
       "--wind-bus 7", 2, "ieee14.cdf:1: the title line's base MVA (columns 32-37) must be a number above 0, not \"0.0\"",
       nothing_written},
      {"a CDF bus number of 1e99", "ieee14.cdf", replaced(cdf, "\r\n   4  Bus 4", "\r\n1e99  Bus 4"), "--wind-bus 7", 2,
       "ieee14.cdf:6: bus number is out of range: \"1e99\"", nothing_written},
      {"a CDF branch end of 1e19", "ieee14.cdf", replaced(cdf, "\r\n   4    7", "\r\n1e19    7"), "--wind-bus 7", 2,
       "ieee14.cdf:26: tap bus is out of range: \"1e19\"", nothing_written},
      {"a MATPOWER file with a byte order mark", "gaps.m", "\xEF\xBB\xBF" + gaps, "--wind-bus 7", 0, "",
       windsystem_is(imported("gaps.m", gaps, "7"))},
      {"a MATPOWER file ending in Ctrl-Z", "gaps.m", gaps + "\x1A", "--wind-bus 7", 0, "", windsystem_is(imported("gaps.m", gaps, "7"))},
      {"a MATPOWER file of CR line ends", "gaps.m", with_cr_only(gaps), "--wind-bus 7", 0, "",
       windsystem_is(imported("gaps.m", gaps, "7"))},
      {"a CDF file with all three", "ieee14.cdf", "\xEF\xBB\xBF" + with_cr_only(cdf) + "\x1A", "--wind-bus 7", 0, "",
       windsystem_is(imported("ieee14.cdf", cdf, "7"))},
      {"a RAW file with all three", "fx33.raw", "\xEF\xBB\xBF" + with_cr_only(fixture("fx33.raw")) + "\x1A",
       "--wind-bus 301", 0, "", windsystem_is(imported("fx33.raw", fixture("fx33.raw"), "301"))},
      {"a PQ bus with Vm = -1", "gaps.m", replaced(gaps, "\t5\t1\t20\t10\t0\t5\t1\t1\t", "\t5\t1\t20\t10\t0\t5\t1\t-1\t"),
       "--wind-bus 7", 2, "gaps.m:10: bus 5 starts from a negative voltage magnitude, Vm = -1", nothing_written},
      {"120020 branches", "chain.m", chain(3, 120018), "--wind-bus 1", 2,
       "chain.m:100011: the case has 120020 branches in service; the program takes at most 100000", nothing_written},
      {"bus names with CR, ESC, a leading =, a comma and quotes", "gaps.m",
       gaps + "mpc.bus_name = {\n\t'=1+1';\n\t'five\r';\n\t'\x1b[31mred';\n\t'one, \"the first\"';\n\t'@seven';\n\t'-9';\n};\n",
       "--wind-bus 7", 0, "",
       [](const testing::TempDir& dir, const testing::ProgramRun&) {
         // Names belong to the case's bus rows by position, so '=1+1' goes to bus 400, the first
         // row, and '-9' to the isolated bus 9, which has no line here. A leading = or @ gets an
         // apostrophe, control bytes are spelled out, and a name with a comma or quotes is quoted
         // with its quotes doubled.
         EXPECT_EQ(dir.read("out/busmap.csv"),
                   "bus,original_bus,type,name\n1,5,PQ,five\\x0d\n2,1,PQ,\"one, \"\"the first\"\"\"\n3,7,PQ,'@seven\n"
                   "4,20,PV,\\x1b[31mred\n5,400,slack,'=1+1\n");
       }},
      {"a farm file of the user's in the folder", "gaps.m", gaps, "--wind-bus 7", 0, "",
       [](const testing::TempDir& dir, const testing::ProgramRun& run) {
         // The file put there before the run says "bus 7", the case's number; only that value
         // changes, and the CR LF line ends stay.
         EXPECT_EQ(dir.read("out/windfarm.txt"), "N 12\r\nbus 3\r\nspare 0\r\nk 0.5\r\nVN 0.69\r\nR1 0\r\nX1 0.08\r\nR2 0.006\r\nX2 0.09\r\nXm 2.7\r\n");
         EXPECT_NE(run.out.find("\nthe farm is out/windfarm.txt with its wind bus set to 3\n"), std::string::npos) << run.out;
       }},
      {"a farm file in the folder that windflow refuses", "gaps.m", gaps, "--wind-bus 7", 2, "out/windfarm.txt:1: ",
       [](const testing::TempDir& dir, const testing::ProgramRun&) {
         // The refused farm keeps its bytes, and no network is left beside it.
         EXPECT_EQ(dir.read("out/windfarm.txt"), "N 0\nbus 12\n");
         EXPECT_FALSE(std::filesystem::exists(dir.file("out/windsystem.txt")));
       }},
      {"code nested 10,000 levels deep", "gaps.m",
       gaps + "Vbase = " + std::string(10000, '(') + "1" + std::string(10000, ')') + ";\n", "--wind-bus 7", 2,
       "gaps.m:34: the expression nests deeper than 100 levels of parentheses, calls and signs", nothing_written},
      {"a block under a flag of 0 after the data", "flagged.m", gaps + fixture("flag_block.txt"), "--wind-bus 7", 0, "",
       windsystem_is(imported("gaps.m", gaps, "7"))},
      // The first branch of case30.m, x = 0.06, typed with a letter or a comma.
      {"a letter typed for a digit", "case30.m", replaced(fixture("case30.m"), "\t1\t2\t0.02\t0.06", "\t1\t2\t0.02\t0.O6"),
       "--wind-bus 7", 2, "case30.m:80: column 4 (\"0.O6\") is not a number", nothing_written},
      {"a letter typed for the first digit", "case30.m", replaced(fixture("case30.m"), "\t1\t2\t0.02\t0.06", "\t1\t2\t0.02\tO.06"),
       "--wind-bus 7", 2, "case30.m:80: column 4 (\"O.06\") is not a number", nothing_written},
      {"a comma typed for a point", "case30.m", replaced(fixture("case30.m"), "\t1\t2\t0.02\t0.06", "\t1\t2\t0.02\t0,06"),
       "--wind-bus 7", 2, "case30.m:80: a matrix row of 14 values where the rows below have 13", nothing_written},
      {"a CDF transformer record cut at column 80", "ieee14.cdf",
       cut_at(cdf, "\r\n   4    7", 80), "--wind-bus 7", 2,
       "ieee14.cdf:26: the record ends at column 80, inside final turns ratio (columns 77-82)", nothing_written},
      {"an islanded network", "gaps.m",
       replaced(replaced(gaps, "\t5\t7\t0.02\t0.06\t0\t0\t0\t0\t0\t0\t1", "\t5\t7\t0.02\t0.06\t0\t0\t0\t0\t0\t0\t0"),
                "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t1", "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t0"),
       "--wind-bus 5", 2, "gaps.m:13: bus 7 is joined to the reference bus by no branch in service", nothing_written},
      {"a branch in service to an isolated bus", "gaps.m",
       replaced(gaps, "\t1\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t0", "\t9\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t1"),
       "--wind-bus 7", 0, "",
       [&](const testing::TempDir& dir, const testing::ProgramRun& run) {
         // The changed row was the out-of-service branch 1-5, which the plain fixture's network
         // lacks too, so leaving out 9-5 must give the same file.
         EXPECT_EQ(dir.read("out/windsystem.txt"), imported("gaps.m", gaps, "7"));
         EXPECT_NE(run.out.find("\nnote: the branch 9-5 at line 31 ends at an isolated bus and is left out"), std::string::npos)
             << run.out;
       }},
      {"a branch of x = 1e-300", "gaps.m", replaced(gaps, "\t1\t400\t0.01\t0.04\t", "\t1\t400\t0\t1e-300\t"),
       "--wind-bus 7", 2, "gaps.m:29: the branch 1-400's impedance, r = 0 and x = 1e-300 p.u. on the 100 MVA base, is too small",
       nothing_written},
      {"a load at the wind bus", "gaps.m", gaps, "--wind-bus 5", 0, "",
       [](const testing::TempDir& dir, const testing::ProgramRun& run) {
         EXPECT_NE(dir.read("out/windsystem.txt").find("\n1 0 20 10 8 2 "), std::string::npos);  // written as the case gives it
         std::string said = run.out;  // the note's lines joined
         // Each pass replaces a line end and its six spaces of indent, 7 characters, with one
         // space. The search below then does not depend on where the note wraps.
         for (std::size_t at; (at = said.find("\n      ")) != std::string::npos;) said.replace(at, 7, " ");
         EXPECT_NE(said.find("\nnote: windsystem.txt does not take the wind bus's load (20 MW, 10 Mvar) and generation (8 MW, "
                             "2 Mvar): in the 20-bus format the farm's bus injects the machines' powers alone; --case keeps it\n"),
                   std::string::npos)
             << run.out;
       }},
      {"more than 20 buses", "chain.m", chain(25), "--wind-bus 1", 0, "",
       [](const testing::TempDir& dir, const testing::ProgramRun& run) {
         EXPECT_NE(run.out.find("\nnote: windflow takes at most 20 buses (this network has 25); the other programs "
                                "(windflow-flow,\n      windflow-sweep, windflow-limit) take any size\n"),
                   std::string::npos)
             << run.out;
         std::istringstream in(dir.read("out/windsystem.txt"));
         // The written farm is read as well, because read_network takes it along with the network;
         // INT_MAX in the next call keeps the 20-bus limit from refusing these 25.
         const WindFarm farm = testing::farm_from(dir.read("out/windfarm.txt"));
         EXPECT_EQ(read_network(in, "windsystem.txt", farm, INT_MAX).bus_count(), 25);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TempDir dir;
    dir.write(row.file, row.text);
    // The words "farm file" in a row's name select this setup, so renaming such a row, or using
    // the words in another, changes what is tested.
    if (std::string(row.name).find("farm file") != std::string::npos) {
      std::filesystem::create_directory(dir.file("out"));
      // The expected status picks the farm: a complete one for 0, otherwise one with N 0 that must
      // be refused.
      dir.write("out/windfarm.txt", row.status == 0 ? "N 12\r\nbus 7\r\nspare 0\r\nk 0.5\r\nVN 0.69\r\nR1 0\r\nX1 0.08\r\nR2 0.006\r\nX2 0.09\r\nXm 2.7\r\n"
                                                    : "N 0\nbus 12\n");
    }
    // The file name goes in unquoted, so a row's `file` must not contain spaces.
    const testing::ProgramRun run = testing::run_in(dir, kImport + " " + row.file + " " + row.args + " --out out");
    // These are EXPECT checks, so a wrong status still lets the message and the files be reported.
    EXPECT_EQ(run.status, row.status) << run.err;
    if (row.message.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      // Searching backwards from position 0 can match only at the start, so the row gives just the
      // beginning of the message.
      EXPECT_EQ(run.err.rfind(row.message, 0), 0u) << run.err;
      // One line end means one message, with no second error after it.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    if (row.check) row.check(dir, run);
  }
}

// What the converter lets through and windflow's reader would refuse stops
// at the read-back, at the case's line behind the written one.
TEST(ImportDefects, TheReadBackRefusesWhatWindflowWouldRefuseAtTheCasesLine) {
  ConvertedCase c;
  c.windsystem = "2\n1 0 0 0 0 0 0 -1\n2 3 0 0 0 0 0 1\n1\n1 2 0.01 0.1 0\n0\n";
  c.source_lines = {1, 12, 14, 1, 30, 1};
  c.wind_bus = 1;
  try {
    read_back(c, "case.m", "N 1\nbus 1\nspare 0\nk 1\nVN 0.69\nR1 0\nX1 0.08\nR2 0.006\nX2 0.09\nXm 2.7\n", "windfarm.txt");
    // Reached only when read_back accepts the network, which would otherwise pass unnoticed.
    FAIL() << "read back";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("case.m:12: windflow would refuse the converted network: windsystem.txt:2: ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace windflow
