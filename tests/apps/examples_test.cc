// The example networks run by the built program at the rated, a low and a high
// wind speed (an unlisted one is bad input: end_to_end_test.cc).  The printed report is first checked against the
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
#include "support/report_checks.h"
#include "support/report_parser.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::check_bus_mismatches;
using testing::check_flows_add_up;
using testing::check_power_balance;
using testing::Example;
using testing::kHalfDigit;
using testing::parse_report;
using testing::PrintedBranch;
using testing::PrintedReport;
using testing::PrintedShunt;
using testing::ProgramRun;
using testing::TempDir;

const std::string kExpected = std::string(WINDFLOW_SOURCE_DIR) + "/tests/apps/expected/";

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
    ::testing::Values(ExampleCase{"wscc9", 0}, ExampleCase{"wscc9", 5}, ExampleCase{"wscc9", 21}, ExampleCase{"ieee14", 0},
                      ExampleCase{"ieee14", 5}, ExampleCase{"ieee14", 21}, ExampleCase{"net20", 0}, ExampleCase{"net20", 5},
                      ExampleCase{"net20", 21}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) {
      return std::string(info.param.example) + "_" + std::to_string(info.param.speed);
    });

}  // namespace
}  // namespace windflow
