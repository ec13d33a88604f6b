// Single outages end to end: windflow-flow's contingencies.csv against
// separate runs of the case with the outage written into its file (the
// branch or generator out of service, the buses it cuts off isolated); the
// emergency ratings asked; the contingency file read or refused at its
// line; the same file whatever the jobs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/csv_table.h"
#include "support/fixtures.h"
#include "support/matpower_text.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::csv_rows;
using testing::csv_rows_by;
using testing::CsvRow;
using testing::matrix_of;
using testing::with_isolated;
using testing::without_branch;
using testing::without_generator;

const std::string kFlow = std::string("'") + testing::kWindflowFlow + "'";

std::string n1_20() { return testing::read_file(testing::fixture_dir("n1_20") + "n1_20.m"); }

// Rating B in MVA (A where the case gives no B) of each branch in service,
// by "from-to (circuit)".
std::map<std::string, double> ratings_B(const std::string& text) {
  std::map<std::string, double> rating;
  std::map<std::string, int> circuits;
  for (const std::vector<std::string>& row : matrix_of(text, "mpc.branch").rows) {
    if (row[10] == "0") continue;
    const std::string pair = std::stoi(row[0]) < std::stoi(row[1]) ? row[0] + "-" + row[1] : row[1] + "-" + row[0];
    const std::string name = row[0] + "-" + row[1] + " (" + std::to_string(++circuits[pair]) + ")";
    rating[name] = std::stod(row[6]) > 0 ? std::stod(row[6]) : std::stod(row[5]);
  }
  return rating;
}

double relative(const std::string& a, const std::string& b) {
  const double x = std::stod(a), y = std::stod(b);
  return std::fabs(x - y) / std::max(std::fabs(y), 1e-300);
}

std::string exactly(double x) {
  std::ostringstream text;
  text.precision(17);
  text << x;
  return text.str();
}

// What a contingency analysis reports of a solved flow, from its own
// files: the voltage range, the buses outside the emergency band, the
// branch loaded most against rating B and the branches above it.
CsvRow expected_row(const std::string& buses_csv, const std::string& branches_csv,
                    const std::map<std::string, double>& rating) {
  CsvRow row;
  double low = HUGE_VAL, high = -HUGE_VAL;
  int outside = 0;
  for (const CsvRow& b : csv_rows(buses_csv)) {
    const double V = std::stod(b.at("V_pu"));
    if (V < low) low = V, row["V_min_pu"] = b.at("V_pu"), row["V_min_bus"] = b.at("bus");
    if (V > high) high = V, row["V_max_pu"] = b.at("V_pu"), row["V_max_bus"] = b.at("bus");
    outside += V < 0.9 || V > 1.1;
  }
  row["buses_outside_band"] = std::to_string(outside);
  double most = -1;
  int over = 0;
  std::map<std::string, int> circuits;
  for (const CsvRow& br : csv_rows(branches_csv)) {
    const std::string& f = br.at("from");
    const std::string& t = br.at("to");
    const std::string pair = std::stoi(f) < std::stoi(t) ? f + "-" + t : t + "-" + f;
    const std::string name = f + "-" + t + " (" + std::to_string(++circuits[pair]) + ")";
    const double S = std::max(std::hypot(std::stod(br.at("P_from_MW")), std::stod(br.at("Q_from_Mvar"))),
                              std::hypot(std::stod(br.at("P_to_MW")), std::stod(br.at("Q_to_Mvar"))));
    const double loading = S / rating.at(name);
    over += loading > 1.0;
    if (loading > most) {
      most = loading;
      row["max_loading_branch"] = "branch " + name;
      row["max_loading_MVA"] = exactly(S);
      row["max_loading_pct"] = exactly(100 * loading);
    }
  }
  row["branches_over_rating"] = std::to_string(over);
  return row;
}

const char* const kFarm13 = "N 20\nbus 13\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n";

// Two farms, the examples' at the end of the radial feeder (bus 20) and one
// at bus 13: each outage against the case written without the element (and
// with the buses it cuts off isolated), solved alone.
TEST(ContingencyFlow, EachOutageIsTheCaseWrittenWithoutIt) {
  const std::string text = n1_20();
  const std::string farm20 = testing::read_file(testing::fixture_dir("n1_20") + "windfarm.txt");
  testing::TempDir dir;
  dir.write("n1_20.m", text);
  dir.write("farm20.txt", farm20);
  dir.write("farm13.txt", kFarm13);
  dir.write("list.csv", "kind,from,to,circuit\nbranch,5,8,1\nbranch,15,16,1\nbranch,19,20,\ngen,2,,2\nbranch,8,11,2\n");
  const testing::ProgramRun run =
      testing::run_in(dir, kFlow + " --case n1_20.m --farm farm20.txt --farm farm13.txt --contingencies list.csv --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = csv_rows_by(dir.read("out/contingencies.csv"), "contingency");
  ASSERT_EQ(rows.size(), 5u);

  const struct {
    const char* contingency;
    std::string written;  // the case with the outage in its file
    const char* farms;
    const char* status;
    const char* note;
  } outages[] = {
      {"branch 5-8 (1)", without_branch(text, "5", "8", 1), "--farm farm20.txt --farm farm13.txt", "solved", ""},
      {"branch 15-16 (1)", with_isolated(without_branch(text, "15", "16", 1), {"16", "17"}),
       "--farm farm20.txt --farm farm13.txt", "solved", "2 buses cut off from the slack (8.4 MW of load lost): 16, 17"},
      {"branch 19-20 (1)", with_isolated(without_branch(text, "19", "20", 1), {"20"}), "--farm farm13.txt", "radial",
       "1 bus cut off from the slack (1.2 MW of load lost): 20; the farm at bus 20 tripped"},
      {"gen 2 (2)", without_generator(text, "2", 2), "--farm farm20.txt --farm farm13.txt", "solved", ""},
  };
  for (const auto& o : outages) {
    SCOPED_TRACE(o.contingency);
    const CsvRow& row = rows.at(o.contingency);
    EXPECT_EQ(row.at("status"), o.status);
    EXPECT_EQ(row.at("note"), o.note);
    EXPECT_EQ(row.at("lambda_max"), "1");
    testing::TempDir alone;
    alone.write("case.m", o.written);
    alone.write("farm20.txt", farm20);
    alone.write("farm13.txt", kFarm13);
    const testing::ProgramRun single = testing::run_in(alone, kFlow + " --case case.m " + o.farms + " --out out");
    ASSERT_EQ(single.status, 0) << single.err;
    const CsvRow expected = expected_row(alone.read("out/buses.csv"), alone.read("out/branches.csv"), ratings_B(o.written));
    for (const char* exact : {"V_min_bus", "V_max_bus", "buses_outside_band", "max_loading_branch", "branches_over_rating"})
      EXPECT_EQ(row.at(exact), expected.at(exact)) << exact;
    for (const char* figure : {"V_min_pu", "V_max_pu", "max_loading_MVA", "max_loading_pct"})
      EXPECT_LT(relative(row.at(figure), expected.at(figure)), 1e-9) << figure;
  }

  // Either circuit of the double feed to bus 11 alone: no operating point,
  // the farms or none.
  EXPECT_EQ(rows.at("branch 8-11 (2)").at("status"), "base_infeasible");
  EXPECT_EQ(rows.at("branch 8-11 (2)").at("V_min_pu"), "");
  testing::TempDir alone;
  alone.write("case.m", without_branch(text, "8", "11", 2));
  alone.write("farm20.txt", farm20);
  const testing::ProgramRun single = testing::run_in(alone, kFlow + " --case case.m --farm farm20.txt --out out");
  EXPECT_EQ(single.status, 3);
  EXPECT_NE(single.err.find("no power flow solution, even without the farms"), std::string::npos) << single.err;
}

// Branch 2-3 of IEEE 14 out: branch 3-4 carries the most, held to the
// rating asked (35, 42, 49 MVA: A, B, C); 6-11 has rating A alone, which
// every letter takes.
TEST(ContingencyFlow, TheRatingAskedHoldsTheBranchesAfterTheOutage) {
  testing::TempDir dir;
  const std::string from = testing::fixture_dir("ieee14_rated");
  dir.write("case.m", testing::read_file(from + "ieee14_rated.m"));
  dir.write("windfarm.txt", testing::read_file(from + "windfarm.txt"));
  dir.write("list.csv", "branch,2,3,1\n");
  for (const auto& [letter, rating] : std::map<std::string, std::string>{{"A", "35"}, {"B", "42"}, {"C", "49"}}) {
    SCOPED_TRACE(letter);
    const testing::ProgramRun run =
        testing::run_in(dir, kFlow + " --case case.m --contingencies list.csv --rating-n1 " + letter + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const CsvRow row = csv_rows(dir.read("out/contingencies.csv")).at(0);
    EXPECT_EQ(row.at("max_loading_branch"), "branch 3-4 (1)");
    EXPECT_EQ(row.at("max_loading_rating_MVA"), rating);
  }
}

TEST(ContingencyFlow, JobsOneAndFourWriteTheSameFile) {
  testing::TempDir dir;
  dir.write("n1_20.m", n1_20());
  dir.write("windfarm.txt", testing::read_file(testing::fixture_dir("n1_20") + "windfarm.txt"));
  std::string files[2];
  for (int k = 0; k < 2; ++k) {
    const std::string jobs = k == 0 ? "1" : "4";
    const testing::ProgramRun run =
        testing::run_in(dir, kFlow + " --case n1_20.m --contingencies all --jobs " + jobs + " --out out" + jobs);
    ASSERT_EQ(run.status, 0) << run.err;
    files[k] = dir.read("out" + jobs + "/contingencies.csv");
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(csv_rows(files[0]).size(), 25u);
}

// The contingency file: its forms taken, and each fault refused at its line
// with the field named, status 2 and no file written.
TEST(ContingencyFlow, TheFileIsReadOrRefusedAtItsLine) {
  const struct {
    const char* name;
    std::string list;
    int status;
    const char* message;  // standard error, whole
  } cases[] = {
      {"a header, capitals, an empty circuit, CR LF and a byte order mark",
       "\xef\xbb\xbfKind,From,To,Circuit\r\nBranch,8,11,\r\nbranch,11,8,2\r\nGEN,2,,1\r\n", 0, ""},
      {"no row", "kind,from,to,circuit\n", 2, "list.csv:1: the file lists no contingency (rows of kind,from,to,circuit)\n"},
      {"too few fields", "branch,5\n", 2,
       "list.csv:1: 2 fields; a contingency is kind,from,to,circuit (e.g. branch,25,27,1 or gen,22,,1)\n"},
      {"a kind of neither", "branch,5,8,1\nline,5,8,1\n", 2, "list.csv:2: the kind \"line\" is neither branch nor gen\n"},
      {"a bus not of the case", "branch,5,99,1\n", 2, "list.csv:1: bus 99 is not a bus of n1_20.m\n"},
      {"a bus that is no number", "branch,5,8x,1\n", 2, "list.csv:1: to \"8x\" is not a bus number\n"},
      {"no branch between the buses", "branch,5,20,1\n", 2, "list.csv:1: no branch joins buses 5 and 20 in n1_20.m\n"},
      {"a circuit beyond the branches", "branch,8,11,3\n", 2,
       "list.csv:1: buses 8 and 11 are joined by 2 branches, not by a circuit 3\n"},
      {"a circuit of 0", "branch,8,11,0\n", 2, "list.csv:1: the circuit \"0\" is not a whole number from 1\n"},
      {"a generator's to", "gen,2,3,1\n", 2,
       "list.csv:1: a generator's outage names its bus in from and leaves to empty, got to \"3\"\n"},
      {"a bus without a generator", "gen,5,,1\n", 2, "list.csv:1: bus 5 has no generator in service\n"},
      {"a generator beyond the bus's", "gen,2,,3\n", 2, "list.csv:1: bus 2 has 2 generators in service, not a generator 3\n"},
      {"the slack's only generator", "gen,1,,1\n", 2,
       "list.csv:1: generator 1 of bus 1 is the slack bus's only one, which holds the network's angle and balance: "
       "its outage is no power flow\n"},
      {"listed twice", "branch,5,8,1\nbranch,19,20,1\nbranch,8,5,\n", 2,
       "list.csv:3: branch 5-8 (1) is listed already, at line 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("n1_20.m", n1_20());
    dir.write("windfarm.txt", testing::read_file(testing::fixture_dir("n1_20") + "windfarm.txt"));
    dir.write("list.csv", c.list);
    const testing::ProgramRun run =
        testing::run_in(dir, kFlow + " --case n1_20.m --contingencies list.csv --out out");
    EXPECT_EQ(run.status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(csv_rows(dir.read("out/contingencies.csv")).size(), 3u);
      continue;
    }
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(testing::names_in(dir), (std::vector<std::string>{"list.csv", "n1_20.m", "windfarm.txt"}));
  }
}

}  // namespace
}  // namespace windflow

namespace windflow {
namespace {

// n1_20 with branch 1-4 out of service hangs the slack bus on branch 1-2
// alone: its outage cuts every other bus off (254.6 MW of load, the sum of
// the file's), the farm with them; both programs say so, the slack bus left
// alone solved as it is.
TEST(ContingencyFlow, AnOutageThatLeavesTheSlackBusAloneTripsEverything) {
  testing::TempDir dir;
  dir.write("case.m", without_branch(n1_20(), "1", "4", 1));
  dir.write("windfarm.txt", testing::read_file(testing::fixture_dir("n1_20") + "windfarm.txt"));
  dir.write("list.csv", "branch,1,2,1\n");
  const std::string note = "19 buses cut off from the slack (254.6 MW of load lost): 2, 3, 4, 5, 6, ...";
  testing::ProgramRun run = testing::run_in(dir, kFlow + " --case case.m --contingencies list.csv --out flow");
  ASSERT_EQ(run.status, 0) << run.err;
  CsvRow row = csv_rows(dir.read("flow/contingencies.csv")).at(0);
  EXPECT_EQ(row.at("status"), "radial");
  EXPECT_EQ(row.at("V_min_bus"), "1");
  EXPECT_EQ(row.at("note"), note + "; the farm at bus 20 tripped");
  run = testing::run_in(dir, std::string("'") + testing::kWindflowLimit + "' --case case.m --contingencies list.csv --out limit");
  ASSERT_EQ(run.status, 0) << run.err;
  row = csv_rows(dir.read("limit/contingencies.csv")).at(0);
  EXPECT_EQ(row.at("status"), "radial");
  EXPECT_EQ(row.at("note"), note);
}

}  // namespace
}  // namespace windflow
