// The N-1 hosting map end to end against brute force: for each bus, the
// smallest of the intact map's N_host and of the maps of separate runs, each
// on the case written without one branch (held to the emergency limits:
// the band by --v-min/--v-max, rating B written in as A); the contingency
// named there, at N_host_n1 + 1 turbines, beyond the limit it names; the
// contingencies of the farm's own bus ranked; the same files for any jobs.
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
#include "support/terminal_run.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::csv_rows;
using testing::csv_rows_by;
using testing::CsvRow;

const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";
const std::string kFlow = std::string("'") + testing::kWindflowFlow + "'";

struct Case {
  const char* fixture;
  const char* file;
};

// The buses a chain of branches in service joins to the reference bus.
std::set<std::string> joined_buses(const std::string& text) {
  std::map<std::string, std::vector<std::string>> joined;
  for (const auto& row : testing::matrix_of(text, "mpc.branch").rows)
    if (row[10] != "0") {
      joined[row[0]].push_back(row[1]);
      joined[row[1]].push_back(row[0]);
    }
  std::vector<std::string> front;
  std::set<std::string> reached;
  for (const auto& row : testing::matrix_of(text, "mpc.bus").rows)
    if (row[1] == "3") front.push_back(row[0]), reached.insert(row[0]);
  while (!front.empty()) {
    const std::string b = front.back();
    front.pop_back();
    for (const std::string& j : joined[b])
      if (reached.insert(j).second) front.push_back(j);
  }
  return reached;
}

// The case written with a branch out: out of service, the buses it cuts off
// isolated, every branch held to rating B.
std::string written_without(const std::string& text, const CsvRow& c) {
  std::string out = testing::without_branch(text, c.at("from"), c.at("to"), std::stoi(c.at("circuit")));
  const std::set<std::string> joined = joined_buses(out);
  std::set<std::string> cut;
  for (const auto& row : testing::matrix_of(out, "mpc.bus").rows)
    if (!joined.count(row[0])) cut.insert(row[0]);
  return testing::rated_B(testing::with_isolated(out, cut));
}

std::string farm_at(const std::string& farm, const std::string& bus, int N = 0) {
  std::string out;
  std::istringstream in(farm);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("bus ", 0) == 0) line = "bus " + bus;
    if (N > 0 && line.rfind("N ", 0) == 0) line = "N " + std::to_string(N);
    out += line + "\n";
  }
  return out;
}

// An outage as the test writes it into the case: its name as the program
// names it, and the case without it.
struct Written {
  std::string contingency;
  std::string text;
};

// Every branch in service, in the case's order, named as the program names it.
std::vector<Written> every_branch_written(const std::string& text) {
  std::vector<Written> list;
  std::map<std::string, int> circuits;
  for (const auto& br : testing::matrix_of(text, "mpc.branch").rows) {
    if (br[10] == "0") continue;
    const std::string pair = std::stoi(br[0]) < std::stoi(br[1]) ? br[0] + "-" + br[1] : br[1] + "-" + br[0];
    const std::string circuit = std::to_string(++circuits[pair]);
    list.push_back({"branch " + br[0] + "-" + br[1] + " (" + circuit + ")",
                    written_without(text, {{"from", br[0]}, {"to", br[1]}, {"circuit", circuit}})});
  }
  return list;
}

std::string bus_of_farm(const std::string& farm) {
  const std::size_t at = farm.find("bus ") + 4;
  return farm.substr(at, farm.find('\n', at) - at);
}

// The bus's N-1 row (hosting.csv) against windflow-flow on the case
// written without its contingency, the farm of N_host_n1 + 1 turbines at
// the bus: the element named there has the value named, beyond the
// emergency limit; where the stability limit binds, no operating point.
void expect_beyond_one_turbine_on(const std::string& written, const std::string& farm, const std::string& bus,
                                  const CsvRow& row, const std::string& also) {
  testing::TempDir dir;
  dir.write("case.m", written);
  dir.write("windfarm.txt", farm_at(farm, bus, std::stoi(row.at("N_host_n1")) + 1));
  const testing::ProgramRun run = testing::run_in(dir, kFlow + " --case case.m --out out" + also);
  const std::string& limit = row.at("n1_limited_by");
  if (limit == "nose" || limit == "fold") {
    EXPECT_EQ(run.status, 3) << run.out;
    return;
  }
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& element = row.at("n1_element");
  double value = NAN;
  bool beyond = false;
  if (limit == "voltage") {
    ASSERT_EQ(element.rfind("bus ", 0), 0u) << element;
    const CsvRow b = csv_rows_by(dir.read("out/buses.csv"), "bus").at(element.substr(4));
    value = std::stod(b.at("V_pu"));
    beyond = value < 0.9 || value > 1.1;
  } else {
    ASSERT_EQ(limit, "thermal");
    // "branch F-T", or "branch F-T (c)" where parallel branches join F and T.
    const std::string ends = element.substr(7, element.find(' ', 7) - 7);
    const int circuit = element.find('(') == std::string::npos ? 1 : std::stoi(element.substr(element.find('(') + 1));
    int seen = 0;
    for (const CsvRow& br : csv_rows(dir.read("out/branches.csv"))) {
      if (br.at("from") + "-" + br.at("to") != ends || ++seen != circuit) continue;
      value = std::max(std::hypot(std::stod(br.at("P_from_MW")), std::stod(br.at("Q_from_Mvar"))),
                       std::hypot(std::stod(br.at("P_to_MW")), std::stod(br.at("Q_to_Mvar"))));
      beyond = value > std::stod(br.at("rating_MVA"));
    }
  }
  EXPECT_NEAR(value, std::stod(row.at("n1_element_value")), 1e-6 * std::fabs(value)) << element;
  EXPECT_TRUE(beyond) << element << " at " << value;
}

// windflow-limit's N-1 map of the case (--contingencies `list`) against the
// smallest of its intact map and of the maps of separate runs on each case
// of `written`, in the list's order, a later one binding only where it
// lowers the figure; at the farm's own bus, each contingency's row against
// its separate run.
void expect_brute_force(const std::string& text, const std::string& farm, const std::string& list,
                        const std::vector<Written>& written, const std::string& also = "") {
  testing::TempDir dir;
  dir.write("case.m", text);
  dir.write("windfarm.txt", farm);
  dir.write("list.csv", list);
  const testing::ProgramRun run =
      testing::run_in(dir, kLimit + " --case case.m --buses all --contingencies " + list + " --jobs 1 --out out" + also);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hosted = csv_rows_by(dir.read("out/hosting.csv"), "bus");
  const auto outages = csv_rows_by(dir.read("out/contingencies.csv"), "contingency");
  ASSERT_EQ(outages.size(), written.size());
  const std::string own = bus_of_farm(farm);
  const int own_intact = std::stoi(hosted.at(own).at("N_host"));

  std::map<std::string, std::pair<int, std::string>> expected;  // by bus: N_host_n1 and the contingency
  for (const auto& [bus, row] : hosted) expected[bus] = {std::stoi(row.at("N_host")), "none"};
  int binding = 0;
  for (const Written& w : written) {
    SCOPED_TRACE(w.contingency);
    const CsvRow& at_own = outages.at(w.contingency);
    testing::TempDir alone;
    alone.write("case.m", w.text);
    // The farm of the file where its bus is left, else at a bus left: the
    // map moves it to every bus.
    const std::set<std::string> joined = joined_buses(w.text);
    alone.write("windfarm.txt", farm_at(farm, joined.count(own) ? own : hosted.begin()->first));
    const testing::ProgramRun single =
        testing::run_in(alone, kLimit + " --case case.m --buses all --v-min 0.9 --v-max 1.1 --jobs 1 --out out" + also);
    if (single.status == 3) {
      EXPECT_EQ(at_own.at("status"), "base_infeasible") << single.err;
      continue;
    }
    ASSERT_EQ(single.status, 0) << single.err;
    const auto separate = csv_rows_by(alone.read("out/hosting.csv"), "bus");
    for (const auto& [bus, row] : separate) {
      if (row.at("N_host").empty() || !expected.count(bus)) continue;
      const int N = std::stoi(row.at("N_host"));
      if (N < expected[bus].first) expected[bus] = {N, w.contingency};
    }
    if (!joined.count(own)) {
      EXPECT_EQ(at_own.at("status"), "radial");
      continue;
    }
    const int N = std::stoi(separate.at(own).at("N_host"));
    EXPECT_EQ(at_own.at("status"), N < own_intact ? "binds" : "screened");
    if (N < own_intact) {
      ++binding;
      EXPECT_EQ(at_own.at("N_host"), std::to_string(N));
      EXPECT_EQ(at_own.at("limited_by"), separate.at(own).at("host_limited_by"));
    } else {
      EXPECT_EQ(at_own.at("N_host_at_least"), std::to_string(own_intact));
    }
  }
  EXPECT_GT(binding, 0);
  std::map<std::string, std::string> case_without;
  for (const Written& w : written) case_without[w.contingency] = w.text;
  for (const auto& [bus, row] : hosted) {
    SCOPED_TRACE("bus " + bus);
    EXPECT_EQ(std::stoi(row.at("N_host_n1")), expected[bus].first);
    EXPECT_EQ(row.at("n1_contingency"), expected[bus].second);
    if (row.at("n1_contingency") != "none")
      expect_beyond_one_turbine_on(case_without.at(row.at("n1_contingency")), farm, bus, row, also);
  }
}

TEST(HostingN1, EachBusIsTheSmallestOfTheSeparateRunsWithoutEachBranch) {
  for (const Case c : {Case{"ieee14_rated", "ieee14_rated.m"}, Case{"n1_20", "n1_20.m"}}) {
    SCOPED_TRACE(c.fixture);
    const std::string text = testing::read_file(testing::fixture_dir(c.fixture) + c.file);
    expect_brute_force(text, testing::read_file(testing::fixture_dir(c.fixture) + "windfarm.txt"), "all",
                       every_branch_written(text));
  }
}

// Generators of n1_20: one of bus 2's two (the bus keeps its voltage with
// the other), bus 3's only one (a PQ bus after it), with the outage of
// branch 5-8 beside them.
TEST(HostingN1, AGeneratorsOutageIsTheCaseWrittenWithoutIt) {
  const std::string text = testing::read_file(testing::fixture_dir("n1_20") + "n1_20.m");
  const std::vector<Written> written{
      {"gen 2 (1)", testing::rated_B(testing::without_generator(text, "2", 1))},
      {"gen 3 (1)", testing::rated_B(testing::without_generator(text, "3", 1))},
      {"branch 5-8 (1)", written_without(text, {{"from", "5"}, {"to", "8"}, {"circuit", "1"}})},
  };
  testing::TempDir dir;
  dir.write("list.csv", "gen,2,,1\ngen,3,,\nbranch,8,5,1\n");
  expect_brute_force(text, testing::read_file(testing::fixture_dir("n1_20") + "windfarm.txt"), dir.file("list.csv"),
                     written);
}

// With the generators held within their reactive limits (every trace then
// to its end), IEEE 14's generators at 50, 40, 24 and 24 Mvar at most.
TEST(HostingN1, TheReactiveLimitsHoldAfterAnOutageToo) {
  const std::string text = testing::read_file(testing::fixture_dir("ieee14_rated") + "ieee14_rated.m");
  expect_brute_force(text, testing::read_file(testing::fixture_dir("ieee14_rated") + "windfarm.txt"), "all",
                     every_branch_written(text), " --q-limits");
}

TEST(HostingN1, JobsOneAndFourWriteTheSameFiles) {
  testing::TempDir dir;
  const std::string from = testing::fixture_dir("n1_20");
  dir.write("case.m", testing::read_file(from + "n1_20.m"));
  dir.write("windfarm.txt", testing::read_file(from + "windfarm.txt"));
  for (const char* jobs : {"1", "4"}) {
    const testing::ProgramRun run = testing::run_in(
        dir, kLimit + " --case case.m --buses all --contingencies all --jobs " + jobs + " --out out" + jobs);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  for (const char* file : {"hosting.csv", "contingencies.csv", "summary.csv"})
    EXPECT_EQ(dir.read(std::string("out1/") + file), dir.read(std::string("out4/") + file)) << file;
}

}  // namespace
}  // namespace windflow

namespace windflow {
namespace {

// On a terminal the N-1 map says how far it is: the pairs of a bus and an
// outage done of all of them, the time left, the line cleared at the end; in
// a pipe (the other tests) nothing of it.
TEST(HostingN1, ATerminalIsToldThePairsDoneAndTheTimeLeft) {
  testing::TempDir dir;
  const testing::TerminalRun run =
      testing::run_on_terminal(dir, {testing::kWindflowLimit, "--case", testing::bench_case("case118.m"), "--farm",
                                     testing::bench_case("case118-farm.txt"), "--buses", "all", "--contingencies", "all",
                                     "--jobs", "1", "--out", "out"},
                               "C.UTF-8");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(" of 11904 pairs of a bus and an outage, about "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" s left"), std::string::npos);
  const std::size_t last = run.err.rfind(" pairs of a bus and an outage");
  ASSERT_NE(last, std::string::npos);
  // Cleared after its last, before anything else.
  ASSERT_NE(run.err.find('\r', last), std::string::npos);
  EXPECT_EQ(run.err.find("\r\033[K", last), run.err.find('\r', last));
  EXPECT_EQ(run.out.find("outages, about"), std::string::npos);
}

}  // namespace
}  // namespace windflow
