// Published case formats: conversion of small cases written for these tests,
// every refusal at its line, and the IEEE 14-bus system typed in both formats
// solved by windflow as examples/ieee14 is solved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/case_check.h"
#include "import/convert.h"
#include "import/power_case.h"
#include "model/error.h"
#include "support/test_support.h"

namespace windflow {
namespace {

const std::string kCases = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/";
const std::string kImport = std::string("'") + testing::kWindflowImport + "'";

ConvertedCase convert(const std::string& text, long long wind_bus, const std::string& path = "gaps.m") {
  return convert_case(read_power_case(text, path), wind_bus);
}

std::string error_of(const std::string& text, long long wind_bus, const std::string& path = "gaps.m") {
  try {
    convert(text, wind_bus, path);
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    return e.what();
  }
  return "";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture has no " + from);
  return text.replace(at, from.size(), to);
}

TEST(Import, ConvertsACaseWithGapsTapsAndGeneratorsOfEveryKind) {
  const ConvertedCase c = convert(testing::read_file(kCases + "gaps.m"), 7);
  // PQ buses 5, 1, 7 (its only generator is out of service), PV bus 20, the
  // slack bus 400; the isolated bus 9 and the out-of-service branch 1-5 gone.
  EXPECT_EQ(c.windsystem,
            "5\n"
            "1 0 20 10 8 2 -0.03490658503988659 1\n"  // the PQ bus's generator kept, -2 degrees in radians
            "2 0 0 0 0 0 0 1\n"
            "3 0 10 0 0 0 0 1\n"
            "4 2 30 5 40 3 0 1.01\n"  // two generators summed, their set point
            "5 3 0 0 0 0 0 1.02\n"
            "6\n"
            "5 1 0.01 0.05 0.04\n"
            "1 4 0.02 0.08 0.02\n"
            "-4 2 0 0.1 1.05\n"  // the ratio at the from bus
            "2 5 0.01 0.04 0\n"
            "1 3 0.02 0.06 0\n"
            "3 5 0.01 0.05 0\n"  // a ratio of 1 is a line
            "1\n"
            "1 0 0.05\n");  // 5 Mvar at 1 p.u.
  EXPECT_EQ(c.busmap, "bus,original_bus,type\n1,5,PQ\n2,1,PQ\n3,7,PQ\n4,20,PV\n5,400,slack\n");
  EXPECT_EQ(c.wind_bus, 3);
}

// As distributed: block comments, comments after the values, commas, rows
// ended by a line end, continuation dots, Inf, fields to skip.
TEST(Import, ReadsMatpowerFilesAsTheyAreDistributed) {
  const std::string plain = convert(testing::read_file(kCases + "gaps.m"), 7).windsystem;
  std::string text = testing::read_file(kCases + "gaps.m");
  text = replaced(text, "mpc.version = '2';", "%{\n  mpc.bus = [ written in a block comment ];\n%}\nmpc.version = '2';");
  text = replaced(text, "\t400\t3\t0\t0\t0\t0\t1\t1.02\t0\t230\t1\t1.1\t0.9;",
                  "\t400, 3, 0, 0, 0, 0, 1, 1.02, 0, 230, 1, 1.1, 0.9 % the slack bus");
  text = replaced(text, "\t400\t0\t0\t100\t-100\t", "\t400\t0\t0\tInf\t-Inf ...\n\t");
  text += "mpc.areas = [1 400];\nmpc.gencost = [\n\t2\t0\t0\t3\t0.1\t20\t0;\n];\n";
  text += "mpc.bus_name = {\n\t'Slack %1';\n\t'It''s five';\n\t'twenty';\n\t'one';\n\t'seven';\n\t'nine';\n};\n";
  const ConvertedCase c = convert(text, 7);
  EXPECT_EQ(c.windsystem, plain);
  EXPECT_EQ(c.busmap, "bus,original_bus,type,name\n1,5,PQ,It's five\n2,1,PQ,one\n3,7,PQ,seven\n4,20,PV,twenty\n5,400,slack,Slack %1\n");
}

TEST(Import, ABaseOtherThan100MVAConvertsImpedancesAndCharging) {
  std::string text = replaced(testing::read_file(kCases + "gaps.m"), "mpc.baseMVA = 100;", "mpc.baseMVA = 50;");
  text = replaced(text, "\t5\t1\t20\t10\t0\t5\t", "\t5\t1\t20\t10\t2\t5\t");  // Gs: 2 MW at 1 p.u.
  const ConvertedCase c = convert(text, 7);
  std::istringstream lines(c.windsystem);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  EXPECT_EQ(all[7], "5 1 0.02 0.1 0.02");    // z * 100/50, b * 50/100
  EXPECT_EQ(all[9], "-4 2 0 0.2 1.05");      // the ratio stays
  EXPECT_EQ(all[1], "1 0 20 10 8 2 -0.03490658503988659 1");  // MW stay MW
  EXPECT_EQ(all.back(), "1 0.02 0.05");      // 2 MW and 5 Mvar are 0.02 and 0.05 p.u. on 100 MVA
}

TEST(Import, RefusesWhatTheProgramCannotTakeAtItsLine) {
  const std::string gaps = testing::read_file(kCases + "gaps.m");
  struct Case {
    const char* name;
    std::string text;
    long long wind_bus;
    const char* message;
  };
  const Case cases[] = {
      {"code after the data", gaps + "for k = 1:3\n  mpc.bus(k, 3) = 0;\nend\n", 7, "gaps.m:34: not a literal assignment"},
      {"a column changed otherwise than by a factor", gaps + "mpc.bus(:, 3) = mpc.bus(:, 3) + 1;\n", 7,
       "gaps.m:34: a column is only multiplied or divided by a number here, not added to"},
      {"a computed value", replaced(gaps, "mpc.baseMVA = 100;", "mpc.baseMVA = 2 * 50;"), 7,
       "gaps.m:6: not a literal assignment"},
      {"a transposed matrix", replaced(gaps, "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t1\t-360\t360;\n];", "\t7\t400\t0.01\t0.05\t0\t0\t0\t0\t1\t0\t1\t-360\t360;\n]';"), 7,
       "gaps.m:25: not a literal assignment"},
      {"a phase shifter", replaced(gaps, "0.02\t0.08\t0.02\t0\t0\t0\t0\t0", "0.02\t0.08\t0.02\t0\t0\t0\t0\t-5"), 7,
       "gaps.m:27: the branch 5-20 shifts the phase by -5 degrees"},
      {"set points that disagree", replaced(gaps, "20\t15\t3\t50\t-50\t1.01", "20\t15\t3\t50\t-50\t1.02"), 7,
       "gaps.m:20: the generators at bus 20 hold different voltages: 1.01 (line 19) and 1.02"},
      {"a branch to a bus the case does not have", replaced(gaps, "1\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t0", "8\t5\t0.03\t0.09\t0\t0\t0\t0\t0\t0\t1"), 7,
       "gaps.m:31: the branch 8-5 ends at bus 8, which the case does not have"},
      {"the wind bus a PV bus", gaps, 20, "gaps.m:11: --wind-bus 20 is a PV bus; the farm can only feed a PQ bus"},
      {"the wind bus the slack bus", gaps, 400, "gaps.m:9: --wind-bus 400 is a slack bus"},
      {"the wind bus isolated", gaps, 9, "gaps.m:1: --wind-bus 9 is an isolated bus"},
      {"the wind bus not there", gaps, 8, "gaps.m:1: --wind-bus 8 is not a bus of the case"},
      {"two slack buses", replaced(gaps, "\t1\t1\t0\t0\t0\t0\t1\t1\t0", "\t1\t3\t0\t0\t0\t0\t1\t1\t0"), 7,
       "gaps.m:1: the case has 2 reference (slack) buses"},
      {"a short row", replaced(gaps, "\t7\t2\t10\t0\t0\t0\t1\t1\t0\t230\t1\t1.1\t0.9;", "\t7\t2\t10\t0\t0\t0\t1\t1\t0\t230\t1;"), 7,
       "gaps.m:13: a matrix row of 11 values where the rows above have 13"},
      {"version 1", replaced(gaps, "function mpc = gaps", "function [baseMVA, bus, gen, branch] = gaps"), 7,
       "gaps.m:1: only MATPOWER version 2 case files"},
      {"no branch matrix", gaps.substr(0, gaps.find("%\tfbus")), 7, "gaps.m:1: the case gives no mpc.branch"},
      {"neither format", "3\n1 0 0 0 0 0 0 0\n", 1, "gaps.m:1: neither a MATPOWER case file"},
      {"a number with stray bytes", replaced(gaps, "\t5\t1\t20\t10", "\t5\t1\t20.5.\x01\t10"), 7,
       "gaps.m:10: not a number: \"20.5.\\x01\""},
      // Typos in a number: a letter for a digit, a comma for the point (two
      // values, so the row is one too long; in the first row, the rows below
      // tell that it is the odd one).
      {"a letter for a digit", replaced(gaps, "\t5\t20\t0.02\t0.08", "\t5\t20\t0.02\t0.O8"), 7,
       "gaps.m:27: column 4 (\"0.O8\") is not a number"},
      {"a comma for a point in the first row", replaced(gaps, "\t400\t5\t0.01\t0.05", "\t400\t5\t0.01\t0,05"), 7,
       "gaps.m:26: a matrix row of 14 values where the rows below have 13"},
      {"a comma for a point in the second row", replaced(gaps, "\t5\t20\t0.02\t0.08", "\t5\t20\t0.02\t0,08"), 7,
       "gaps.m:27: a matrix row of 14 values where the rows above have 13"},
      {"an if block without its end", gaps + "if 1\n  mpc.bus(:, 3) = mpc.bus(:, 3) * 2;\n", 7,
       "gaps.m:34: an if block without its end"},
      {"an if block left open after its else", gaps + "if 1\n  if 0\n  end\nelse\n  mpc = 1;\n", 7,
       "gaps.m:34: an if block without its end"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text, c.wind_bus).rfind(c.message, 0), 0u) << c.name << ": " << error_of(c.text, c.wind_bus);
}

TEST(Import, TheCommonDataFormatRefusesPhaseShiftersAndUnclosedSections) {
  const std::string cdf = testing::read_file(kCases + "ieee14.cdf");
  // Branch 4-7 (line 26) made a phase shifter, type 4.
  std::string shifter = cdf;
  const std::size_t line = shifter.find("\r\n   4    7");
  shifter[line + 2 + 18] = '4';
  EXPECT_EQ(error_of(shifter, 7, "ieee14.cdf").rfind("ieee14.cdf:26: a phase shifter (type 4)", 0), 0u)
      << error_of(shifter, 7, "ieee14.cdf");
  // A control byte in a field is shown, not written raw.
  std::string stray = cdf;
  const std::size_t bus4 = stray.find("\r\n   4  Bus 4") + 2;
  stray.replace(bus4 + 44, 4, "4\x1b.8");
  EXPECT_EQ(error_of(stray, 7, "ieee14.cdf"), "ieee14.cdf:6: load MW (columns 41-49) is not a number: \"4\\x1b.88\"");
  const std::string unclosed = cdf.substr(0, cdf.find("BRANCH DATA FOLLOWS") - 6) + "\r\n";
  EXPECT_EQ(error_of(unclosed, 7, "ieee14.cdf").rfind("ieee14.cdf:2: the section that starts here has no closing -999", 0), 0u)
      << error_of(unclosed, 7, "ieee14.cdf");
}

// A record that ends inside or before a field the reader takes is refused at
// its line, never read as the columns left (the ratio 0.978 cut at column 80
// would be 0.9); so is a branch type the format does not have.
TEST(Import, TheCommonDataFormatRefusesRecordsCutShortAndUnknownBranchTypes) {
  const std::string cdf = testing::read_file(kCases + "ieee14.cdf");
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k <= text.size();) {
      const std::size_t end = std::min(text.find("\r\n", k), text.size());
      lines.push_back(text.substr(k, end - k));
      k = end + 2;
    }
    return lines;
  };
  auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  };
  std::vector<std::string> every_line_at_80 = lines_of(cdf);
  for (std::string& line : every_line_at_80) line = line.substr(0, 80);
  std::vector<std::string> bus_4_at_40 = lines_of(cdf);
  bus_4_at_40[5].resize(40);
  std::vector<std::string> branch_4_7_at_50 = lines_of(cdf);
  ASSERT_EQ(branch_4_7_at_50[25].rfind("   4    7", 0), 0u);
  branch_4_7_at_50[25].resize(50);
  std::vector<std::string> branch_type_9 = lines_of(cdf);
  branch_type_9[25][18] = '9';
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {every_line_at_80,
       "ieee14.cdf:3: the record ends at column 80, inside base kV (columns 77-83): a bus record is read to column 122, "
       "so this one is cut short"},
      {bus_4_at_40,
       "ieee14.cdf:6: the record ends at column 40, before load MW (columns 41-49): a bus record is read to column 122, "
       "so this one is cut short"},
      {branch_4_7_at_50,
       "ieee14.cdf:26: the record ends at column 50, before MVA rating 1 (columns 51-55): a branch record is read to "
       "column 90, so this one is cut short"},
      {branch_type_9,
       "ieee14.cdf:26: branch type must be 0 (line), 1, 2 or 3 (transformer) or 4 (phase shifter), not 9"},
  };
  for (const auto& [lines, message] : cases) EXPECT_EQ(error_of(joined(lines), 7, "ieee14.cdf"), message);
}

// Columns 32-37 and nothing else: a blank or 0 there is refused (see the
// defects' table), never replaced by the year beside it.
TEST(Import, TheCommonDataFormatsBaseMVAStandsInItsColumns) {
  const std::string cdf = testing::read_file(kCases + "ieee14.cdf");
  const std::string title = cdf.substr(0, cdf.find('\r'));
  EXPECT_EQ(read_power_case(cdf, "ieee14.cdf").baseMVA, 100.0);
  // The same title shifted one column to the left: the number still stands in its columns.
  const std::string shifted = title.substr(1) + cdf.substr(title.size());
  EXPECT_EQ(read_power_case(shifted, "ieee14.cdf").baseMVA, 100.0);
  std::string on_50 = cdf;
  on_50.replace(31, 6, "  50.0");
  EXPECT_EQ(read_power_case(on_50, "ieee14.cdf").baseMVA, 50.0);
}

// A published case above 20 buses, with transformers that carry charging:
// the converted network's admittance matrix is the one of the case's model.
TEST(Import, TheIeee300CaseConvertsToItsAdmittanceMatrix) {
  const PowerCase c = read_power_case(testing::read_file(testing::bench_case("case300.m")), "case300.m");
  int charged = 0;
  for (const CaseBranch& br : c.branches) charged += br.in_service && br.tap != 0.0 && br.tap != 1.0 && br.b != 0.0;
  EXPECT_EQ(charged, 4);
  const ConvertedCase converted = convert_case(c, 3);
  EXPECT_EQ(converted.buses, 300);
  testing::expect_same_admittance(c, converted);
}

// busmap.csv opens in a spreadsheet as text: RFC 4180 quoting, control
// bytes shown, no formula.
TEST(Import, BusNamesAreWrittenSoASpreadsheetShowsThemAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"Bus 4 HV", "Bus 4 HV"},       {"one, two", "\"one, two\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=SUM(A1)", "'=SUM(A1)"},     {"+1", "'+1"},                {"-9", "'-9"},
      {"@x", "'@x"},                 {"a=b", "a=b"},               {" padded ", "\" padded \""},
      {"tab\tand\nline", "tab\\x09and\\x0aline"}, {"\x7f", "\\x7f"},  {"", ""},
      {"风电场", "风电场"},
  };
  for (const auto& [name, field] : cases) EXPECT_EQ(csv_field(name), field) << name;
}

// The bus table of a windflow run: voltage and angle as printed, by bus.
std::map<int, std::pair<std::string, std::string>> bus_table(const std::string& report) {
  std::map<int, std::pair<std::string, std::string>> table;
  std::istringstream in(report);
  bool in_table = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("节点号   电压幅值", 0) == 0) {
      in_table = true;
      continue;
    }
    std::istringstream fields(line);
    int bus = 0;
    std::string V, theta;
    if (!in_table || !(fields >> bus >> V >> theta)) {
      in_table = false;
      continue;
    }
    table[bus] = {V, theta};
  }
  return table;
}

// The IEEE 14-bus system typed in every format (with the example's capacitor
// at the wind bus 7; in RAW with other winding and impedance codes in each
// version, and loads of every kind) solves to the bus voltages and angles of
// examples/ieee14, bus by bus through the map.
TEST(ImportProgram, TheIeee14CaseInEveryFormatSolvesAsTheExample) {
  testing::TempDir example;
  example.write("windfarm.txt", testing::read_file(testing::example_dir("ieee14") + "windfarm.txt"));
  example.write("windsystem.txt", testing::read_file(testing::example_dir("ieee14") + "windsystem.txt"));
  ASSERT_EQ(testing::run_program(example, "17\n").status, 0);
  const auto expected = bus_table(example.read("result.txt"));
  // The example numbers the published buses so: published 4 is its bus 1, ...
  const std::map<int, int> example_bus = {{4, 1}, {5, 2}, {7, 3}, {9, 4}, {10, 5}, {11, 6}, {12, 7},
                                          {13, 8}, {14, 9}, {2, 10}, {3, 11}, {6, 12}, {8, 13}, {1, 14}};
  for (const char* name : {"ieee14.m", "ieee14.cdf", "ieee14_v33.raw", "ieee14_v34.raw", "ieee14_v35.raw"}) {
    SCOPED_TRACE(name);
    testing::TempDir dir;
    const testing::ProgramRun run = testing::run_in(dir, kImport + " '" + kCases + name + "' --wind-bus 7");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(testing::run_program(dir, "17\n").status, 0);
    const auto solved = bus_table(dir.read("result.txt"));
    std::istringstream map(dir.read("busmap.csv"));
    std::string row;
    std::getline(map, row);
    EXPECT_EQ(row, "bus,original_bus,type,name");
    int rows = 0;
    while (std::getline(map, row)) {
      std::istringstream fields(row);
      std::string bus, original;
      std::getline(fields, bus, ',');
      std::getline(fields, original, ',');
      const int here = example_bus.at(std::stoi(original));
      EXPECT_EQ(solved.at(std::stoi(bus)), expected.at(here)) << "published bus " << original;
      ++rows;
    }
    EXPECT_EQ(rows, 14);
  }
}

TEST(ImportProgram, WritesAllThreeFilesOrNone) {
  testing::TempDir dir;
  const std::string gaps = "'" + kCases + "gaps.m'";
  testing::ProgramRun run = testing::run_in(dir, kImport + " " + gaps + " --wind-bus 7 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  // The wind bus 7 carries a load of 10 MW, which windflow's format leaves out.
  EXPECT_EQ(run.out,
            "wrote out/windsystem.txt (5 buses, the wind bus 7 is bus 3), out/busmap.csv and out/windfarm.txt\n"
            "note: windsystem.txt does not take the wind bus's load (10 MW, 0 Mvar): in the 20-bus format the\n"
            "      farm's bus injects the machines' powers alone; --case keeps it\n");
  const std::string farm = dir.read("out/windfarm.txt");
  EXPECT_EQ(farm.rfind("generators_N 30\nwind_bus 3\n", 0), 0u) << farm;
  // The template is a farm windflow reads, and the network solves.
  EXPECT_EQ(testing::run_in(dir, std::string("(cd out && echo 11 | '") + testing::kWindflow + "' > /dev/null)").status, 0);

  // A farm of one's own keeps every byte but its wind bus.
  dir.write("farm.txt", "\xEF\xBB\xBF台数   30\r\n节点 12\r\nspare 0\r\nk 1\r\nVN 0.69\r\nR1 0\r\nX1 0.08\r\nR2 0.006\r\nX2 0.09\r\nXm 2.7\r\n");
  run = testing::run_in(dir, kImport + " " + gaps + " --wind-bus 7 --farm farm.txt --out own");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("own/windfarm.txt"),
            "\xEF\xBB\xBF台数   30\r\n节点 3\r\nspare 0\r\nk 1\r\nVN 0.69\r\nR1 0\r\nX1 0.08\r\nR2 0.006\r\nX2 0.09\r\nXm 2.7\r\n");

  // Bad input: one message, nothing written, the earlier files kept.
  for (const std::string& args : {gaps + " --wind-bus 20 --out out", gaps + " --wind-bus 7 --farm missing.txt --out out",
                                  std::string("nothing.m --wind-bus 7 --out out")}) {
    run = testing::run_in(dir, kImport + " " + args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(dir.read("out/windfarm.txt"), farm);
  }
  // A folder where busmap.csv belongs: the other two are not replaced either.
  const std::string before = dir.read("out/windsystem.txt");
  std::filesystem::remove(dir.file("out/busmap.csv"));
  std::filesystem::create_directory(dir.file("out/busmap.csv"));
  run = testing::run_in(dir, kImport + " '" + kCases + "ieee14.m' --wind-bus 7 --out out");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(dir.read("out/windsystem.txt"), before);
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) entries += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u);  // no temporary file left
}

// A case or a farm file saved as UTF-16, with its byte order mark or without.
TEST(ImportProgram, RefusesUtf16FilesSayingHowToSaveThem) {
  auto utf16 = [](const std::string& text, bool big_endian, bool mark) {
    std::string wide = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : text) wide += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
  };
  const std::string ieee14 = testing::read_file(kCases + "ieee14.m");
  const std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  struct Case {
    bool big_endian;
    bool mark;
    bool farm;  // the farm file is UTF-16, else the case
    const char* first_bytes;
  };
  for (const Case& c : {Case{false, true, false, "\"\\xff\\xfe\""}, Case{true, true, false, "\"\\xfe\\xff\""},
                        Case{false, false, false, "\"f\\x00\""}, Case{true, false, true, "\"\\x00N\""}}) {
    testing::TempDir dir;
    dir.write("case.m", c.farm ? ieee14 : utf16(ieee14, c.big_endian, c.mark));
    dir.write("farm.txt", c.farm ? utf16(farm, c.big_endian, c.mark) : farm);
    const testing::ProgramRun run = testing::run_in(dir, kImport + " case.m --wind-bus 7 --farm farm.txt --out out");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string(c.farm ? "farm.txt" : "case.m") + ":1: the file is UTF-16 (its first bytes are " +
                           c.first_bytes + "); save it as ANSI (GBK) or UTF-8\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  }
}

TEST(ImportProgram, Options) {
  testing::TempDir dir;
  dir.write("huge.m", "");
  struct Case {
    const char* args;
    int status;
    const char* fragment;
  };
  for (const Case& c : {Case{"--help", 0, "Usage: windflow-import CASEFILE --wind-bus K [--farm FILE] [--out DIR]"},
                        Case{"", 2, "no case file given"}, Case{"a.m", 2, "--wind-bus K names the farm's bus"},
                        Case{"a.m --wind-bus x", 2, "--wind-bus takes the bus number of the case, got 'x'"},
                        Case{"a.m b.m --wind-bus 1", 2, "one case file only"},
                        Case{"a.m --wind-bus 1 --frob", 2, "unknown option '--frob'"},
                        // A device given as the case is refused at once; a file larger than
                        // any case stops the reading.
                        Case{"/dev/zero --wind-bus 1", 2,
                             "/dev/zero: cannot open the file (not a regular file but a character device)"},
                        Case{"huge.m --wind-bus 1", 2, "huge.m: larger than any case file (over 16 MiB)"}}) {
    if (std::string(c.args).rfind("huge.m", 0) == 0) std::filesystem::resize_file(dir.file("huge.m"), 17u << 20);
    const testing::ProgramRun run = testing::run_in(dir, kImport + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE((run.out + run.err).find(c.fragment), std::string::npos) << c.args << ": " << run.out << run.err;
  }
}

}  // namespace
}  // namespace windflow
