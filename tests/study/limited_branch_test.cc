// The stable branch within the generators' reactive limits: each switch
// where windflow-flow, settling the limits at whole farms by its own rounds,
// finds the bus turn; a limit that leaves no branch beyond it named; the
// studies' figures with --q-limits against windflow-flow's, and the warning
// without it against the files' own reactive powers and the case's limits.
#include "study/limited_branch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/units.h"
#include "support/csv_table.h"
#include "support/fixtures.h"
#include "support/test_support.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

const std::string kFlow = std::string("'") + testing::kWindflowFlow + "'";
const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";
const std::string kCase30 = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/case30.m";

// The examples' farm (30 machines) with its bus and size replaced.
std::string farm_text(const std::string& bus, int N) {
  std::string text = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  const std::size_t first = text.find('\n');
  const std::size_t second = text.find('\n', first + 1);
  text = text.substr(0, first + 1) + "bus " + bus + text.substr(second);
  return text.replace(0, text.find('\n'), "N " + std::to_string(N));
}

// Three buses: the slack 1, behind a line of x12 a generator bus 2 held at
// V2 whose generators give at most Qmax2 and absorb at most -Qmin2 Mvar
// (with Bs2 Mvar of capacitors), and the farm's bus 3 next to it.
std::string three_buses(double x12, double V2, double Qmax2, double Qmin2, double Bs2) {
  std::ostringstream m;
  m << "function mpc = gen3\nmpc.version = '2';\nmpc.baseMVA = 100;\nmpc.bus = [\n"
    << "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    << "\t2\t2\t0\t0\t0\t" << Bs2 << "\t1\t" << V2 << "\t0\t33\t1\t1.1\t0.9;\n"
    << "\t3\t1\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n];\nmpc.gen = [\n"
    << "\t1\t0\t0\t999\t-999\t1\t100\t1\t999\t0;\n"
    << "\t2\t0\t0\t" << Qmax2 << "\t" << Qmin2 << "\t" << V2 << "\t100\t1\t999\t0;\n];\nmpc.branch = [\n"
    << "\t1\t2\t0\t" << x12 << "\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    << "\t2\t3\t0\t0.02\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n];\n";
  return m.str();
}

struct Flow {
  int status = 0;
  std::string err;
  std::map<std::string, testing::CsvRow> buses;  // by bus number
};

Flow flow_of(const testing::TempDir& dir, const std::string& network, const std::string& bus, int N,
             const std::string& options = "") {
  dir.write("sized.txt", farm_text(bus, N));
  const testing::ProgramRun run =
      testing::run_in(dir, kFlow + " --case '" + network + "' --farm sized.txt " + options + " --out flow");
  Flow f{run.status, run.err, {}};
  if (run.status == 0) f.buses = testing::csv_rows_by(dir.read("flow/buses.csv"), "bus");
  return f;
}

std::map<std::string, std::string> summary_of(const testing::TempDir& dir, const std::string& folder) {
  std::map<std::string, std::string> values;
  for (const testing::CsvRow& row : testing::csv_rows(dir.read(folder + "/summary.csv")))
    if (row.at("quantity") != "note") values[row.at("quantity")] = row.at("value");
  return values;
}

// The trace of the farm's size at `bus` of the case within the limits.
struct SizeTrace {
  Plant plant;
  Admittance Y;
  std::vector<PlacedFarm> farms;
  LinearSolverFactory solvers = dense_solvers();
  std::unique_ptr<LimitedBranch> branch;
  StableBranch end;

  SizeTrace(const std::string& network, const std::string& farm_path) {
    PlantSources sources;
    sources.case_path = network;
    sources.farm_paths = {farm_path};
    sources.reactive_limits = true;
    plant = read_plant(sources);
    Y = build_admittance(plant.net);
    farms = place_farms(plant, strongest_wind().speed);
    FlowEquations eq(plant.net, Y, farms, Scaling::kFarmSize);
    branch = std::make_unique<LimitedBranch>(plant.net, Y, farms, Scaling::kFarmSize, solvers);
    EndOptions options;
    options.lambda_cell = 1.0;
    options.keep_path = true;
    end = branch->follow_to_end(eq.start_state(), options);
  }
  std::string number(int bus) const { return std::to_string(plant.net.buses[bus].number); }
};

// Each switch of the size trace lies between the whole farms where
// windflow-flow --q-limits sees the bus turn: held at its limit on one side,
// free on the other (case30's bus 27 reaching Qmax as the farm at bus 30
// grows; bus 2 of three buses, held at Qmin by its capacitors without the
// farm, released as the farm's draw pulls its voltage down to its set value).
// There, the trace's state in its part is windflow-flow's.
TEST(LimitedBranch, EachSwitchIsWhereWindflowFlowFindsTheBusTurn) {
  testing::TempDir dir;
  dir.write("gen3.m", three_buses(0.3, 1.0, 999, -10, 50));
  struct Case {
    std::string network;
    std::string bus;
    std::string switched;  // the bus that switches, by number
    const char* before;    // its type in buses.csv on either side
    const char* after;
  };
  for (const Case& c : {Case{kCase30, "30", "27", "PV", "PV_at_Q_limit"},
                        Case{dir.file("gen3.m"), "3", "2", "PV_at_Q_limit", "PV"}}) {
    SCOPED_TRACE(c.network);
    dir.write("windfarm.txt", farm_text(c.bus, 30));
    const SizeTrace trace(c.network, dir.file("windfarm.txt"));
    ASSERT_TRUE(ends_stable_branch(trace.end.end));
    ASSERT_EQ(trace.branch->events().size(), 1u);
    ASSERT_EQ(trace.end.path.size(), trace.branch->path_parts().size());
    const LimitedBranch::Event& event = trace.branch->events()[0];
    EXPECT_EQ(trace.number(event.change.bus), c.switched);
    const int below = static_cast<int>(std::floor(event.lambda));
    for (const int N : {below, below + 1}) {
      const Flow f = flow_of(dir, c.network, c.bus, N, "--q-limits");
      ASSERT_EQ(f.status, 0) << f.err;
      EXPECT_EQ(f.buses.at(c.switched).at("type"), N == below ? c.before : c.after) << N << " turbines";
      // The trace's own state there, in the part that holds it.
      FlowState x = trace.end.path.front().x;
      std::vector<double> slope;
      const int part = trace.branch->part_at(N);
      for (std::size_t k = 0; k < trace.end.path.size(); ++k)
        if (trace.branch->path_parts()[k] == part && trace.end.path[k].lambda <= N) x = trace.end.path[k].x;
      ASSERT_TRUE(trace.branch->solve_at(part, N, x, slope));
      for (int i = 0; i < trace.plant.net.bus_count(); ++i)
        EXPECT_NEAR(x.V[i], std::stod(f.buses.at(trace.number(i)).at("V_pu")), 1e-9) << "bus " << trace.number(i);
    }
  }
}

// Bus 2's generators held at 0.9 p.u. reach their 200 Mvar where the
// network, bus 2 made PQ there, carries no more: the farm's largest size is
// a limit's nose, named with the generator.  windflow-flow without the
// limits finds the 200 Mvar crossed between N_max and N_max + 1; with them it
// solves N_max and not N_max + 1, nor does the case written with the
// generators fixed at 200 Mvar.
TEST(LimitedBranch, ALimitThatLeavesNoBranchBeyondItEndsTheBranchNamed) {
  testing::TempDir dir;
  dir.write("gen3.m", three_buses(0.3, 0.9, 200, -999, 0));
  dir.write("fixed.m", three_buses(0.3, 0.9, 200, 200, 0));
  dir.write("windfarm.txt", farm_text("3", 30));
  const testing::ProgramRun run = testing::run_in(dir, kLimit + " --case gen3.m --q-limits --v-min 0.5 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto summary = summary_of(dir, "out");
  EXPECT_EQ(summary.at("host_limited_by"), "q_limit");
  EXPECT_EQ(summary.at("host_element"), "gen 2");
  EXPECT_EQ(summary.at("host_element_value"), "200");
  const int N = std::stoi(summary.at("N_host"));
  EXPECT_EQ(summary.at("N_max"), summary.at("N_host"));
  const std::string first = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(first.find("bus 3 hosts " + std::to_string(N) + " turbines ("), 0u) << first;
  EXPECT_NE(first.find(" MW at the strongest wind): q_limit, gen 2 (200 Mvar); voltage " + std::to_string(N)),
            std::string::npos)
      << first;
  for (const int n : {N, N + 1}) {
    const Flow free = flow_of(dir, dir.file("gen3.m"), "3", n);
    ASSERT_EQ(free.status, 0) << free.err;
    const double Q = std::stod(free.buses.at("2").at("Q_gen_Mvar"));
    if (n == N) {
      EXPECT_LE(Q, 200.0);
    } else {
      EXPECT_GT(Q, 200.0);
    }
    EXPECT_EQ(flow_of(dir, dir.file("gen3.m"), "3", n, "--q-limits").status, n == N ? 0 : 3) << n << " turbines";
  }
  EXPECT_EQ(flow_of(dir, dir.file("fixed.m"), "3", N + 1, "--q-limits").status, 3);
}

// case30, the farm of 150 turbines at bus 30, beyond what the bus takes: with
// the limits its largest power is where windflow-flow --q-limits, the farm at
// 13 m/s, finds the switched network's branch ending (bus 27 at its Qmax),
// and its largest size is the last that windflow-flow --q-limits solves.
// The hosting map's row of bus 30 is the summary's.
TEST(LimitedBranch, WithTheLimitsTheStudysFiguresAreWindflowFlows) {
  testing::TempDir dir;
  dir.write("windfarm.txt", farm_text("30", 150));
  const testing::ProgramRun run =
      testing::run_in(dir, kLimit + " --case '" + kCase30 + "' --q-limits --buses 30 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  const auto summary = summary_of(dir, "out");

  const testing::ProgramRun at_13 =
      testing::run_in(dir, kFlow + " --case '" + kCase30 + "' --farm windfarm.txt --q-limits --speed 13 --out flow");
  ASSERT_EQ(at_13.status, 3);
  const std::size_t most = at_13.err.find("at most ");
  ASSERT_NE(most, std::string::npos) << at_13.err;
  const double P_MW = std::stod(at_13.err.substr(most + 8));
  EXPECT_NEAR(std::stod(summary.at("P_max_pu")) * kBaseMVA, P_MW, 0.0005);

  const int N_max = std::stoi(summary.at("N_max"));
  EXPECT_LT(N_max, 148);  // without the limits
  EXPECT_EQ(flow_of(dir, kCase30, "30", N_max, "--q-limits").status, 0);
  EXPECT_EQ(flow_of(dir, kCase30, "30", N_max + 1, "--q-limits").status, 3);

  const auto row = testing::csv_rows_by(dir.read("out/hosting.csv"), "bus").at("30");
  EXPECT_EQ(row.at("N_max"), summary.at("N_max"));
  for (const char* key : {"N_host", "host_element", "host_element_value", "N_max_voltage", "N_max_thermal"})
    EXPECT_EQ(row.at(key), summary.at(key)) << key;
}

// Without --q-limits: windflow-flow warns of case118's six PV buses beyond
// their limits with the farm at bus 95 (each one whose buses.csv reactive
// power lies outside the case's limits of its generators, added up), and
// windflow-limit of those at its results; with --q-limits neither warns.
TEST(LimitedBranch, WithoutTheLimitsEveryProgramWarnsOfTheGeneratorsBeyondThem) {
  const std::string network = testing::bench_case("case118.m");
  std::map<std::string, std::pair<double, double>> limits;  // by bus: Qmax, Qmin, Mvar
  {
    const std::string text = testing::read_file(network);
    std::stringstream rows(text.substr(text.find("mpc.gen = [") + 12));
    std::string line;
    while (std::getline(rows, line) && line.find("];") == std::string::npos) {
      std::stringstream fields(line);
      std::vector<double> f(8);
      for (double& v : f) fields >> v;
      if (f[7] <= 0) continue;  // out of service
      auto& bus = limits[std::to_string(static_cast<int>(f[0]))];
      bus.first += f[3];
      bus.second += f[4];
    }
  }
  testing::TempDir dir;
  const Flow f = flow_of(dir, network, "95", 30);
  ASSERT_EQ(f.status, 0) << f.err;
  std::vector<std::string> beyond;
  for (const auto& [bus, row] : f.buses) {
    if (row.at("type") != "PV") continue;
    const double Q = std::stod(row.at("Q_gen_Mvar"));
    if (Q > limits.at(bus).first + 1e-6 || Q < limits.at(bus).second - 1e-6) beyond.push_back(bus);
  }
  std::sort(beyond.begin(), beyond.end(), [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  ASSERT_EQ(beyond.size(), 6u);
  EXPECT_NE(f.err.find("warning: 6 PV buses' generators are beyond their reactive limits at the operating point "
                       "(buses " + beyond[0] + ", " + beyond[1] + ", " + beyond[2] + ", " + beyond[3] + ", " +
                       beyond[4] + " and 1 more); --q-limits holds them there\n"),
            std::string::npos)
      << f.err;
  EXPECT_EQ(flow_of(dir, network, "95", 30, "--q-limits").err.find("warning"), std::string::npos);

  dir.write("windfarm.txt", farm_text("95", 30));
  const testing::ProgramRun limit = testing::run_in(dir, kLimit + " --case '" + network + "' --out out");
  ASSERT_EQ(limit.status, 0) << limit.err;
  EXPECT_NE(limit.err.find("PV buses' generators are beyond their reactive limits at P_max or N_host (buses "),
            std::string::npos)
      << limit.err;
  const testing::ProgramRun held = testing::run_in(dir, kLimit + " --case '" + network + "' --q-limits --out held");
  ASSERT_EQ(held.status, 0) << held.err;
  EXPECT_EQ(held.err.find("warning"), std::string::npos) << held.err;
}

}  // namespace
}  // namespace windflow
