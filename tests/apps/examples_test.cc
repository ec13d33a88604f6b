// The example networks run by the built program at a rated, a low, a high and an
// unlisted wind speed.  The printed report is first checked against the
// physics (power balance, bus mismatches from the printed voltages, branch
// flows adding up at every bus), then compared byte for byte with the expected
// console and result.txt, the run time masked.
//
// WINDFLOW_UPDATE_EXPECTED=1 rewrites the expected files, for runs whose
// checks hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "network/admittance.h"
#include "support/report_parser.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::Example;
using testing::kHalfDigit;
using testing::parse_report;
using testing::PrintedBranch;
using testing::PrintedReport;
using testing::PrintedShunt;
using testing::ProgramRun;
using testing::TempDir;

const std::string kExpected = std::string(WINDFLOW_SOURCE_DIR) + "/tests/apps/expected/";

// Generation minus load of every bus as printed: the wind bus injects its
// generators' powers alone.  Buses go by their printed numbers, from 1.
void check_power_balance(const Example& e, const PrintedReport& r) {
  const int n = e.net.bus_count();
  double P = 0.0;
  double Q = 0.0;
  for (int k = 1; k <= n; ++k) {
    P += r.buses[k].Pg - (k == e.farm.bus ? 0.0 : r.buses[k].Pl);
    Q += r.buses[k].Qg - (k == e.farm.bus ? 0.0 : r.buses[k].Ql);
  }
  const double tolerance = (4 * n + 1) * kHalfDigit + 1e-5;
  EXPECT_NEAR(P, r.Ploss, tolerance);
  EXPECT_NEAR(Q, r.Qloss, tolerance);
}

// Each bus's injection from the printed voltages and the network's admittance
// matrix against its printed generation minus load.
void check_bus_mismatches(const Example& e, const PrintedReport& r) {
  const Admittance y = build_admittance(e.net);
  const double pi = 2 * std::asin(1.0);
  const int n = e.net.bus_count();
  for (int i = 1; i <= n; ++i) {
    double P = 0.0;
    double Q = 0.0;
    double Y_sum = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = (r.buses[i].theta_deg - r.buses[j].theta_deg) * pi / 180;
      const double G = y.G(i - 1, j - 1);  // bus k is row k - 1
      const double B = y.B(i - 1, j - 1);
      P += r.buses[j].V * (G * std::cos(t) + B * std::sin(t));
      Q += r.buses[j].V * (G * std::sin(t) - B * std::cos(t));
      Y_sum += std::hypot(G, B);
    }
    P *= r.buses[i].V;
    Q *= r.buses[i].V;
    const double load_P = i == e.farm.bus ? 0.0 : r.buses[i].Pl;
    const double load_Q = i == e.farm.bus ? 0.0 : r.buses[i].Ql;
    const double tolerance = 1e-5 + 4 * kHalfDigit * Y_sum + 2 * kHalfDigit;
    EXPECT_NEAR(P, r.buses[i].Pg - load_P, tolerance) << "bus " << i;
    EXPECT_NEAR(Q, r.buses[i].Qg - load_Q, tolerance) << "bus " << i;
  }
}

// The flows out of a bus through its branches and shunts add up to its injection.
void check_flows_add_up(const Example& e, const PrintedReport& r) {
  const int n = e.net.bus_count();
  std::vector<double> P(n + 1, 0.0);
  std::vector<double> Q(n + 1, 0.0);
  std::vector<int> terms(n + 1, 0);
  for (const PrintedBranch& b : r.branches) {
    P[b.i] += b.Pij;
    Q[b.i] += b.Qij;
    P[b.j] += b.Pji;
    Q[b.j] += b.Qji;
    ++terms[b.i];
    ++terms[b.j];
  }
  for (const PrintedShunt& s : r.shunts) {
    P[s.bus] += s.P;
    Q[s.bus] += s.Q;
    ++terms[s.bus];
  }
  for (int i = 1; i <= n; ++i) {
    const double load_P = i == e.farm.bus ? 0.0 : r.buses[i].Pl;
    const double load_Q = i == e.farm.bus ? 0.0 : r.buses[i].Ql;
    const double tolerance = (terms[i] + 2) * kHalfDigit + 1e-5;
    EXPECT_NEAR(P[i], r.buses[i].Pg - load_P, tolerance) << "bus " << i;
    EXPECT_NEAR(Q[i], r.buses[i].Qg - load_Q, tolerance) << "bus " << i;
  }
}

struct ExampleCase {
  const char* example;
  int speed;
};

void PrintTo(const ExampleCase& run, std::ostream* os) { *os << run.example << " at " << run.speed; }

class ExampleRun : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleRun, ReportHoldsThePhysicsAndMatchesTheExpectedBytes) {
  const ExampleCase& run = GetParam();
  const Example e = testing::load_example(run.example);
  TempDir dir;
  dir.write("windfarm.txt", testing::read_file(testing::example_dir(run.example) + "windfarm.txt"));
  dir.write("windsystem.txt", testing::read_file(testing::example_dir(run.example) + "windsystem.txt"));
  const ProgramRun program = testing::run_program(dir, std::to_string(run.speed) + "\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const std::string result = dir.read("result.txt");

  const PrintedReport r = parse_report(result);
  ASSERT_EQ(r.buses.size(), static_cast<std::size_t>(e.net.bus_count() + 1));
  ASSERT_EQ(r.branches.size(), e.net.branches.size());
  ASSERT_EQ(r.shunts.size(), e.net.shunts.size());
  check_power_balance(e, r);
  check_bus_mismatches(e, r);
  check_flows_add_up(e, r);
  if (HasFailure()) return;

  const std::string stem = kExpected + run.example + "_" + std::to_string(run.speed);
  const std::string console = testing::mask_run_time(program.out);
  const std::string masked_result = testing::mask_run_time(result);
  if (std::getenv("WINDFLOW_UPDATE_EXPECTED") != nullptr) {
    testing::write_file(stem + ".console.txt", console);
    testing::write_file(stem + ".result.txt", masked_result);
  }
  EXPECT_EQ(console, testing::read_file(stem + ".console.txt"));
  EXPECT_EQ(masked_result, testing::read_file(stem + ".result.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleRun,
    ::testing::Values(ExampleCase{"wscc9", 0}, ExampleCase{"wscc9", 5}, ExampleCase{"wscc9", 21}, ExampleCase{"wscc9", 12}, ExampleCase{"ieee14", 0},
                      ExampleCase{"ieee14", 5}, ExampleCase{"ieee14", 21}, ExampleCase{"ieee14", 12}, ExampleCase{"net20", 0}, ExampleCase{"net20", 5},
                      ExampleCase{"net20", 21}, ExampleCase{"net20", 12}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) {
      return std::string(info.param.example) + "_" + std::to_string(info.param.speed);
    });

}  // namespace
}  // namespace windflow
