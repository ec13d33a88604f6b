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
#include <iomanip>
#include <sstream>

#include "network/admittance.h"
#include "study/limit.h"
#include "test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::TempDir;

const std::string kExamples = std::string(WINDFLOW_SOURCE_DIR) + "/examples/";
const std::string kExpected = std::string(WINDFLOW_SOURCE_DIR) + "/tests/driver/expected/";

struct PrintedBus {
  double V, theta_deg, Pl, Ql, Pg, Qg;
  int type;
};
struct PrintedBranch {
  int i, j;
  double Pij, Qij, Pji, Qji;
};
struct PrintedShunt {
  int bus;
  double P, Q;
};
struct PrintedReport {
  std::vector<PrintedBus> buses{1};  // from 1
  std::vector<PrintedBranch> branches;
  std::vector<PrintedShunt> shunts;
  double Ploss = NAN;
  double Qloss = NAN;
};

// Reads the sections of result.txt back from its lines.
PrintedReport parse(const std::string& report) {
  PrintedReport r;
  enum { kNone, kBuses, kBranches, kShunts } section = kNone;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    auto starts = [&line](const char* text) { return line.rfind(text, 0) == 0; };
    if (starts("Ploss=")) r.Ploss = std::stod(line.substr(6));
    if (starts("Qloss=")) r.Qloss = std::stod(line.substr(6));
    const auto heading = starts("节点号   电压幅值") ? kBuses
                         : starts("   i   j")       ? kBranches
                         : starts("节点号     Pij")  ? kShunts
                                                    : kNone;
    if (heading != kNone) {
      section = heading;
      continue;
    }
    std::istringstream fields(line);
    int k = 0;
    if (!(fields >> k)) {  // any other text ends the table
      section = kNone;
      continue;
    }
    if (section == kBuses) {
      PrintedBus b{};
      fields >> b.V >> b.theta_deg >> b.Pl >> b.Ql >> b.Pg >> b.Qg >> b.type;
      r.buses.push_back(b);
    } else if (section == kBranches) {
      PrintedBranch b{k, 0, 0, 0, 0, 0};
      fields >> b.j >> b.Pij >> b.Qij >> b.Pji >> b.Qji;
      r.branches.push_back(b);
    } else if (section == kShunts) {
      PrintedShunt s{k, 0, 0};
      fields >> s.P >> s.Q;
      r.shunts.push_back(s);
    }
  }
  return r;
}

using testing::Example;

constexpr double kHalfDigit = 5e-7;  // rounding of a printed value

// Generation minus load of every bus as printed: the wind bus injects its
// generators' powers alone.
void check_power_balance(const Example& e, const PrintedReport& r) {
  double P = 0.0;
  double Q = 0.0;
  for (int k = 1; k <= e.net.n; ++k) {
    P += r.buses[k].Pg - (k == e.farm.bus ? 0.0 : r.buses[k].Pl);
    Q += r.buses[k].Qg - (k == e.farm.bus ? 0.0 : r.buses[k].Ql);
  }
  const double tolerance = (4 * e.net.n + 1) * kHalfDigit + 1e-5;
  EXPECT_NEAR(P, r.Ploss, tolerance);
  EXPECT_NEAR(Q, r.Qloss, tolerance);
}

// Each bus's injection from the printed voltages and the network's admittance
// matrix against its printed generation minus load.
void check_bus_mismatches(const Example& e, const PrintedReport& r) {
  const Admittance y = build_admittance(e.net);
  const double pi = 2 * std::asin(1.0);
  const int n = e.net.n;
  for (int i = 1; i <= n; ++i) {
    double P = 0.0;
    double Q = 0.0;
    double Y_sum = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double t = (r.buses[i].theta_deg - r.buses[j].theta_deg) * pi / 180;
      P += r.buses[j].V * (y.G(i, j) * std::cos(t) + y.B(i, j) * std::sin(t));
      Q += r.buses[j].V * (y.G(i, j) * std::sin(t) - y.B(i, j) * std::cos(t));
      Y_sum += std::hypot(y.G(i, j), y.B(i, j));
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
  const int n = e.net.n;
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
  dir.write("windfarm.txt", testing::read_file(kExamples + run.example + "/windfarm.txt"));
  dir.write("windsystem.txt", testing::read_file(kExamples + run.example + "/windsystem.txt"));
  const ProgramRun program = testing::run_program(dir, std::to_string(run.speed) + "\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const std::string result = dir.read("result.txt");

  const PrintedReport r = parse(result);
  ASSERT_EQ(r.buses.size(), static_cast<std::size_t>(e.net.n + 1));
  ASSERT_EQ(r.branches.size(), static_cast<std::size_t>(e.net.nbranch));
  ASSERT_EQ(r.shunts.size(), static_cast<std::size_t>(e.net.nshunt));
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

// The example farm grown to 400 turbines at the strongest wind: beyond what the
// specified iteration reaches, within what the network can take (about 530).
// The full Newton method's report holds the physics to the printed digits.
TEST(FullNewton, AFarmBetweenTheTwoLimitsIsSolvedAndReported) {
  testing::Example e = testing::load_example("ieee14");
  std::string farm_text = testing::read_file(kExamples + "ieee14/windfarm.txt");
  farm_text.replace(farm_text.find("N 30\n"), 5, "N 400\n");
  e.farm = testing::farm_from(farm_text);
  TempDir dir;
  dir.write("windfarm.txt", farm_text);
  dir.write("windsystem.txt", testing::read_file(kExamples + "ieee14/windsystem.txt"));
  const ProgramRun program = testing::run_program(dir, "17\n");
  ASSERT_EQ(program.status, 0) << program.err;
  const std::string result = dir.read("result.txt");
  const std::size_t switched = result.find("\n上述迭代未收敛，以下结果由完整牛顿法求得\n");
  ASSERT_NE(switched, std::string::npos) << result;
  EXPECT_EQ(result.find("潮流计算"), std::string::npos);
  // The full method's log lines in the iteration log's format, then the rule.
  std::istringstream log(result.substr(result.find('\n', switched + 1) + 1));
  std::string line;
  int count = 0;
  while (std::getline(log, line) && line != std::string(29, '-')) {
    EXPECT_EQ(line.size(), 32u) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 4)), ++count);
  }
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 10);

  const PrintedReport r = parse(result);
  ASSERT_EQ(r.buses.size(), static_cast<std::size_t>(e.net.n + 1));
  check_power_balance(e, r);
  check_bus_mismatches(e, r);
  check_flows_add_up(e, r);
  EXPECT_NEAR(r.buses[e.farm.bus].Pg, 400 * 0.00635, kHalfDigit);  // Pe = Pm
}

TEST(FullNewton, AFarmBeyondTheLimitNamesBothPowers) {
  std::string farm_text = testing::read_file(kExamples + "ieee14/windfarm.txt");
  farm_text.replace(farm_text.find("N 30\n"), 5, "N 600\n");
  const WindFarm farm = testing::farm_from(farm_text);
  const Network net = testing::load_example("ieee14").net;
  Nose nose;
  ASSERT_TRUE(farm_limit(farm, net, build_admittance(net), nose));
  TempDir dir;
  dir.write("windfarm.txt", farm_text);
  dir.write("windsystem.txt", testing::read_file(kExamples + "ieee14/windsystem.txt"));
  const ProgramRun program = testing::run_program(dir, "17\n");
  EXPECT_EQ(program.status, 3);
  std::ostringstream expected;
  expected << std::fixed << std::setprecision(6) << "\n完整牛顿法：风电场机械功率 " << 600 * 0.00635
           << " p.u. 超过电网所能接纳的最大功率 " << nose.P << " p.u.，没有运行点\n";
  const std::string result = dir.read("result.txt");
  EXPECT_EQ(result.substr(result.size() - expected.str().size()), expected.str()) << result;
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
