// windflow-flow end to end, in a temporary folder on real files: the four
// files with the reference's figures, the power balance read back from the
// files alone, the files written together or not at all, the exit statuses,
// and PV buses held at their reactive limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "study/flow.h"
#include "study/plant_input.h"
#include "study/solving.h"
#include "windfarm/power_table.h"
#include "support/finite_differences.h"
#include "support/fixtures.h"
#include "support/csv_table.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::TempDir;

const std::string kFlow = std::string("'") + testing::kWindflowFlow + "'";

constexpr const char* kBusesHeader = "bus,name,type,V_pu,theta_deg,P_load_MW,Q_load_Mvar,P_gen_MW,Q_gen_Mvar";
constexpr const char* kBranchesHeader =
    "from,to,P_from_MW,Q_from_Mvar,P_to_MW,Q_to_Mvar,P_loss_MW,Q_loss_Mvar,rating_MVA,loading_pct";
constexpr const char* kFarmsHeader = "farm,bus,N,speed_m_s,Pm_MW,P_MW,Q_Mvar,slip,critical_slip,V_pu";
constexpr const char* kSummaryHeader = "quantity,value";
const std::vector<std::string> kSummaryQuantities = {
    "buses",     "farms",     "iterations", "largest_mismatch_pu", "P_loss_MW",  "Q_loss_Mvar",      "slack_P_MW",
    "slack_Q_Mvar", "V_min_pu", "V_min_bus", "V_max_pu",            "V_max_bus", "lambda_max", "buses_at_Q_limit",
    "solve_ms"};

// A file the program wrote, its fields by column name.  A field may be
// quoted, with "" for a quote, as a bus name with a comma is.
struct Csv {
  std::string header;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  std::size_t column(const std::string& name) const {
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (columns[c] == name) return c;
    ADD_FAILURE() << "no column " << name << " in " << header;
    return 0;
  }
  const std::string& text(std::size_t row, const std::string& name) const { return rows[row].at(column(name)); }
  double number(std::size_t row, const std::string& name) const {
    const std::string& field = text(row, name);
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    EXPECT_TRUE(!field.empty() && *end == '\0') << name << " '" << field << "'";
    return value;
  }
};

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

Csv read_csv(const std::string& path) {
  std::istringstream in(testing::read_file(path));
  Csv csv;
  std::getline(in, csv.header);
  csv.columns = fields_of(csv.header);
  std::string line;
  while (std::getline(in, line)) {
    csv.rows.push_back(fields_of(line));
    EXPECT_EQ(csv.rows.back().size(), csv.columns.size()) << path << ": " << line;
  }
  return csv;
}

struct FlowFiles {
  Csv buses, branches, farms, summary;
  double quantity(const std::string& name) const {
    for (std::size_t r = 0; r < summary.rows.size(); ++r)
      if (summary.rows[r][0] == name) return summary.number(r, "value");
    ADD_FAILURE() << "no " << name << " in summary.csv";
    return 0.0;
  }
  std::size_t bus_row(int number) const {
    for (std::size_t r = 0; r < buses.rows.size(); ++r)
      if (buses.text(r, "bus") == std::to_string(number)) return r;
    ADD_FAILURE() << "no bus " << number << " in buses.csv";
    return 0;
  }
};

// The four files of a run in `dir`/out, each with its documented heading
// (and summary.csv its quantities in their order).
FlowFiles read_flow_files(const TempDir& dir) {
  FlowFiles f{read_csv(dir.file("out/buses.csv")), read_csv(dir.file("out/branches.csv")),
              read_csv(dir.file("out/farms.csv")), read_csv(dir.file("out/summary.csv"))};
  EXPECT_EQ(f.buses.header, kBusesHeader);
  EXPECT_EQ(f.branches.header, kBranchesHeader);
  EXPECT_EQ(f.farms.header, kFarmsHeader);
  EXPECT_EQ(f.summary.header, kSummaryHeader);
  std::vector<std::string> quantities;
  for (const auto& row : f.summary.rows) quantities.push_back(row[0]);
  EXPECT_EQ(quantities, kSummaryQuantities);
  return f;
}

void copy_fixture(const TempDir& dir, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(testing::fixture_dir(name)))
    std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
}

ProgramRun run_flow(const TempDir& dir, const std::string& args) { return testing::run_in(dir, kFlow + " " + args); }

// tests/reference/README.md at 17 m/s: two farms each at its own slip, and
// the stable point of `far_side` (the tie at 59.89 degrees, where windflow
// itself goes to the far side at 127.95).  Per unit on 100 MVA, angles in
// degrees, each figure to 12 significant digits; the slack buses have no
// load, so their generation is their net injection.
// A speed off the list: every turbine at the power curve's power there,
// linear between the listed speeds around it (none below the first); a
// listed speed given so is the flow of its code, and the farm's file says
// the speed it was given.
TEST(Flow, AnySpeedTakesThePowerCurvesPower) {
  PlantSources sources;
  sources.dir = testing::example_dir("ieee14");
  const Plant plant = read_plant(sources);
  auto at = [&](int code, double speed) {
    FlowOptions options;
    options.speed_code = code;
    options.speed = speed;
    FlowStudy study = solve_flow(plant, options, Solving().solvers);
    EXPECT_TRUE(study.solved) << code << " " << speed;
    return std::make_pair(options, study);
  };
  const double nan = std::nan("");
  const auto [code_11, listed] = at(11, nan);
  const auto [given_11, as_speed] = at(17, 11.0);
  const auto [given_12, between] = at(17, 12.0);
  const auto [code_13, above] = at(13, nan);
  const auto [given_3, calm] = at(17, 3.0);
  const double N = plant.farms[0].N;
  EXPECT_NEAR(as_speed.farms[0].Pm, listed.farms[0].Pm, 1e-15);
  EXPECT_NEAR(as_speed.farms[0].slip, listed.farms[0].slip, 1e-12);
  EXPECT_NEAR(as_speed.x.V[2], listed.x.V[2], 1e-12);
  EXPECT_NEAR(between.farms[0].Pm, N * (turbine_power(11) + turbine_power(13)) / 2, 1e-15);
  EXPECT_NEAR(between.farms[0].P, between.farms[0].Pm, 1e-9);
  EXPECT_LT(between.farms[0].slip, listed.farms[0].slip);  // generating: the slip falls as the power rises
  EXPECT_GT(between.farms[0].slip, above.farms[0].slip);
  EXPECT_EQ(calm.farms[0].Pm, 0.0);
  EXPECT_EQ(farms_table(plant, given_12, between).rows[0][3].number(), 12.0);
  EXPECT_EQ(farms_table(plant, code_11, listed).rows[0][3].number(), 11.0);
}

TEST(FlowProgram, TheFixturesAsTheReferenceHasThem) {
  struct Bus {
    double V, theta_deg;
  };
  struct Farm {
    double P, Q, slip;
    int bus;
  };
  struct Case {
    const char* fixture;
    const char* args;
    std::vector<Bus> buses;
    std::vector<Farm> farms;
    double slack_P, slack_Q, losses_P;
  };
  const Case cases[] = {
      {"two_farms",
       "--farm windfarm.txt --farm windfarm2.txt",
       {{1.0097401599, 2.60454898376},
        {1.02254034052, 1.93703771706},
        {1.01553878976, 0.782655786131},
        {1.00516318085, 0.78449292526},
        {1.02, 1.65714237868},
        {1.04, 0.0}},
       {{0.635, -0.32826893719, -0.00882579388417, 1}, {0.381, -0.212645430356, -0.00690320688888, 2}},
       -0.458287299442,
       0.711018409878,
       0.00771270055826},
      {"far_side",
       "",
       {{0.992859473424, 65.2339177828},
        {0.980829282813, 63.7149811784},
        {0.992393861728, 61.2029623557},
        {0.985845833036, 60.4326005609},
        {0.985184522049, 61.7222298483},
        {1.0, 68.3765510838},
        {1.015, 59.8938676221},
        {1.04, 0.0}},
       {{3.175, -1.63985489883, -0.00916524656767, 1}},
       -3.14522731885,
       2.18673276757,
       0.479772681149},
  };
  constexpr double kDigits = 1e-9;  // of a figure in per unit, a slip or an angle in degrees
  constexpr double kMW = 100.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempDir dir;
    copy_fixture(dir, c.fixture);
    const ProgramRun run = run_flow(dir, std::string(c.args) + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const FlowFiles f = read_flow_files(dir);
    ASSERT_EQ(f.buses.rows.size(), c.buses.size());
    for (std::size_t k = 0; k < c.buses.size(); ++k) {
      EXPECT_NEAR(f.buses.number(k, "V_pu"), c.buses[k].V, kDigits) << "bus " << k + 1;
      EXPECT_NEAR(f.buses.number(k, "theta_deg"), c.buses[k].theta_deg, kDigits) << "bus " << k + 1;
    }
    const std::size_t slack = c.buses.size() - 1;
    EXPECT_EQ(f.buses.text(slack, "type"), "slack");
    EXPECT_NEAR(f.buses.number(slack, "P_gen_MW"), c.slack_P * kMW, kDigits * kMW);
    EXPECT_NEAR(f.buses.number(slack, "Q_gen_Mvar"), c.slack_Q * kMW, kDigits * kMW);
    EXPECT_NEAR(f.quantity("slack_P_MW"), c.slack_P * kMW, kDigits * kMW);
    EXPECT_NEAR(f.quantity("P_loss_MW"), c.losses_P * kMW, kDigits * kMW);
    ASSERT_EQ(f.farms.rows.size(), c.farms.size());
    for (std::size_t k = 0; k < c.farms.size(); ++k) {
      const Farm& farm = c.farms[k];
      EXPECT_EQ(f.farms.text(k, "bus"), std::to_string(farm.bus));
      EXPECT_NEAR(f.farms.number(k, "P_MW"), farm.P * kMW, kDigits * kMW) << "farm " << k + 1;
      EXPECT_NEAR(f.farms.number(k, "Q_Mvar"), farm.Q * kMW, kDigits * kMW) << "farm " << k + 1;
      EXPECT_NEAR(f.farms.number(k, "slip"), farm.slip, kDigits) << "farm " << k + 1;
      EXPECT_NEAR(f.farms.number(k, "V_pu"), c.buses[farm.bus - 1].V, kDigits) << "farm " << k + 1;
    }
    EXPECT_EQ(f.quantity("farms"), c.farms.size());
    EXPECT_EQ(f.quantity("lambda_max"), 1);
    EXPECT_LT(f.quantity("largest_mismatch_pu"), 1e-10);
  }
}

// The power balance read back from the files alone: each branch loses what
// enters it at both ends, and what the buses inject in all (generation,
// the farms' included, less load) is what the branches lose.  Neither
// network has a shunt conductance, which would draw active power too.  A
// load and a generator at a farm's bus of windflow's own format take no
// part: the console says so, and buses.csv gives what is in the flow.
TEST(FlowProgram, TheFilesBalanceTheirPower) {
  constexpr double kBalanceMW = 1e-6;
  struct Case {
    const char* name;
    const char* fixture;  // copied to the folder, or none
    std::string args;
    std::size_t buses;
    std::vector<int> farm_buses;
    std::string windsystem_from, windsystem_to;  // a record of the fixture's windsystem.txt replaced
    std::string said;                            // a line of the console
  };
  const Case cases[] = {
      {"two_farms", "two_farms", "--farm windfarm.txt --farm windfarm2.txt", 6, {1, 2}, "", "", ""},
      {"case118", nullptr, "--case '" + testing::bench_case("case118.m") + "' --farm '" + testing::bench_case("case118-farm.txt") + "'", 118, {3},
       "", "", ""},
      {"a load and a generator at a farm's bus", "two_farms", "--farm windfarm.txt --farm windfarm2.txt", 6, {1, 2},
       "\n1 0 0 0 0 0 0 0\n", "\n1 0 10 4 2 1 0 0\n",
       "\nbus 1's load (10.000 MW, 4.000 Mvar) and generation (2.000 MW, 1.000 Mvar) take no part in the flow: in "
       "windsystem.txt a farm's bus injects the machines' powers alone\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.fixture) copy_fixture(dir, c.fixture);
    if (!c.windsystem_from.empty()) {
      std::string text = dir.read("windsystem.txt");
      ASSERT_NE(text.find(c.windsystem_from), std::string::npos);
      dir.write("windsystem.txt", text.replace(text.find(c.windsystem_from), c.windsystem_from.size(), c.windsystem_to));
    }
    const ProgramRun run = run_flow(dir, c.args + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(" no part in the flow") != std::string::npos, !c.said.empty()) << run.out;
    if (!c.said.empty()) {
      EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
    const FlowFiles f = read_flow_files(dir);
    ASSERT_EQ(f.buses.rows.size(), c.buses);
    EXPECT_EQ(f.quantity("buses"), c.buses);

    double branch_losses = 0.0;
    for (std::size_t r = 0; r < f.branches.rows.size(); ++r) {
      const double P_loss = f.branches.number(r, "P_loss_MW");
      EXPECT_NEAR(P_loss, f.branches.number(r, "P_from_MW") + f.branches.number(r, "P_to_MW"), kBalanceMW)
          << "branch " << f.branches.text(r, "from") << "-" << f.branches.text(r, "to");
      EXPECT_GE(P_loss, -kBalanceMW);  // no branch of these makes power
      branch_losses += P_loss;
    }
    double injected = 0.0;
    int slack_buses = 0;
    for (std::size_t r = 0; r < f.buses.rows.size(); ++r) {
      injected += f.buses.number(r, "P_gen_MW") - f.buses.number(r, "P_load_MW");
      if (f.buses.text(r, "type") == "slack") {
        ++slack_buses;
        EXPECT_EQ(f.buses.number(r, "P_gen_MW"), f.quantity("slack_P_MW"));
      }
    }
    EXPECT_EQ(slack_buses, 1);
    EXPECT_GT(branch_losses, 0.0);
    EXPECT_NEAR(injected, branch_losses, kBalanceMW);
    EXPECT_NEAR(f.quantity("P_loss_MW"), branch_losses, kBalanceMW);
    // Each farm delivers its mechanical power at its bus's voltage.
    ASSERT_EQ(f.farms.rows.size(), c.farm_buses.size());
    for (std::size_t k = 0; k < c.farm_buses.size(); ++k) {
      EXPECT_EQ(f.farms.text(k, "bus"), std::to_string(c.farm_buses[k]));
      EXPECT_NEAR(f.farms.number(k, "P_MW"), f.farms.number(k, "Pm_MW"), kBalanceMW);
      EXPECT_EQ(f.farms.number(k, "V_pu"), f.buses.number(f.bus_row(c.farm_buses[k]), "V_pu"));
    }
  }
}

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// One of the four cannot be written (a folder stands at its name): none is,
// an earlier run's files at the others' names stay as they were, and
// nothing is left behind.
TEST(FlowProgram, WritesTheFourFilesTogetherOrNotAtAll) {
  TempDir dir;
  copy_fixture(dir, "two_farms");
  std::filesystem::create_directories(dir.file("out/branches.csv"));
  for (const char* name : {"buses.csv", "farms.csv", "summary.csv"}) dir.write(std::string("out/") + name, name);
  const ProgramRun run = run_flow(dir, "--out out");
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("branches.csv"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  for (const char* name : {"buses.csv", "farms.csv", "summary.csv"}) EXPECT_EQ(dir.read(std::string("out/") + name), name);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/branches.csv")));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("out/branches.csv")));
  EXPECT_EQ(names_in(dir.file("out")), (std::set<std::string>{"buses.csv", "branches.csv", "farms.csv", "summary.csv"}));
}

// The rated speed as every file writes it, 13.5 m/s, is its code 0: the same
// four files; a speed between the listed ones is still refused.
TEST(FlowProgram, TheRatedSpeedIsTakenAs13Point5AsItIsWritten) {
  TempDir dir;
  copy_fixture(dir, "two_farms");
  const std::string farms = "--farm windfarm.txt --farm windfarm2.txt ";
  ASSERT_EQ(run_flow(dir, farms + "--speed 0 --out code").status, 0);
  ASSERT_EQ(run_flow(dir, farms + "--speed 13.5 --out shown").status, 0);
  for (const char* name : {"buses.csv", "branches.csv", "farms.csv"})
    EXPECT_EQ(dir.read(std::string("shown/") + name), dir.read(std::string("code/") + name)) << name;
  EXPECT_NE(dir.read("shown/farms.csv").find(",13.5,"), std::string::npos);
  const ProgramRun between = run_flow(dir, farms + "--speed 13.6 --out between");
  EXPECT_EQ(between.status, 2);
  EXPECT_NE(between.err.find("; 0 or 13.5 the rated speed), got '13.6'"), std::string::npos) << between.err;
}

// A small case of the MATPOWER format with a load bus 3 that the PV bus 2
// feeds with more reactive power than its 15 Mvar, and a capacitor at the
// PV bus 5 that makes it absorb more than its 8 Mvar; the farm at bus 4.
// PV_TYPE is the type of buses 2 and 5 (2, or 1 for PQ).
const char* const kLimitsCase =
    "function mpc = limits\n"
    "mpc.version = '2';\n"
    "mpc.baseMVA = 100;\n"
    "mpc.bus = [\n"
    "\t1\t3\t0\t0\t0\t0\t1\t1.02\t0\t138\t1\t1.1\t0.9;\n"
    "\t2\tPV_TYPE\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t3\t1\t80\t60\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t4\t1\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t5\tPV_TYPE\t0\t0\t0\t60\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "];\n"
    "mpc.gen = [\n"
    "\t1\t0\t0\t999\t-999\t1.02\t100\t1\t999\t0;\n"
    "\t2\t40\tQ2\t15\t-15\t1.04\t100\t1\t999\t0;\n"
    "\t5\t0\tQ5\t20\t-8\t0.98\t100\t1\t999\t0;\n"
    "];\n"
    "mpc.branch = [\n"
    "\t1\t2\t0.01\t0.08\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t2\t3\t0.01\t0.06\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t1\t4\t0.01\t0.08\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t4\t3\t0.01\t0.08\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t4\t5\t0.01\t0.08\t0.02\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "];\n";
const char* const kLimitsFarm = "N 30\nbus 4\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n";

// The text with every placeholder replaced.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [from, to] : values)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

std::string limits_case(const std::string& pv_type, const std::string& Q2, const std::string& Q5) {
  return filled(kLimitsCase, {{"PV_TYPE", pv_type}, {"Q2", Q2}, {"Q5", Q5}});
}

// --rating A, B or C: each branch's rating_MVA the case's of that letter (B
// where a branch has no C, A where it has no B), read here from the case's
// own rows; loading_pct its more loaded end's apparent power, from the file's
// own flows, against it; the flows the same for every letter.
TEST(FlowProgram, TheRatingInForceAndEachBranchsLoadingAgainstIt) {
  const std::string fixture = testing::fixture_dir("ieee14_rated");
  std::vector<std::array<double, 3>> rates;  // A, B, C of each branch row
  {
    const std::string text = testing::read_file(fixture + "ieee14_rated.m");
    std::stringstream rows(text.substr(text.find("mpc.branch = [") + 15));
    std::string line;
    while (std::getline(rows, line) && line.find("];") == std::string::npos) {
      std::stringstream fields(line);
      double value = 0.0;
      std::array<double, 3> abc{};
      for (int k = 0; k < 8; ++k) {
        fields >> value;
        if (k >= 5) abc[k - 5] = value;
      }
      rates.push_back(abc);
    }
  }
  TempDir dir;
  std::vector<std::vector<std::string>> flows;
  for (int letter = 0; letter < 3; ++letter) {
    const std::string name(1, static_cast<char>('A' + letter));
    SCOPED_TRACE("--rating " + name);
    const ProgramRun run = run_flow(dir, "--case '" + fixture + "ieee14_rated.m' --farm '" + fixture +
                                             "windfarm.txt' --rating " + name + " --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const FlowFiles f = read_flow_files(dir);
    ASSERT_EQ(f.branches.rows.size(), rates.size());
    for (std::size_t k = 0; k < rates.size(); ++k) {
      double expected = rates[k][letter];
      for (int fallback = letter - 1; !(expected > 0.0) && fallback >= 0; --fallback) expected = rates[k][fallback];
      EXPECT_EQ(f.branches.number(k, "rating_MVA"), expected) << "row " << k;
      const double S = std::max(std::hypot(f.branches.number(k, "P_from_MW"), f.branches.number(k, "Q_from_Mvar")),
                                std::hypot(f.branches.number(k, "P_to_MW"), f.branches.number(k, "Q_to_Mvar")));
      EXPECT_NEAR(f.branches.number(k, "loading_pct"), 100 * S / expected, 1e-9 * 100 * S / expected) << "row " << k;
      std::vector<std::string> flow(f.branches.rows[k].begin(), f.branches.rows[k].begin() + 8);
      if (letter == 0) flows.push_back(flow);
      else EXPECT_EQ(flow, flows[k]);
    }
  }
  // A case without ratings leaves both columns empty.
  const ProgramRun run = run_flow(dir, "--case '" + testing::bench_case("case118.m") + "' --farm '" +
                                           testing::bench_case("case118-farm.txt") + "' --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const FlowFiles f = read_flow_files(dir);
  for (std::size_t k = 0; k < f.branches.rows.size(); ++k) {
    EXPECT_EQ(f.branches.text(k, "rating_MVA"), "");
    EXPECT_EQ(f.branches.text(k, "loading_pct"), "");
  }
}

// With --q-limits each PV bus beyond a limit is held at it, a PQ bus there:
// the same state as the case with those buses written as PQ buses whose
// generators give the limits' reactive power.
TEST(FlowProgram, QLimitsHoldThePVBusesAtTheirLimitsAsPQBuses) {
  constexpr double kSame = 1e-9;
  TempDir dir;
  dir.write("farm.txt", kLimitsFarm);
  dir.write("limits.m", limits_case("2", "0", "0"));
  dir.write("limits_pq.m", limits_case("1", "15", "-8"));
  auto solve = [&](const std::string& file, const std::string& option) {
    const ProgramRun run = run_flow(dir, "--case " + file + " --farm farm.txt " + option + " --out out");
    EXPECT_EQ(run.status, 0) << run.err;
    return read_flow_files(dir);
  };
  const FlowFiles free = solve("limits.m", "");
  const FlowFiles held = solve("limits.m", "--q-limits");
  const FlowFiles as_pq = solve("limits_pq.m", "");
  ASSERT_EQ(free.buses.rows.size(), 5u);
  ASSERT_EQ(held.buses.rows.size(), 5u);
  ASSERT_EQ(as_pq.buses.rows.size(), 5u);

  // Without the option both PV buses hold their voltages beyond their limits.
  EXPECT_EQ(free.buses.text(1, "type"), "PV");
  EXPECT_EQ(free.buses.text(4, "type"), "PV");
  EXPECT_GT(free.buses.number(1, "Q_gen_Mvar"), 15.0 + 1.0);
  EXPECT_LT(free.buses.number(4, "Q_gen_Mvar"), -8.0 - 1.0);
  EXPECT_EQ(free.buses.number(1, "V_pu"), 1.04);
  EXPECT_EQ(free.quantity("buses_at_Q_limit"), 0);

  // With it, each gives its limit and its voltage goes free.
  EXPECT_EQ(held.buses.text(1, "type"), "PV_at_Q_limit");
  EXPECT_EQ(held.buses.text(4, "type"), "PV_at_Q_limit");
  EXPECT_NEAR(held.buses.number(1, "Q_gen_Mvar"), 15.0, kSame);
  EXPECT_NEAR(held.buses.number(4, "Q_gen_Mvar"), -8.0, kSame);
  EXPECT_EQ(held.quantity("buses_at_Q_limit"), 2);
  // A generator at its largest reactive power holds its bus below its set
  // point, at its smallest above.
  EXPECT_LT(held.buses.number(1, "V_pu"), 1.04);
  EXPECT_GT(held.buses.number(4, "V_pu"), 0.98);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(held.buses.number(k, "V_pu"), as_pq.buses.number(k, "V_pu"), kSame) << "bus " << k + 1;
    EXPECT_NEAR(held.buses.number(k, "theta_deg"), as_pq.buses.number(k, "theta_deg"), kSame) << "bus " << k + 1;
  }
  EXPECT_NEAR(held.farms.number(0, "slip"), as_pq.farms.number(0, "slip"), kSame);
}

// Two PV buses that pull against each other: bus 2 holds 1.05 p.u. (at
// most 90 Mvar), bus 5 beside it 0.95 p.u. (absorbing at most 5 Mvar).
// Held at their set points each is beyond its limit; but with bus 5 at its
// 5 Mvar, bus 2 needs only 81 Mvar for its 1.05 p.u.  BUS5_TYPE and Q5 as
// in kLimitsCase.
const char* const kPullingCase =
    "function mpc = pulling\n"
    "mpc.version = '2';\n"
    "mpc.baseMVA = 100;\n"
    "mpc.bus = [\n"
    "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t2\t2\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t3\t1\t20\t10\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t4\t1\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "\t5\tBUS5_TYPE\t0\t0\t0\t0\t1\t1\t0\t138\t1\t1.1\t0.9;\n"
    "];\n"
    "mpc.gen = [\n"
    "\t1\t0\t0\t999\t-999\t1\t100\t1\t999\t0;\n"
    "\t2\t0\t0\t90\t-99\t1.05\t100\t1\t999\t0;\n"
    "\t5\t0\tQ5\t99\t-5\t0.95\t100\t1\t999\t0;\n"
    "];\n"
    "mpc.branch = [\n"
    "\t1\t2\t0.01\t0.1\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t2\t5\t0.01\t0.1\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t1\t4\t0.01\t0.1\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t4\t3\t0.01\t0.1\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t1\t5\t0.01\t0.1\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "];\n";

// Two PV buses pulling against each other are both beyond a limit in the
// first round; held there, bus 2's voltage rises to 1.0552 p.u., above its
// set point of 1.05, which a generator at its largest reactive power cannot
// do: it is released.  The operating point is bus 5 alone at its limit, bus 2
// at 1.05 p.u. with 81.34 Mvar.
TEST(FlowProgram, QLimitsReleaseABusThatNoLongerNeedsItsLimit) {
  constexpr double kSame = 1e-9;
  TempDir dir;
  dir.write("farm.txt", kLimitsFarm);
  dir.write("pulling.m", filled(kPullingCase, {{"BUS5_TYPE", "2"}, {"Q5", "0"}}));
  dir.write("bus5_pq.m", filled(kPullingCase, {{"BUS5_TYPE", "1"}, {"Q5", "-5"}}));
  auto solve = [&](const std::string& file, const std::string& option) {
    const ProgramRun run = run_flow(dir, "--case " + file + " --farm farm.txt " + option + " --out out");
    EXPECT_EQ(run.status, 0) << run.err;
    return read_flow_files(dir);
  };
  const FlowFiles held = solve("pulling.m", "--q-limits");
  const FlowFiles expected = solve("bus5_pq.m", "");
  ASSERT_EQ(held.buses.rows.size(), 5u);
  ASSERT_EQ(expected.buses.rows.size(), 5u);
  ASSERT_LT(expected.buses.number(1, "Q_gen_Mvar"), 90.0);  // bus 2 within its limits
  EXPECT_EQ(held.buses.text(1, "type"), "PV");
  EXPECT_EQ(held.buses.text(4, "type"), "PV_at_Q_limit");
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(held.buses.number(k, "V_pu"), expected.buses.number(k, "V_pu"), kSame) << "bus " << k + 1;
    EXPECT_NEAR(held.buses.number(k, "theta_deg"), expected.buses.number(k, "theta_deg"), kSame) << "bus " << k + 1;
  }
}

// MATPOWER's case30 with bus 13's generator limits changed, the farm of the
// examples' machine (30 turbines at bus 7) at 11 m/s: MATPOWER's runpf with
// enforce_q_lims (the slack unlimited) gives these.  A generator of a fixed
// reactive power holds no voltage; one held at Qmin lets its bus rise above
// its set value, one held at Qmax lets it fall below.
TEST(FlowProgram, QLimitsAgreeWithMatpowerOnCase30) {
  const std::string case30 = testing::read_file(std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/case30.m");
  const std::string bus13 = "\t13\t37\t0\t44.7\t-15\t";
  ASSERT_NE(case30.find(bus13), std::string::npos);
  std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  farm.replace(farm.find("bus 3"), 5, "bus 7");
  struct Case {
    const char* Qmax;
    const char* Qmin;
    const char* type;
    double Q_Mvar, V_pu;  // MATPOWER's, to its printed digits
    double V_digits;
  };
  for (const Case& c : {Case{"20", "20", "PV_at_Q_limit", 20, 1.02100, 5e-6},
                        Case{"20", "19.9", "PV_at_Q_limit", 19.9, 1.02075, 5e-6},
                        Case{"5", "-15", "PV_at_Q_limit", 5, 0.98312, 5e-6},
                        Case{"44.7", "-15", "PV", 11.546, 1.0, 1e-12}}) {
    SCOPED_TRACE(std::string(c.Qmin) + " to " + c.Qmax);
    TempDir dir;
    std::string limited = case30;
    limited.replace(limited.find(bus13), bus13.size(), std::string("\t13\t37\t0\t") + c.Qmax + "\t" + c.Qmin + "\t");
    dir.write("case30.m", limited);
    dir.write("farm.txt", farm);
    const ProgramRun run = run_flow(dir, "--case case30.m --farm farm.txt --speed 11 --q-limits --out out");
    ASSERT_EQ(run.status, 0) << run.err;
    const FlowFiles f = read_flow_files(dir);
    const std::size_t row = f.bus_row(13);
    EXPECT_EQ(f.buses.text(row, "type"), c.type);
    EXPECT_NEAR(f.buses.number(row, "Q_gen_Mvar"), c.Q_Mvar, 5e-4);
    EXPECT_NEAR(f.buses.number(row, "V_pu"), c.V_pu, c.V_digits);
    EXPECT_LT(f.quantity("largest_mismatch_pu"), 1e-10);
    // A few rounds of switching, never the cap's twenty.
    EXPECT_LT(f.quantity("iterations"), 30);
  }
}

// A weak feeder: the slack bus, 0.1 + j0.4 p.u. away a load of 100 MW with a
// 100 Mvar capacitor bank and a generator that absorbs at most 15 Mvar, the
// farm of 100 turbines beside it.  At the farms' power the generator would
// absorb 22.5 Mvar; held at its 15 the voltage rises to 1.095 p.u.  The same
// network with the generator at -15 Mvar from the farms' zero power has no
// power flow there (the capacitor's excess has nowhere to go), so that
// switching by a trace from zero power finds no point at all.
const char* const kWeakFeederCase =
    "function mpc = feeder\n"
    "mpc.version = '2';\n"
    "mpc.baseMVA = 100;\n"
    "mpc.bus = [\n"
    "\t1\t3\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t2\tBUS2_TYPE\t100\t30\t0\t100\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t3\t1\t0\t0\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "];\n"
    "mpc.gen = [\n"
    "\t1\t0\t0\t999\t-999\t1\t100\t1\t999\t0;\n"
    "\t2\t0\tQ2\t999\t-15\t1\t100\t1\t999\t0;\n"
    "];\n"
    "mpc.branch = [\n"
    "\t1\t2\t0.1\t0.4\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t2\t3\t0.01\t0.05\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "];\n";
const char* const kFeederFarm = "N 100\nbus 3\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n";

// The feeder's flow at the farms' power with the generator fixed at -15 Mvar,
// by Newton's method on its five equations written out here (a Jacobian of
// central differences, a dense elimination): the angles and voltages of
// buses 2 and 3 and the farm's slip, and the farm's power at fixed slip.
struct Feeder {
  double Pm = 0.635;  // 100 turbines of 635 kW at 17 m/s
  // The machine in per unit of the farm: ohms x 100 / (VN^2 N).
  double scale = 100.0 / (0.69 * 0.69 * 100);
  double R2 = 0.0064 * scale, Xk = (0.0796 + 0.0892) * scale, Xm = 2.69 * scale;

  // Bus 2's and bus 3's injections from the admittance of the two lines and the bank.
  void injections(const std::vector<double>& y, std::complex<double> S[2]) const {
    const std::complex<double> y12 = 1.0 / std::complex<double>(0.1, 0.4);
    const std::complex<double> y23 = 1.0 / std::complex<double>(0.01, 0.05);
    const std::complex<double> E1 = 1.0, E2 = std::polar(y[2], y[0]), E3 = std::polar(y[3], y[1]);
    S[0] = E2 * std::conj(y12 * (E2 - E1) + y23 * (E2 - E3) + std::complex<double>(0, 1.0) * E2);
    S[1] = E3 * std::conj(y23 * (E3 - E2));
  }
  double Pe(double V, double s) const { return -V * V * R2 * s / (R2 * R2 + s * s * Xk * Xk); }
  double Qe(double V, double s) const { return -(V * V / Xm + V * V * Xk * s * s / (R2 * R2 + s * s * Xk * Xk)); }
  // y = theta2, theta3, V2, V3, slip: bus 2 takes its load and gives -15 Mvar, bus 3 the machine's powers.
  std::vector<double> rows(const std::vector<double>& y) const {
    std::complex<double> S[2];
    injections(y, S);
    return {S[0].real() + 1.0, S[1].real() - Pe(y[3], y[4]), S[0].imag() + 0.3 + 0.15, S[1].imag() - Qe(y[3], y[4]),
            Pe(y[3], y[4]) - Pm};
  }
};

// Newton's method with a Jacobian of central differences and a dense
// elimination with partial pivoting; false where it does not converge.
bool dense_newton(const testing::VectorFunction& F, std::vector<double>& y) {
  for (int iteration = 0; iteration < 50; ++iteration) {
    std::vector<double> f = F(y);
    double largest = 0.0;
    for (double v : f) largest = std::max(largest, std::fabs(v));
    if (largest < 1e-13) return true;
    testing::Differences J = testing::central_differences(F, y, 1e-7);
    const std::size_t n = y.size();
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < n; ++r)
        if (std::fabs(J[r][c]) > std::fabs(J[pivot][c])) pivot = r;
      std::swap(J[c], J[pivot]);
      std::swap(f[c], f[pivot]);
      for (std::size_t r = c + 1; r < n; ++r) {
        const double m = J[r][c] / J[c][c];
        for (std::size_t k = c; k < n; ++k) J[r][k] -= m * J[c][k];
        f[r] -= m * f[c];
      }
    }
    for (std::size_t c = n; c-- > 0;) {
      double v = f[c];
      for (std::size_t k = c + 1; k < n; ++k) v -= J[c][k] * f[k];
      f[c] = v / J[c][c];
    }
    for (std::size_t k = 0; k < n; ++k) y[k] -= f[k];
  }
  return false;
}

// The limited point exists where the switched network has no flow at the
// farms' zero power: the switching is done at the operating point, on the
// stable branch, and gives the independent solution of the five equations,
// on the rising side of the farm's power (the farm delivers more at a
// slightly larger slip, the network solved at each).
TEST(FlowProgram, QLimitsFindTheLimitedPointThatNoTraceFromZeroPowerReaches) {
  TempDir dir;
  dir.write("farm.txt", kFeederFarm);
  dir.write("feeder.m", filled(kWeakFeederCase, {{"BUS2_TYPE", "2"}, {"Q2", "0"}}));
  dir.write("feeder_pq.m", filled(kWeakFeederCase, {{"BUS2_TYPE", "1"}, {"Q2", "-15"}}));
  const ProgramRun pq = run_flow(dir, "--case feeder_pq.m --farm farm.txt --out out");
  ASSERT_EQ(pq.status, 3) << pq.err;
  EXPECT_NE(pq.err.find("magnetising power at slip 0"), std::string::npos) << pq.err;
  const ProgramRun run = run_flow(dir, "--case feeder.m --farm farm.txt --q-limits --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  const FlowFiles f = read_flow_files(dir);
  EXPECT_EQ(f.buses.text(1, "type"), "PV_at_Q_limit");
  EXPECT_NEAR(f.buses.number(1, "Q_gen_Mvar"), -15.0, 1e-9);

  const Feeder feeder;
  ASSERT_NEAR(f.farms.number(0, "Pm_MW"), feeder.Pm * 100, 1e-9);
  std::vector<double> y = {0.0, 0.0, 1.0, 1.0, -0.005};  // a flat start
  ASSERT_TRUE(dense_newton([&](const std::vector<double>& z) { return feeder.rows(z); }, y));
  constexpr double kDegree = 3.14159265358979323846 / 180;
  EXPECT_NEAR(f.buses.number(1, "theta_deg") * kDegree, y[0], 1e-9);
  EXPECT_NEAR(f.buses.number(2, "theta_deg") * kDegree, y[1], 1e-9);
  EXPECT_NEAR(f.buses.number(1, "V_pu"), y[2], 1e-9);
  EXPECT_NEAR(f.buses.number(2, "V_pu"), y[3], 1e-9);
  EXPECT_NEAR(f.farms.number(0, "slip"), y[4], 1e-9);
  auto power_at_slip = [&](double s) {
    std::vector<double> z(y.begin(), y.begin() + 4);
    const auto network_rows = [&](const std::vector<double>& w) {
      std::vector<double> full = w;
      full.push_back(s);
      std::vector<double> r = feeder.rows(full);
      r.pop_back();
      return r;
    };
    EXPECT_TRUE(dense_newton(network_rows, z));
    return feeder.Pe(z[3], s);
  };
  EXPECT_GT(power_at_slip(y[4] * 1.001), power_at_slip(y[4] * 0.999));
}

// Eight buses in a ring, PV buses 3, 5, 7 and 8 (their limits tight)
// around the farm at bus 2: switched all at once, holding 3, 7 and 8 at Qmax
// and 5 at Qmin lets every voltage fall to 0.66-0.82 p.u., bus 5 below its
// set value is released, held again, and so on.  The one point where every
// bus keeps its rule (found by trying each bus PV, at Qmin or at Qmax) has 5
// at Qmin and 8 at Qmax, 3 and 7 PV.  BUS5_TYPE, BUS8_TYPE, Q5 and Q8: that
// point written as a plain case.
const char* const kRingCase =
    "function mpc = ring\n"
    "mpc.version = '2';\n"
    "mpc.baseMVA = 100;\n"
    "mpc.bus = [\n"
    "\t1\t3\t13.36\t35.91\t0\t50\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t2\t1\t4.91\t19.52\t0\t-20\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t3\t2\t35.70\t18.20\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t4\t1\t4.62\t37.90\t0\t50\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t5\tBUS5_TYPE\t76.32\t1.72\t0\t50\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t6\t1\t64.05\t-1.65\t0\t50\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t7\t2\t21.90\t36.24\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "\t8\tBUS8_TYPE\t13.08\t26.66\t0\t0\t1\t1\t0\t33\t1\t1.1\t0.9;\n"
    "];\n"
    "mpc.gen = [\n"
    "\t1\t0\t0\t999\t-999\t1.0\t100\t1\t999\t0;\n"
    "\t3\t55.89\t0\t28.55\t3.23\t1.018\t100\t1\t999\t0;\n"
    "\t5\t50.12\tQ5\t-4.64\t-30.88\t0.956\t100\t1\t999\t0;\n"
    "\t7\t47.07\t0\t20.73\t-16.68\t1.005\t100\t1\t999\t0;\n"
    "\t8\t3.89\tQ8\t-7.29\t-20.51\t1.011\t100\t1\t999\t0;\n"
    "];\n"
    "mpc.branch = [\n"
    "\t1\t2\t0.022\t0.204\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t2\t3\t0.043\t0.237\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t3\t4\t0.022\t0.196\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t4\t5\t0.047\t0.221\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t5\t6\t0.047\t0.258\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t6\t7\t0.028\t0.198\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t7\t8\t0.045\t0.206\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "\t8\t1\t0.046\t0.252\t0\t0\t0\t0\t0\t0\t1\t-360\t360;\n"
    "];\n";

// Switches that undo each other's: from the first point again one bus a
// round, the one furthest beyond, the rounds end at that one point, the case
// with 5 and 8 written as PQ buses at their limits solved without them, each
// bus keeping its rule.
TEST(FlowProgram, QLimitsWhoseSwitchesUndoEachOtherSettleOneBusARound) {
  TempDir dir;
  dir.write("farm.txt", "N 60\nbus 2\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n");
  dir.write("ring.m", filled(kRingCase, {{"BUS5_TYPE", "2"}, {"BUS8_TYPE", "2"}, {"Q5", "0"}, {"Q8", "0"}}));
  dir.write("held.m", filled(kRingCase, {{"BUS5_TYPE", "1"}, {"BUS8_TYPE", "1"}, {"Q5", "-30.88"}, {"Q8", "-7.29"}}));
  const ProgramRun run = run_flow(dir, "--case ring.m --farm farm.txt --q-limits --out limited");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run_flow(dir, "--case held.m --farm farm.txt --out held").status, 0);
  const std::vector<testing::CsvRow> limited = testing::csv_rows(dir.read("limited/buses.csv"));
  const std::vector<testing::CsvRow> held = testing::csv_rows(dir.read("held/buses.csv"));
  ASSERT_EQ(limited.size(), 8u);
  ASSERT_EQ(held.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE("bus " + limited[k].at("bus"));
    EXPECT_NEAR(std::stod(limited[k].at("V_pu")), std::stod(held[k].at("V_pu")), 1e-9);
    EXPECT_NEAR(std::stod(limited[k].at("theta_deg")), std::stod(held[k].at("theta_deg")), 1e-7);
  }
  // bus, Qmin, Qmax, V set, type: PV within its limits, held at Qmin above its set value, at Qmax below.
  struct Rule {
    std::size_t row;
    double Qmin, Qmax, V;
    const char* type;
  };
  for (const Rule& r : {Rule{2, 3.23, 28.55, 1.018, "PV"}, Rule{4, -30.88, -4.64, 0.956, "PV_at_Q_limit"},
                        Rule{6, -16.68, 20.73, 1.005, "PV"}, Rule{7, -20.51, -7.29, 1.011, "PV_at_Q_limit"}}) {
    const testing::CsvRow& bus = limited[r.row];
    SCOPED_TRACE("bus " + bus.at("bus"));
    EXPECT_EQ(bus.at("type"), r.type);
    const double Q = std::stod(bus.at("Q_gen_Mvar")), V = std::stod(bus.at("V_pu"));
    if (std::string(r.type) == "PV") {
      EXPECT_GT(Q, r.Qmin);
      EXPECT_LT(Q, r.Qmax);
    } else if (std::fabs(Q - r.Qmin) < 1e-9) {
      EXPECT_GT(V, r.V);
    } else {
      EXPECT_NEAR(Q, r.Qmax, 1e-9);
      EXPECT_LT(V, r.V);
    }
  }
}

// The weak feeder without its bank, its generator giving at most 40 Mvar:
// held there, it leaves the farms no operating point, and the message says
// the limit is why.  With 60 MW + j40 Mvar of load the farms' branch ends at
// the nose of the network with bus 2 a PQ bus at its 40 Mvar; with 100 MW +
// j60 Mvar the network so held has no flow even without the farms.
TEST(FlowProgram, QLimitsThatLeaveNoOperatingPointNameTheBusHeld) {
  auto feeder = [](const char* load, const char* type, const char* Q2) {
    return filled(kWeakFeederCase, {{"\t100\t30\t0\t100\t", load}, {"\t999\t-15\t", "\t40\t-999\t"},
                                    {"BUS2_TYPE", type}, {"Q2", Q2}});
  };
  TempDir dir;
  dir.write("farm.txt", kFeederFarm);
  dir.write("feeder.m", feeder("\t60\t40\t0\t0\t", "2", "0"));
  dir.write("feeder_pq.m", feeder("\t60\t40\t0\t0\t", "1", "40"));
  ASSERT_EQ(run_flow(dir, "--case feeder.m --farm farm.txt --out solved").status, 0);  // without the limits
  const ProgramRun held = run_flow(dir, "--case feeder.m --farm farm.txt --q-limits --out out");
  const ProgramRun pq = run_flow(dir, "--case feeder_pq.m --farm farm.txt --out out");
  ASSERT_EQ(held.status, 3) << held.err;
  ASSERT_EQ(pq.status, 3) << pq.err;
  const std::string prefix = "feeder.m: with bus 2 held at its reactive limit, the farms' stable branch ends at lambda = ";
  ASSERT_EQ(held.err.rfind(prefix, 0), 0u) << held.err;
  const std::size_t at = pq.err.find("lambda = ");
  ASSERT_NE(at, std::string::npos) << pq.err;
  EXPECT_NEAR(std::strtod(held.err.c_str() + prefix.size(), nullptr), std::strtod(pq.err.c_str() + at + 9, nullptr), 1e-9);
  EXPECT_NE(held.err.find(" MW of their 63.500 MW\n"), std::string::npos) << held.err;  // 100 turbines of 635 kW

  dir.write("feeder.m", feeder("\t100\t60\t0\t0\t", "2", "0"));
  const ProgramRun none = run_flow(dir, "--case feeder.m --farm farm.txt --q-limits --out out");
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err, "feeder.m: with bus 2 held at its reactive limit, the network has no power flow solution, even "
                      "without the farms\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

// Three buses, the load bus 2 joined to neither.
const char* const kIsland = "3\n1 0 0 0 0 0 0 0\n2 0 50 20 0 0 0 0\n3 3 0 0 0 0 0 1.05\n1\n1 3 0.02 0.1 0.04\n0\n";

// What stops the program, by its status and its one message, in English
// whatever file it reads: bad input (at the file and line of the token, which
// the message shows) or options 2, no operating point 3.  None of them
// writes a file.
TEST(FlowProgram, StopsWithItsStatusAndOneMessage) {
  struct Case {
    const char* name;
    const char* fixture;
    std::string file, bytes;  // written over the fixture's
    std::string args;
    int status;
    std::vector<std::string> said;  // the message starts with the first, holds the others
    int lines = 1;                  // a usage error adds where to find help, a hint its line
  };
  const std::string two_farms = testing::read_file(testing::fixture_dir("two_farms") + "windsystem.txt");
  const std::string bad_load = two_farms.substr(0, two_farms.find("3 0 45")) + "3 0 4x5" +
                               two_farms.substr(two_farms.find("3 0 45") + 6);
  std::string farm_at_bus_5 = testing::read_file(testing::fixture_dir("two_farms") + "windfarm2.txt");
  farm_at_bus_5.replace(farm_at_bus_5.find("bus 2"), 5, "bus 5");
  const std::string limits = limits_case("2", "0", "0");
  const std::string bad_case = limits.substr(0, limits.find("80\t60")) + "80\t6..0" + limits.substr(limits.find("80\t60") + 5);
  const Case cases[] = {
      {"a bad token in windsystem.txt", "two_farms", "windsystem.txt", bad_load, "", 2,
       {"windsystem.txt:4: ", "\"4x5\""}},
      {"a bad token in a case", "two_farms", "limits.m", bad_case, "--case limits.m --farm windfarm.txt", 2,
       {"limits.m:7: not a number: \"6..0\""}},
      // The reactive limits that --q-limits uses: numbers, Qmin not above Qmax.
      {"a NaN reactive limit", "two_farms", "limits.m", filled(limits, {{"\t2\t40\t0\t15\t", "\t2\t40\t0\tNaN\t"}}),
       "--case limits.m --farm windfarm.txt --q-limits", 2,
       {"limits.m:13: the generator's reactive limits are not both numbers (Qmax NaN, Qmin -15 Mvar)"}},
      {"an inverted reactive limit", "two_farms", "limits.m", filled(limits, {{"\t2\t40\t0\t15\t-15", "\t2\t40\t0\t-50\t40"}}),
       "--case limits.m --farm windfarm.txt --q-limits", 2,
       {"limits.m:13: the generator's Qmax is below its Qmin (Qmax -50 Mvar, Qmin 40 Mvar)"}},
      {"a bad token in a farm", "two_farms", "windfarm2.txt", "N 6x0\n", "--farm windfarm.txt --farm windfarm2.txt", 2,
       {"windfarm2.txt:1: the number of machines N is not an integer: \"6x0\""}},
      {"a farm's label cut short by the file's end", "two_farms", "windfarm.txt", "N 30\nbus 1\nspare", "", 2,
       {"windfarm.txt:3: the spare value is missing: the input has ended"}},
      {"a case file that is not there", "two_farms", "", "", "--case case31.m", 2,
       {"case31.m: cannot open the file (No such file or directory)"}},
      // A count no file of the size can hold, refused before any memory is spent on it.
      {"a bus count of two billion", "two_farms", "windsystem.txt", "2000000000\n" + two_farms.substr(2), "", 2,
       {"windsystem.txt:1: the bus count is 2000000000, more buses than a file of "}},
      {"a bus record of the wrong type", "two_farms", "windsystem.txt",
       two_farms.substr(0, two_farms.find("5 2 20")) + "5 1 20" + two_farms.substr(two_farms.find("5 2 20") + 6), "", 2,
       {"windsystem.txt:6: the type of bus 5 must be 0 (PQ), 2 (PV) or 3 (slack), got 1"}},
      {"a branch without impedance", "two_farms", "windsystem.txt",
       two_farms.substr(0, two_farms.find("3 4 0.010 0.080")) + "3 4 0 0" + two_farms.substr(two_farms.find("3 4 0.010 0.080") + 15),
       "", 2, {"windsystem.txt:11: branch 3 has no impedance (R and X both 0)"}},
      {"a farm at a PV bus", "two_farms", "windfarm2.txt", farm_at_bus_5, "--farm windfarm.txt --farm windfarm2.txt", 2,
       {"windfarm2.txt:", "bus 5 is a PV bus"}},
      {"an unknown option", "two_farms", "", "", "--bogus", 2, {"windflow-flow: unknown option '--bogus'"}, 2},
      {"an unlisted speed", "two_farms", "", "", "--speed 16", 2, {"windflow-flow: --speed takes a listed wind speed"}, 2},
      // What windflow-import refuses, --case and windsystem.txt refuse alike.
      {"a slack set point of -1.06 in a case", "two_farms", "limits.m",
       filled(limits, {{"\t1\t0\t0\t999\t-999\t1.02", "\t1\t0\t0\t999\t-999\t-1.06"}}), "--case limits.m --farm windfarm.txt",
       2, {"limits.m:12: bus 1 holds its voltage at -1.06 p.u.; a set point must be above 0"}},
      {"an island in windsystem.txt", "two_farms", "windsystem.txt", kIsland, "", 2,
       {"windsystem.txt:3: bus 2 is joined to the reference bus by no branch in service"}},
      {"a negative ratio in windsystem.txt", "two_farms", "windsystem.txt",
       filled(kIsland, {{"1\n1 3 0.02 0.1 0.04\n", "2\n1 3 0.02 0.1 0.04\n-2 3 0 0.05 -1\n"}}), "", 2,
       {"windsystem.txt:7: the branch 2-3 has a ratio below 0"}},
      {"beyond the network's limit", "beyond_limit", "", "", "", 3,
       {"windsystem.txt: the farms' stable branch ends at lambda = ", "at most 226.525 MW of their 254.000 MW"}},
      // Machines of 690 V written as 690 kV: a hint on the line before the run stops as before.
      {"VN in volts", "two_farms", "windfarm.txt", "N 100\nbus 1\nspare 0\nshunt_scale 1.0\nVN 690\nR1 0.0053\n"
       "X1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n", "", 3,
       {"windfarm.txt:5: hint: the machines' rated voltage VN is 690 kV, above 35 kV: VN is in kV (690 V is 0.69)\n"
        "windsystem.txt: the farms' stable branch ends at lambda = "}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_fixture(dir, c.fixture);
    if (!c.file.empty()) dir.write(c.file, c.bytes);
    const ProgramRun run = run_flow(dir, c.args + " --out out");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.rfind(c.said[0], 0), 0u) << run.err;
    for (std::size_t k = 1; k < c.said.size(); ++k) EXPECT_NE(run.err.find(c.said[k]), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines) << run.err;
    EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char ch) { return ch > 0 && ch < 0x7F; })) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.name;
  }
  // lambda_max as the reference has it (tests/reference/README.md).
  TempDir dir;
  copy_fixture(dir, "beyond_limit");
  const ProgramRun run = run_flow(dir, "");
  const std::size_t at = run.err.find("lambda = ");
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_NEAR(std::strtod(run.err.c_str() + at + 9, nullptr), 0.891832286901, 1e-9) << run.err;
}

// Each bad value is said at its file and line, with its bytes: a farm whose
// bus is not a PQ bus of the network, or no bus of it, at the line of its
// bus; the one farm given by --farm at windsystem.txt's line, naming its own
// file; a byte that no MATPOWER token takes, inside a matrix row, with the
// field it spoils.
TEST(FlowProgram, EveryBadValueIsSaidAtItsFileAndLine) {
  std::string farm_at_bus_5 = testing::read_file(testing::fixture_dir("two_farms") + "windfarm2.txt");
  farm_at_bus_5.replace(farm_at_bus_5.find("bus 2"), 5, "bus 5");
  std::string farm_at_bus_9 = farm_at_bus_5;
  farm_at_bus_9.replace(farm_at_bus_9.find("bus 5"), 5, "bus 9");
  const std::string limits = limits_case("2", "0", "0");
  const std::string stray_byte = limits.substr(0, limits.find("80\t60")) + "80\t6\xff" "0" + limits.substr(limits.find("80\t60") + 5);
  struct Case {
    const char* name;
    std::string file, bytes, args;
    std::vector<std::string> said;  // the message starts with the first, holds the others
  };
  const Case cases[] = {
      {"a farm at a PV bus", "windfarm2.txt", farm_at_bus_5, "--farm windfarm.txt --farm windfarm2.txt",
       {"windfarm2.txt:2: "}},
      {"a farm at no bus", "windfarm2.txt", farm_at_bus_9, "--farm windfarm.txt --farm windfarm2.txt",
       {"windfarm2.txt:2: "}},
      {"the one farm of windfarm2.txt at a PV bus", "windfarm2.txt", farm_at_bus_5, "--farm windfarm2.txt",
       {"", "windfarm2.txt"}},
      {"a stray byte in a case", "limits.m", stray_byte, "--case limits.m --farm windfarm.txt",
       {"limits.m:7: ", "6\\xff0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    copy_fixture(dir, "two_farms");
    dir.write(c.file, c.bytes);
    const ProgramRun run = run_flow(dir, c.args + " --out out");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind(c.said[0], 0), 0u) << run.err;
    for (std::size_t k = 1; k < c.said.size(); ++k) EXPECT_NE(run.err.find(c.said[k]), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace windflow
