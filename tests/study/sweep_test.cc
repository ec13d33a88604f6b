// The operating curve: each row is what a single run prints for its speed,
// failures get their status row, and the program writes its table, CSV and plot.
#include "study/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <sstream>

#include "apps/windflow_run.h"
#include "report/report_streams.h"
#include "study/plant_input.h"
#include "study/sweep_plot.h"
#include "support/csv_table.h"
#include "support/fixtures.h"
#include "support/test_support.h"
#include "platform/text_output.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::TempDir;

const std::string kSweep = std::string("'") + testing::kWindflowSweep + "'";

std::string fixed6(double value) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(6);
  text << value;
  return text.str();
}

std::vector<std::vector<std::string>> token_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    lines.push_back(tokens);
  }
  return lines;
}

std::vector<SweepRow> sweep(const std::string& farm_text, const std::string& network_text,
                            const std::vector<double>& factors) {
  const WindFarm farm = testing::farm_from(farm_text);
  SweepOptions options;
  options.shunt_scales = factors;
  options.solving = dense_solving();
  return study_sweep(plant_of({farm}, testing::network_as_written(network_text, farm)), options);
}

// The example's farm and its network as written, as windflow reads them.
struct Files {
  WindFarm farm;
  Network as_written;
};

Files read_example(const std::string& name) {
  const std::string dir = testing::example_dir(name);
  Files f;
  f.farm = testing::farm_from(testing::read_file(dir + "windfarm.txt"));
  f.as_written = testing::network_as_written(testing::read_file(dir + "windsystem.txt"), f.farm);
  return f;
}

// The printed report of one run at the speed, against the sweep's row for it.
void expect_row_as_printed(const Files& e, const SweepRow& row) {
  StringOutput console;
  StringOutput result;
  ReportStreams out(console, result);
  solve_and_report(e.farm, e.as_written, row.speed_code, out);
  const auto lines = token_lines(result.text);
  const std::string w = std::to_string(e.farm.bus);
  const std::size_t first_bus = 2 + row.flow.iterations + 3;  // speed line, heading, log, rule, time, bus heading
  const auto& last_log = lines[1 + row.flow.iterations];
  EXPECT_EQ(last_log[0], std::to_string(row.flow.iterations));
  EXPECT_EQ(last_log[1], fixed6(row.flow.slip));
  const auto& wind = lines[first_bus + e.farm.bus - 1];
  ASSERT_EQ(wind[0], w);
  EXPECT_EQ(wind[1], fixed6(row.V_wind));
  EXPECT_EQ(wind[2], fixed6(row.theta_wind_deg));
  EXPECT_EQ(wind[5], fixed6(row.P_farm));
  EXPECT_EQ(wind[6], fixed6(row.Q_farm));
  const auto& slack = lines[first_bus + e.as_written.bus_count() + 1];
  EXPECT_EQ(slack[1], "(" + fixed6(row.P_slack) + "," + fixed6(row.Q_slack) + ")");
  EXPECT_EQ(lines[lines.size() - 2][0], "Ploss=" + fixed6(row.Ploss));
  EXPECT_EQ(lines.back()[0], "Qloss=" + fixed6(row.Qloss));
}

TEST(Sweep, EveryRowIsWhatASingleRunPrints) {
  for (const char* name : testing::kExampleNames) {
    const Files e = read_example(name);
    const std::string dir = testing::example_dir(name);
    const std::vector<SweepRow> rows = sweep(testing::read_file(dir + "windfarm.txt"),
                                                         testing::read_file(dir + "windsystem.txt"), {});
    ASSERT_EQ(rows.size(), 11u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(rows[k].speed_code));
      ASSERT_TRUE(rows[k].converged());
      if (k > 0) {
        EXPECT_LT(rows[k - 1].speed, rows[k].speed);
      }
      EXPECT_EQ(rows[k].shunt_scales, std::vector<double>{e.farm.shunt_scale});
      expect_row_as_printed(e, rows[k]);
    }
    EXPECT_EQ(rows[5].speed_code, 0);  // the rated speed, shown as 13.5, between 13 and 14
    EXPECT_EQ(rows[5].speed, 13.5);
  }
}

TEST(Sweep, EachShuntFactorIsASweepOfItsOwn) {
  const std::string dir = testing::example_dir("wscc9");
  const std::vector<SweepRow> rows = sweep(testing::read_file(dir + "windfarm.txt"),
                                                       testing::read_file(dir + "windsystem.txt"), {0.0, 2.0});
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_EQ(rows[0].shunt_scales, std::vector<double>{0.0});
  EXPECT_EQ(rows[11].shunt_scales, std::vector<double>{2.0});
  EXPECT_LT(rows[0].V_wind, rows[11].V_wind);  // more capacitance, higher voltage
  Files e = read_example("wscc9");
  e.farm.shunt_scale = 2.0;  // windflow applies the factor of its farm file
  expect_row_as_printed(e, rows[14]);
}

// Machines that can deliver about 0.1 per unit: the low speeds balance, the
// others do not, and the sweep goes on past them.
const char* const kWeakFarm =
    "N 30\nbus 1\nspare 0\nscale 1.0\nVN 0.69\nR1 0.0053\nX1 0.35\nR2 0.0064\nX2 0.35\nXm 2.69\n";

TEST(Sweep, ASpeedWithoutSolutionGetsItsStatusRow) {
  const std::vector<SweepRow> rows =
      sweep(kWeakFarm, testing::read_file(testing::example_dir("wscc9") + "windsystem.txt"), {});
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_TRUE(rows[0].converged());
  EXPECT_FALSE(rows[10].converged());
  std::ostringstream csv;
  write_csv(csv, sweep_table(rows));
  const auto text = csv.str();
  EXPECT_NE(text.find("\n1,10,21,21.0,0.184500," + std::string(status_text(rows[10])) + ",,,,,,,,,,,\n"),
            std::string::npos)
      << text;
  std::ostringstream table;
  write_sweep_table(table, rows);
  EXPECT_NE(table.str().find("  21.0  0.1845  " + std::string(status_text(rows[10]))), std::string::npos)
      << table.str();
}

// 400 turbines: at the strong winds only the full Newton method reaches the
// operating point, and the row says so.
TEST(Sweep, ARowSolvedByTheFullNewtonMethodSaysSo) {
  const std::string dir = testing::example_dir("ieee14");
  std::string farm = testing::read_file(dir + "windfarm.txt");
  farm.replace(farm.find("N 30\n"), 5, "N 400\n");
  const std::vector<SweepRow> rows = sweep(farm, testing::read_file(dir + "windsystem.txt"), {});
  int by_exact_newton = 0;
  for (const SweepRow& row : rows) {
    ASSERT_TRUE(row.converged()) << row.speed;
    if (std::string(status_text(row)) == "converged by full Newton") {
      ++by_exact_newton;
      EXPECT_NEAR(row.P_farm, row.Pm, 1e-9);
    }
  }
  EXPECT_GE(by_exact_newton, 1);
  std::ostringstream table;
  write_sweep_table(table, rows);
  const std::string text = table.str();
  // The heading's two lines, a row per speed, the footnote of the star.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
  EXPECT_NE(text.find("\n* solved by the full Newton method after windflow's iteration failed\n"), std::string::npos);
  std::size_t marked = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("* ") != std::string::npos && line[0] != '*') ++marked;
  EXPECT_EQ(marked, static_cast<std::size_t>(by_exact_newton));
  EXPECT_EQ(testing::lines_wider_than(text, 100), std::vector<std::string>{});
  EXPECT_EQ(std::string(status_text(rows[9])), "converged by full Newton");  // 19 m/s
}

// The band's flag against each row's own voltage: the table and the CSV
// say where the wind bus leaves it, and only there.
TEST(Sweep, RowsOutsideTheVoltageBandAreFlagged) {
  const Files e = read_example("wscc9");
  const std::vector<SweepRow> rows = study_sweep(plant_of({e.farm}, e.as_written), {});
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const SweepRow& row : rows) low = std::min(low, row.V_wind), high = std::max(high, row.V_wind);
  ASSERT_LT(low, high);
  const VoltageBand band{(2 * low + high) / 3, (low + 2 * high) / 3};  // some rows below, some above
  std::ostringstream csv, table;
  write_csv(csv, sweep_table(rows, band));
  write_sweep_table(table, rows, band);
  std::istringstream csv_lines(csv.str()), table_lines(table.str());
  std::string csv_line, table_line;
  std::getline(csv_lines, csv_line);
  std::getline(table_lines, table_line);
  std::getline(table_lines, table_line);
  std::set<std::string> seen;
  for (const SweepRow& row : rows) {
    ASSERT_TRUE(std::getline(csv_lines, csv_line) && std::getline(table_lines, table_line));
    const std::string expected = row.V_wind < band.v_min ? "below" : row.V_wind > band.v_max ? "above" : "";
    seen.insert(expected);
    EXPECT_EQ(csv_line.substr(csv_line.rfind(',') + 1), expected) << csv_line;
    EXPECT_EQ(table_line.find("  V " + expected + " ") != std::string::npos, !expected.empty()) << table_line;
  }
  EXPECT_EQ(seen.size(), 3u);
}

// The plot breaks the curve at a speed without a solution and shows the band.
// Figures wider than their column (a farm of thousands of p.u., as on
// case89pegase; losses of -10 p.u.) widen it: every field stands apart and
// reads back as its figure, in every row alike.
TEST(Sweep, TheTableColumnsNeverTouch) {
  std::vector<SweepRow> rows(3);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SweepRow& row = rows[k];
    row.shunt_scales = {1};
    row.cap_Mvar = {10};
    row.speed = 17;
    row.Pm = 1234.5678 * (k + 1);
    row.flow.status = PowerFlowStatus::kConverged;
    row.flow.iterations = k == 2 ? 123456 : 7;
    row.flow.slip = -0.0123456;
    row.V_wind = row.V_farm_low = row.V_farm_high = 10.987654;  // 9 digits in a column of 9
    row.theta_wind_deg = -12345.67;
    row.P_farm = 1234.5678;
    row.Q_farm = -4321.8765;
    row.Ploss = -10.1234;
    row.Qloss = 100.5;
  }
  std::ostringstream table;
  write_sweep_table(table, rows, {1.0, 11.0});
  std::istringstream lines(table.str());
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);  // the heading and the units
  const char* const kPm[] = {"1234.5678", "2469.1356", "3703.7034"};
  std::size_t width = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_TRUE(std::getline(lines, line));
    width = k == 0 ? line.size() : width;
    EXPECT_EQ(line.size(), width) << line;
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    ASSERT_EQ(f.size(), 11u) << line;
    EXPECT_EQ(f[2], kPm[k]) << line;
    EXPECT_EQ(std::stod(f[3]), rows[k].flow.iterations) << line;
    EXPECT_EQ(f[5], "10.987654") << line;
    EXPECT_EQ(f[6], "-12345.67") << line;
    EXPECT_EQ(f[9], "-10.1234") << line;
  }
}

TEST(Sweep, ThePlotLeavesAGapAtASpeedWithoutSolution) {
  std::vector<SweepRow> rows(3);
  for (int k = 0; k < 3; ++k) {
    rows[k].speed = 10 + k;
    rows[k].V_wind = 1.0 + 0.01 * k;
    rows[k].flow.status = k == 1 ? PowerFlowStatus::kNoConvergence : PowerFlowStatus::kConverged;
  }
  rows[2].flow.exact_newton = ExactNewtonOutcome::kSolved;
  const std::string script = sweep_plot_script(rows, {0.97, 1.03});
  EXPECT_NE(script.find("$scale0 << EOD\n10 1 0 0\n\n12 1.02 0 0\nEOD\n"), std::string::npos) << script;
  EXPECT_NE(script.find("$full_newton << EOD\n12 1.02 0 0\nEOD\n"), std::string::npos) << script;
  EXPECT_NE(script.find("first 0.97 to graph 1, first 0.97"), std::string::npos);
  EXPECT_NE(script.find("first 1.03 to graph 1, first 1.03"), std::string::npos);
  // The speed without a solution marked on the axis, in its curve's colour.
  EXPECT_NE(script.find("$failed0 << EOD\n11\nEOD\n"), std::string::npos) << script;
  EXPECT_NE(script.find("$failed0 using 1:(0.05) axes x1y2 with points"), std::string::npos) << script;
  // Every panel's y axis at round ticks with their digits, the plot areas
  // at the same edges.
  EXPECT_NE(script.find("set format y '%.2f'"), std::string::npos) << script;
  const std::size_t edge = script.find("set lmargin at screen");
  ASSERT_NE(edge, std::string::npos);
  EXPECT_EQ(edge, script.rfind("set lmargin at screen"));  // once, for all panels
  EXPECT_LT(edge, script.find("\nplot "));
}

// The title names the network's folder and the farm, each curve its shunt
// factor and the Mvar it gives: the example's capacitor of 10 Mvar at the
// wind bus (examples/ieee14/README.md) times the factor.
TEST(Sweep, ThePlotNamesTheNetworkAndTheShuntsInMvar) {
  TempDir dir;
  const std::string folder = dir.file("ieee14");
  std::filesystem::create_directory(folder);
  for (const char* name : {"windfarm.txt", "windsystem.txt"})
    testing::write_file(folder + "/" + name, testing::read_file(testing::example_dir("ieee14") + name));
  PlantSources sources;
  sources.dir = folder;
  const Plant plant = read_plant(sources);
  SweepOptions options;
  options.shunt_scales = {0, 1, 2.5};
  const SweepPlotText text = sweep_plot_text(plant, options);
  EXPECT_EQ(text.title, "Operating curve: ieee14/windsystem.txt, 30 turbines at bus 3");
  EXPECT_EQ(text.curves, (std::vector<std::string>{"k = 0: 0 Mvar", "k = 1: 10 Mvar", "k = 2.5: 25 Mvar"}));
  // Without --shunt-scale, the file's own factor; with --cap-mvar, the capacitors.
  EXPECT_EQ(sweep_plot_text(plant, {}).curves, std::vector<std::string>{"k = 1: 10 Mvar"});
  SweepOptions capacitors;
  capacitors.cap_Mvar = {0, 12.5};
  EXPECT_EQ(sweep_plot_text(plant, capacitors).curves,
            (std::vector<std::string>{"capacitor 0 Mvar", "capacitor 12.5 Mvar"}));
  const std::vector<SweepRow> rows = study_sweep(plant, options);
  const std::string script = sweep_plot_script(rows, {}, text);
  EXPECT_NE(script.find("title 'Operating curve: ieee14/windsystem.txt, 30 turbines at bus 3' noenhanced"),
            std::string::npos);
  EXPECT_NE(script.find("title 'k = 2.5: 25 Mvar' noenhanced"), std::string::npos);
}

void write_example(const TempDir& dir, const std::string& farm_text) {
  dir.write("windfarm.txt", farm_text);
  dir.write("windsystem.txt", testing::read_file(testing::example_dir("wscc9") + "windsystem.txt"));
}

bool have_gnuplot() { return std::system("command -v gnuplot > /dev/null 2>&1") == 0; }

TEST(SweepProgram, WritesTableCsvAndPlot) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  TempDir dir;
  write_example(dir, kWeakFarm);
  const ProgramRun run = testing::run_in(dir, kSweep + " --shunt-scale 0,1 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote out/sweep.csv and out/sweep.svg\n"), std::string::npos) << run.out;
  const std::string svg = dir.read("out/sweep.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("wind speed (m/s)"), std::string::npos);
  EXPECT_NE(svg.find("k = 1: 10 Mvar"), std::string::npos);  // the example's capacitor at the wind bus
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // A standard reader sees 22 rows of 17 fields under the header.
  const std::string check =
      "python3 -c \"import csv,sys; r=list(csv.reader(open('out/sweep.csv', newline=''))); "
      "sys.exit(0 if len(r) == 23 and all(len(x) == 17 for x in r) and r[0][5] == 'status' and "
      "r[1][5] == 'converged' and float(r[1][8]) > 0.9 and r[22][8] == '' else 1)\"";
  if (std::system("command -v python3 > /dev/null 2>&1") == 0) {
    EXPECT_EQ(testing::run_in(dir, check).status, 0);
  }
}

TEST(SweepProgram, WithoutGnuplotTheTableIsWrittenAndTheMessageSaysHowToGetThePlot) {
  TempDir dir;
  write_example(dir, testing::read_file(testing::example_dir("wscc9") + "windfarm.txt"));
  const ProgramRun run = testing::run_in(dir, "PATH=/nonexistent " + kSweep);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote ./sweep.csv\n./sweep.svg not written: gnuplot was not found; install gnuplot"),
            std::string::npos)
      << run.out;
  const std::string csv = dir.read("sweep.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 12);
  EXPECT_FALSE(std::ifstream(dir.file("sweep.svg")).good());
}

// A published case with a farm: each speed's row by the exact engine, one
// trace through every listed speed, the point windflow-flow finds at that
// speed alone (to the CSV's six decimals).
TEST(SweepProgram, ACaseWithAFarmSweepsTheStableBranchThatFlowSolves) {
  TempDir dir;
  std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  farm.replace(farm.find("bus 3"), 5, "bus 5");
  dir.write("farm.txt", farm);
  const std::string network = "'" + std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/ieee14.m'";
  const ProgramRun sweep = testing::run_in(dir, kSweep + " --case " + network + " --farm farm.txt --out out");
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  std::istringstream rows(dir.read("out/sweep.csv"));
  std::string line;
  std::getline(rows, line);
  int compared = 0;
  while (std::getline(rows, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    ASSERT_GE(f.size(), 12u) << line;
    if (f[2] == "0") continue;  // the rated speed's row: windflow-flow takes it as 0 too, but once is enough
    SCOPED_TRACE("speed " + f[2]);
    ASSERT_EQ(f[5], "solved");
    const ProgramRun flow = testing::run_in(dir, std::string("'") + testing::kWindflowFlow + "' --case " + network +
                                                     " --farm farm.txt --speed " + f[2] + " --out flow");
    ASSERT_EQ(flow.status, 0) << flow.err;
    std::istringstream farms(dir.read("flow/farms.csv"));
    std::getline(farms, line);
    std::getline(farms, line);
    std::vector<std::string> g;
    std::stringstream solved(line);
    for (std::string field; std::getline(solved, field, ',');) g.push_back(field);
    // farm,bus,N,speed_m_s,Pm_MW,P_MW,Q_Mvar,slip,critical_slip,V_pu
    EXPECT_NEAR(std::stod(f[7]), std::stod(g[7]), 5e-7);          // slip
    EXPECT_NEAR(std::stod(f[8]), std::stod(g[9]), 5e-7);          // V
    EXPECT_NEAR(std::stod(f[11]), std::stod(g[6]) / 100, 5e-7);   // Q
    ++compared;
  }
  EXPECT_EQ(compared, 10);
}

// Two farms and two shunt factors: each row is windflow-flow's point at
// that speed with both farms' factor set in their files (their powers, the
// slack's, the losses, farm 1's bus), and a band between the two farms'
// voltages is flagged where either farm's bus leaves it.
TEST(SweepProgram, SeveralFarmsAndShuntFactorsSweepWhatFlowSolvesAtEachSpeed) {
  TempDir dir;
  const std::string fixture = testing::fixture_dir("two_farms");
  for (const char* file : {"windsystem.txt", "windfarm.txt", "windfarm2.txt"}) dir.write(file, testing::read_file(fixture + file));
  const VoltageBand band{1.018, 1.025};
  const ProgramRun sweep = testing::run_in(dir, kSweep + " --farm windfarm.txt --farm windfarm2.txt --shunt-scale 0.5,1"
                                                         " --v-min 1.018 --v-max 1.025 --out out");
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  const std::vector<testing::CsvRow> rows = testing::csv_rows(dir.read("out/sweep.csv"));
  ASSERT_EQ(rows.size(), 22u);
  std::set<std::string> flagged;
  for (const testing::CsvRow& row : rows) {
    SCOPED_TRACE("factor " + row.at("shunt_scale_farm1") + ", speed " + row.at("speed_code"));
    ASSERT_EQ(row.at("status"), "solved");
    ASSERT_EQ(row.at("shunt_scale_farm2"), row.at("shunt_scale_farm1"));
    for (const char* file : {"windfarm.txt", "windfarm2.txt"}) {
      std::string farm = testing::read_file(fixture + file);
      const std::size_t at = farm.find("shunt_scale ");
      farm.replace(at, farm.find('\n', at) - at, "shunt_scale " + row.at("shunt_scale_farm1"));
      dir.write(std::string("scaled_") + file, farm);
    }
    const ProgramRun flow = testing::run_in(dir, std::string("'") + testing::kWindflowFlow +
                                                     "' --farm scaled_windfarm.txt --farm scaled_windfarm2.txt --speed " +
                                                     row.at("speed_code") + " --out flow");
    ASSERT_EQ(flow.status, 0) << flow.err;
    const std::vector<testing::CsvRow> farms = testing::csv_rows(dir.read("flow/farms.csv"));
    const std::map<std::string, testing::CsvRow> summary = testing::csv_rows_by(dir.read("flow/summary.csv"), "quantity");
    auto quantity = [&](const char* name) { return std::stod(summary.at(name).at("value")) / 100; };
    ASSERT_EQ(farms.size(), 2u);
    double P = 0.0, Q = 0.0, V_low = HUGE_VAL, V_high = -HUGE_VAL;
    for (const testing::CsvRow& f : farms) {
      P += std::stod(f.at("P_MW")) / 100;
      Q += std::stod(f.at("Q_Mvar")) / 100;
      V_low = std::min(V_low, std::stod(f.at("V_pu")));
      V_high = std::max(V_high, std::stod(f.at("V_pu")));
    }
    EXPECT_NEAR(std::stod(row.at("V_wind_pu")), std::stod(farms[0].at("V_pu")), 5e-7);
    EXPECT_NEAR(std::stod(row.at("P_farm_pu")), P, 5e-7);
    EXPECT_NEAR(std::stod(row.at("Q_farm_pu")), Q, 5e-7);
    EXPECT_NEAR(std::stod(row.at("P_slack_pu")), quantity("slack_P_MW"), 5e-7);
    EXPECT_NEAR(std::stod(row.at("Q_slack_pu")), quantity("slack_Q_Mvar"), 5e-7);
    EXPECT_NEAR(std::stod(row.at("Ploss_pu")), quantity("P_loss_MW"), 5e-7);
    EXPECT_NEAR(std::stod(row.at("Qloss_pu")), quantity("Q_loss_Mvar"), 5e-7);
    const bool below = V_low < band.v_min, above = V_high > band.v_max;
    EXPECT_EQ(row.at("V_violation"), below && above ? "below and above" : below ? "below" : above ? "above" : "");
    flagged.insert(row.at("V_violation"));
  }
  EXPECT_EQ(flagged.count("below and above"), 1u);  // farm 1 below the band, farm 2 above
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

// A capacitor in Mvar at the farm's bus: on the example, whose bus has 10
// Mvar, --cap-mvar 0,10,25 are the rows of --shunt-scale 0,1,2.5 as windflow
// solves them; on case30's bus 30, which has no shunt, each row is
// windflow-flow's on the case with that capacitor written in (its Bs), where
// --shunt-scale has nothing to scale and says so.
TEST(SweepProgram, ACapacitorInMvarIsTheShuntWrittenIn) {
  TempDir dir;
  for (const char* name : {"windfarm.txt", "windsystem.txt"})
    dir.write(name, testing::read_file(testing::example_dir("ieee14") + name));
  ASSERT_EQ(testing::run_in(dir, kSweep + " --shunt-scale 0,1,2.5 --out scaled").status, 0);
  const ProgramRun caps = testing::run_in(dir, kSweep + " --cap-mvar 0,10,25 --out caps");
  ASSERT_EQ(caps.status, 0) << caps.err;
  EXPECT_EQ(caps.err, "");
  EXPECT_EQ(caps.out.substr(0, caps.out.find('\n')),
            "  cap speed      Pm iter      slip   V_wind   theta   P_farm   Q_farm   Ploss   Qloss");
  const auto scaled = csv_rows(dir.read("scaled/sweep.csv")), capped = csv_rows(dir.read("caps/sweep.csv"));
  ASSERT_EQ(scaled.size(), 34u);
  ASSERT_EQ(capped.size(), scaled.size());
  for (std::size_t r = 1; r < scaled.size(); ++r) {
    EXPECT_EQ(capped[r][0], "");  // no factor: the capacitor replaces the shunts
    EXPECT_EQ(capped[r][1], scaled[r][1]);
    EXPECT_EQ(std::vector<std::string>(capped[r].begin() + 2, capped[r].end()),
              std::vector<std::string>(scaled[r].begin() + 2, scaled[r].end()));
  }
  EXPECT_EQ(capped[34 - 11][1], "25");

  std::string farm = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
  farm.replace(farm.find("bus 3"), 5, "bus 30");
  dir.write("farm30.txt", farm);
  const std::string case30 = std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/case30.m";
  std::string with_cap = testing::read_file(case30);
  const std::string bus30 = "30\t1\t10.6\t1.9\t0\t0\t3";
  ASSERT_NE(with_cap.find(bus30), std::string::npos);
  with_cap.replace(with_cap.find(bus30), bus30.size(), "30\t1\t10.6\t1.9\t0\t7.5\t3");
  dir.write("case30_cap.m", with_cap);
  const std::string plant = " --case '" + case30 + "' --farm farm30.txt";
  const ProgramRun sweep = testing::run_in(dir, kSweep + plant + " --cap-mvar 7.5 --out cap30");
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  const auto rows = csv_rows(dir.read("cap30/sweep.csv"));
  ASSERT_EQ(rows.size(), 12u);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& f = rows[r];
    if (f[2] == "0") continue;  // the rated speed, as windflow-flow takes 0
    SCOPED_TRACE("speed " + f[2]);
    ASSERT_EQ(f[5], "solved");
    EXPECT_EQ(f[1], "7.5");
    ASSERT_EQ(testing::run_in(dir, std::string("'") + testing::kWindflowFlow +
                                       "' --case case30_cap.m --farm farm30.txt --speed " + f[2] + " --out flow")
                  .status,
              0);
    const auto farms = csv_rows(dir.read("flow/farms.csv"));
    // farm,bus,N,speed_m_s,Pm_MW,P_MW,Q_Mvar,slip,critical_slip,V_pu
    EXPECT_NEAR(std::stod(f[7]), std::stod(farms[1][7]), 5e-7);         // slip
    EXPECT_NEAR(std::stod(f[8]), std::stod(farms[1][9]), 5e-7);         // V
    EXPECT_NEAR(std::stod(f[11]), std::stod(farms[1][6]) / 100, 5e-7);  // Q
  }
  const ProgramRun unscaled = testing::run_in(dir, kSweep + plant + " --shunt-scale 0,1 --out scale30");
  ASSERT_EQ(unscaled.status, 0);
  EXPECT_EQ(unscaled.err,
            "windflow-sweep: warning: bus 30 has no shunt for --shunt-scale to scale, so every factor gives the same "
            "curve; --cap-mvar sizes a capacitor there in Mvar\n");
}

// Two farms of their own factors (1 and 0.8 on 15 and 10 Mvar): each farm's
// factor and its bus's Mvar in columns of its own.
TEST(SweepProgram, EachFarmHasItsFactorAndItsCapacitor) {
  TempDir dir;
  const std::string fixture = std::string(WINDFLOW_SOURCE_DIR) + "/tests/fixtures/two_farms/";
  for (const char* name : {"windfarm.txt", "windfarm2.txt", "windsystem.txt"})
    dir.write(name, testing::read_file(fixture + name));
  ASSERT_EQ(testing::run_in(dir, kSweep + " --farm windfarm.txt --farm windfarm2.txt --out out").status, 0);
  const auto rows = csv_rows(dir.read("out/sweep.csv"));
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 5),
            (std::vector<std::string>{"shunt_scale_farm1", "shunt_scale_farm2", "cap_Mvar_farm1", "cap_Mvar_farm2",
                                      "speed_code"}));
  EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 4),
            (std::vector<std::string>{"1", "0.8", "15", "8"}));
}

// With --q-limits every speed is windflow-flow --q-limits at it: case118's
// farm at bus 3 puts six generators at their limits.
TEST(SweepProgram, WithReactiveLimitsEachSpeedIsWindflowFlowsWithThem) {
  TempDir dir;
  const std::string plant = " --case '" + testing::bench_case("case118.m") + "' --farm '" +
                            testing::bench_case("case118-farm.txt") + "'";
  // Without the limits held, one line says where they are passed.
  const std::pair<const char*, const char*> runs[] = {
      {" --q-limits --out limited", ""},
      {" --out free", "warning: 6 PV buses' generators are beyond their reactive limits at 11 of the 11 operating "
                      "points (buses 19, 32, 34, 92, 103 and 1 more); --q-limits holds them there\n"}};
  for (const auto& [args, err] : runs) {
    const ProgramRun run = testing::run_in(dir, kSweep + plant + args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.err, err) << args;
  }
  const auto rows = csv_rows(dir.read("limited/sweep.csv")), free = csv_rows(dir.read("free/sweep.csv"));
  ASSERT_EQ(rows.size(), 12u);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& f = rows[r];
    SCOPED_TRACE("speed " + f[2]);
    ASSERT_EQ(f[5], "solved");
    const ProgramRun flow = testing::run_in(dir, std::string("'") + testing::kWindflowFlow + "'" + plant +
                                                     " --q-limits --speed " + f[2] + " --out flow");
    ASSERT_EQ(flow.status, 0) << flow.err;
    EXPECT_NE(flow.out.find("6 PV buses are held at a reactive limit"), std::string::npos);
    const auto farms = csv_rows(dir.read("flow/farms.csv"));
    const auto summary = csv_rows(dir.read("flow/summary.csv"));
    auto value = [&](const char* quantity) {
      for (const auto& row : summary)
        if (row[0] == quantity) return std::stod(row[1]);
      return std::nan("");
    };
    EXPECT_NEAR(std::stod(f[8]), std::stod(farms[1][9]), 5e-7);            // V
    EXPECT_NEAR(std::stod(f[11]), std::stod(farms[1][6]) / 100, 5e-7);     // Q
    EXPECT_NEAR(std::stod(f[14]), value("P_loss_MW") / 100, 5e-7);         // Ploss
    EXPECT_NEAR(std::stod(f[15]), value("Q_loss_Mvar") / 100, 5e-7);       // Qloss
    EXPECT_GT(std::fabs(std::stod(f[15]) - std::stod(free[r][15])), 1e-4);  // the limits move it
  }
}

TEST(SweepProgram, OptionsAndInputErrors) {
  TempDir dir;
  struct Case {
    const char* args;
    int status;
    const char* fragment;  // of standard output or error
  };
  for (const Case& c : {Case{"--help", 0, "Usage: windflow-sweep [DIR] [--case FILE] [--farm FILE]... [--shunt-scale LIST | --cap-mvar LIST]"},
                        Case{"--v-min 1.1 --v-max 1.0", 2, "--v-min must be below --v-max"},
                        Case{"--v-max -1", 2, "--v-max takes a voltage above 0 in p.u., got '-1'"},
                        Case{"-h", 0, "--shunt-scale LIST"}, Case{"--frobnicate", 2, "unknown option '--frobnicate'"},
                        Case{"--shunt-scale 1,x", 2, "--shunt-scale takes numbers separated by commas, got '1,x'"},
                        Case{"--shunt-scale", 2, "--shunt-scale needs a value"},
                        Case{"--cap-mvar 5,", 2, "--cap-mvar takes numbers of Mvar separated by commas, got '5,'"},
                        Case{"--cap-mvar 5 --shunt-scale 1", 2, "give --shunt-scale or --cap-mvar, not both"},
                        Case{"--out=", 2, "--out needs a folder"},
                        Case{"", 2, "windfarm.txt: cannot open the file (No such file or directory)"}}) {
    const ProgramRun run = testing::run_in(dir, kSweep + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE((run.out + run.err).find(c.fragment), std::string::npos) << c.args << ": " << run.out << run.err;
  }
}

}  // namespace
}  // namespace windflow
