// The hosting map end to end: each bus's figures against windflow-limit run
// on its own with the farm moved to that bus, and the map alike on one job
// and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace windflow {
namespace {

const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";
const char* const kMapped = "3,5,8";

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

// The rows of a CSV file by their first field, each a map from the heading.
std::map<std::string, std::map<std::string, std::string>> rows_of(const std::string& text) {
  std::stringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> heading = fields(line);
  std::map<std::string, std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    for (std::size_t k = 0; k < heading.size() && k < f.size(); ++k) rows[f[0]][heading[k]] = f[k];
  }
  return rows;
}

// The example's farm file with its bus (the second line) replaced.
std::string farm_at(const std::string& farm, const std::string& bus) {
  const std::size_t first = farm.find('\n');
  const std::size_t second = farm.find('\n', first + 1);
  return farm.substr(0, first + 1) + "bus " + bus + farm.substr(second);
}

void write_ieee14(const testing::TempDir& dir, const std::string& bus) {
  const std::string from = testing::example_dir("ieee14");
  dir.write("windsystem.txt", testing::read_file(from + "windsystem.txt"));
  dir.write("windfarm.txt", farm_at(testing::read_file(from + "windfarm.txt"), bus));
}

double relative(double x, double y) { return std::fabs(x - y) / std::max(std::fabs(x), 1e-300); }
double relative(const std::string& a, const std::string& b) { return relative(std::stod(a), std::stod(b)); }

TEST(HostingProgram, EachBusIsTheLimitOfTheFarmMovedThere) {
  testing::TempDir map;
  write_ieee14(map, "3");
  const testing::ProgramRun run = testing::run_in(map, kLimit + " --buses " + kMapped + " --jobs 1 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto hosted = rows_of(map.read("out/hosting.csv"));
  ASSERT_EQ(hosted.size(), 3u) << map.read("out/hosting.csv");
  for (const std::string bus : {"3", "5", "8"}) {
    SCOPED_TRACE("bus " + bus);
    testing::TempDir alone;
    write_ieee14(alone, bus);
    const testing::ProgramRun single = testing::run_in(alone, kLimit + " --out out");
    ASSERT_EQ(single.status, 0) << single.err;
    std::map<std::string, std::string> summary;
    for (const auto& [name, row] : rows_of(alone.read("out/summary.csv"))) summary[name] = row.at("value");
    const auto& row = hosted.at(bus);
    EXPECT_EQ(row.at("N_max"), summary.at("N_max"));
    EXPECT_LT(relative(std::stod(row.at("P_max_MW")), 100 * std::stod(summary.at("P_max_pu"))), 1e-8);
    EXPECT_LT(relative(row.at("slip_at_P_max"), summary.at("slip_at_P_max")), 1e-8);
    EXPECT_LT(relative(row.at("V_at_P_max_pu"), summary.at("V_wind_at_P_max_pu")), 1e-8);
    // The smallest limit binds.
    const int N_host = std::stoi(row.at("N_host"));
    EXPECT_EQ(N_host, std::min(std::stoi(row.at("N_max")), std::stoi(row.at("N_max_voltage"))));
  }
}

TEST(HostingProgram, SeveralJobsWriteTheMapOfOne) {
  testing::TempDir dir;
  write_ieee14(dir, "3");
  ASSERT_EQ(testing::run_in(dir, kLimit + " --buses all --jobs 1 --out one").status, 0);
  ASSERT_EQ(testing::run_in(dir, kLimit + " --buses all --jobs 3 --out three").status, 0);
  EXPECT_EQ(dir.read("one/hosting.csv"), dir.read("three/hosting.csv"));
}

// Buses of the published networks where the largest farm is ended by a fold
// of the network, not by the machines' nose: the size there is the largest
// farm that windflow-flow, tracing its own branch in the farm's power, still
// solves at the strongest wind.
TEST(HostingProgram, AFoldLimitedBusHostsTheLargestFarmThatFlowSolves) {
  const std::string flow = std::string("'") + testing::kWindflowFlow + "'";
  const std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  struct Case {
    const char* network;
    const char* buses;
  };
  for (const Case c : {Case{"case300.m", "9021"}, Case{"case2383wp.m", "689,2368"}}) {
    SCOPED_TRACE(c.network);
    const std::string network = "'" + testing::bench_case(c.network) + "'";
    testing::TempDir dir;
    dir.write("windfarm.txt", farm);
    const testing::ProgramRun map = testing::run_in(
        dir, kLimit + " --case " + network + " --buses " + c.buses + " --jobs 2 --out out");
    ASSERT_EQ(map.status, 0) << map.err;
    for (const auto& [bus, row] : rows_of(dir.read("out/hosting.csv"))) {
      SCOPED_TRACE("bus " + bus);
      EXPECT_EQ(row.at("limited_by"), "fold");
      const int N_max = std::stoi(row.at("N_max"));
      for (const int N : {N_max, N_max + 1}) {
        std::string sized = farm_at(farm, bus);
        sized.replace(0, sized.find('\n'), "N " + std::to_string(N));
        dir.write("sized.txt", sized);
        const testing::ProgramRun run =
            testing::run_in(dir, flow + " --case " + network + " --farm sized.txt --out flow");
        EXPECT_EQ(run.status, N == N_max ? 0 : 3) << N << " turbines: " << run.err;
        if (N > N_max) {
          EXPECT_NE(run.err.find("a fold of the network"), std::string::npos) << run.err;
        }
      }
    }
  }
}

}  // namespace
}  // namespace windflow
