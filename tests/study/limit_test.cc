// The farm's limit: the largest farm and the capacitor range against a closed
// form and from both sides, the nose against a scan, and the program's files.
#include "study/limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "model/farm.h"
#include "model/units.h"
#include "network/admittance.h"
#include "support/fixtures.h"
#include "support/test_support.h"
#include "support/two_buses.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

using testing::ClosedForm;
using testing::TwoBuses;

TEST(Limit, TheLargestFarmAndTheCapacitorsOfTwoBusesAreTheClosedForms) {
  const TwoBuses t;
  LimitOptions options;
  options.band.v_min = 0.995;
  options.band.v_max = 1.0;
  const LimitStudy study = study_limit(t.plant(), options);
  ASSERT_TRUE(study.solved);

  auto feasible = [&](int N) {
    const ClosedForm exact{with_machines(t.farm, N)};
    return exact.P(exact.critical_slip()) >= N * strongest_wind().per_unit;
  };
  EXPECT_TRUE(feasible(study.N_max));
  EXPECT_FALSE(feasible(study.N_max + 1));

  auto range = [&](double mvar, double& low, double& high) {
    const ClosedForm exact{t.farm, mvar / kBaseMVA};
    low = 1e9;
    high = -1e9;
    for (const TurbinePower& entry : kPowerTable) {
      double V = 0.0;
      if (!exact.voltage_at(mechanical_power(entry.speed, t.farm), V)) return false;
      low = std::min(low, V);
      high = std::max(high, V);
    }
    return true;
  };
  double low = 0, high = 0;
  ASSERT_GT(study.Q_cap_min_mvar, 0.0);
  ASSERT_TRUE(range(study.Q_cap_min_mvar, low, high));
  EXPECT_GE(low, options.band.v_min - 1e-9);
  ASSERT_TRUE(range(study.Q_cap_min_mvar - 0.01, low, high));
  EXPECT_LT(low, options.band.v_min);
  ASSERT_TRUE(range(study.Q_cap_max_mvar, low, high));
  EXPECT_LE(high, options.band.v_max + 1e-9);
  ASSERT_TRUE(range(study.Q_cap_max_mvar + 0.01, low, high));
  EXPECT_GT(high, options.band.v_max);
}

// N_max from the reference (tests/reference/README.md: the tables of
// `tie_fold` and `tie_fold_pq`, and the ieee14 cross-check), with the end of
// the stable branch at N_max and N_max + 1 turbines: lambda_max just above 1
// with N_max, just below with one more.
TEST(Limit, TheLargestFarmsAsTheReferenceHasThem) {
  struct Case {
    const char* name;
    int N_max;
    double lambda_at_N_max;
    double lambda_beyond;
  };
  for (const Case& c : {Case{"tie_fold", 614, 1.00093763231, 0.999309488436},
                        Case{"tie_fold_pq", 534, 1.00081397602, 0.998946183721},
                        Case{"ieee14", 530, 1.00048799138, 0.999128580089}}) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    const Plant plant = name == "ieee14" ? testing::load_example(name).plant() : testing::load_fixture(name).plant();
    const WindFarm& farm = plant.farms[0];
    const LimitStudy study = study_limit(plant, {});
    ASSERT_TRUE(study.solved);
    EXPECT_EQ(study.N_max, c.N_max);
    for (int N : {c.N_max, c.N_max + 1}) {
      const std::optional<Nose> nose = farms_limit({with_machines(farm, N)}, plant.net, dense_solvers());
      ASSERT_TRUE(nose) << N;
      const double lambda_max = nose->P / (N * strongest_wind().per_unit);
      EXPECT_NEAR(lambda_max, N == c.N_max ? c.lambda_at_N_max : c.lambda_beyond, 1e-9) << N;
    }
  }
}

// The curve of the study: from slip 0 along the stable branch to its end,
// then on beyond it, each sample flagged by the side it lies on.
TEST(Limit, TheCurveRunsFromSlipZeroBeyondTheEnd) {
  const LimitStudy study = study_limit(testing::load_example("net20").plant(), {});
  ASSERT_TRUE(study.solved);
  ASSERT_EQ(study.nose.end, BranchEnd::kNose);
  // 40 samples on the stable branch, its end, and about 20 beyond it, as
  // study/limit.cc lays the curve out: past the end the trace's steps stay
  // short enough for about 20 samples.
  EXPECT_GE(study.curve.size(), 50u);
  EXPECT_EQ(study.curve.front().point.s, 0.0);
  EXPECT_EQ(study.curve.front().point.P, 0.0);
  EXPECT_LT(study.curve.back().point.s, 1.5 * study.nose.s);
  bool beyond = false;
  for (std::size_t k = 1; k < study.curve.size(); ++k) {
    const CurveSample& c = study.curve[k];
    EXPECT_LT(c.point.s, study.curve[k - 1].point.s) << k;
    EXPECT_LE(c.point.P, study.nose.P + 1e-12) << k;
    EXPECT_EQ(c.stable, c.point.s >= study.nose.s) << k;
    if (c.stable) {
      EXPECT_GT(c.point.P, study.curve[k - 1].point.P) << k;  // rising to the nose
    } else {
      beyond = true;
    }
  }
  EXPECT_TRUE(beyond);
}

// Past the end the curve runs one unit of the trace's arclength on, in which
// a slip counts in units of the machine's critical slip: beyond a nose,
// where the slip leads, about one critical slip, and never more than the
// unit and its last twentieth.
TEST(Limit, TheCurveBeyondANoseRunsAboutOneCriticalSlipPastIt) {
  for (const char* name : {"wscc9", "ieee14", "net20"}) {
    SCOPED_TRACE(name);
    const testing::Example e = testing::load_example(name);
    const LimitStudy study = study_limit(e.plant(), {});
    ASSERT_TRUE(study.solved);
    ASSERT_EQ(study.nose.end, BranchEnd::kNose);
    const double critical = -e.farm.R2 / (e.farm.X1 + e.farm.X2);
    const double past = (study.curve.back().point.s - study.nose.s) / critical;
    EXPECT_GT(past, 0.9);
    EXPECT_LE(past, 1.05);
  }
}

TEST(Limit, CapacitorRangeOfAnExampleFromBothSides) {
  const testing::Example e = testing::load_example("wscc9");
  LimitOptions options;
  options.band.v_min = 1.06;
  options.band.v_max = 1.1;
  const LimitStudy study = study_limit(e.plant(), options);
  ASSERT_TRUE(study.solved);
  auto range = [&](double mvar) {
    const std::optional<VoltageRange> r = farms_voltage_range({e.farm}, e.net, mvar, dense_solvers());
    EXPECT_TRUE(r) << mvar;
    return r.value_or(VoltageRange{});
  };
  EXPECT_GE(range(study.Q_cap_min_mvar).low, options.band.v_min);
  EXPECT_LT(range(study.Q_cap_min_mvar - 0.01).low, options.band.v_min);
  EXPECT_LE(range(study.Q_cap_max_mvar).high, options.band.v_max);
  EXPECT_GT(range(study.Q_cap_max_mvar + 0.01).high, options.band.v_max);
  // Already within the limits without a capacitor: none is needed.
  LimitOptions wide;
  wide.band = {0.9, 1.2};
  const LimitStudy loose = study_limit(e.plant(), wide);
  ASSERT_TRUE(loose.solved);
  EXPECT_EQ(loose.Q_cap_min_mvar, 0.0);
}

// The study's parts solved at once, each in a thread of its own, give the
// study of one part after another to the bit: within the limit, beyond it
// (N_max below N, speeds it cannot deliver) and where no capacitor keeps
// both limits.
TEST(Limit, ThePartsSolvedAtOnceGiveTheSameStudy) {
  for (const auto& [name, N] : std::vector<std::pair<std::string, int>>{
           {"wscc9", 0}, {"ieee14", 600}, {"net20", 600}, {"wscc9", 1000}}) {
    const testing::Example e = testing::load_example(name);
    const Plant plant = plant_of({N > 0 ? with_machines(e.farm, N) : e.farm}, e.as_written);
    LimitOptions one, four;
    four.solving.jobs = 4;
    const LimitStudy a = study_limit(plant, one), b = study_limit(plant, four);
    ASSERT_TRUE(a.solved && b.solved) << name;
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    EXPECT_EQ(a.N_max, b.N_max) << name;
    EXPECT_EQ(a.nose.P, b.nose.P) << name;
    EXPECT_EQ(a.nose.s, b.nose.s) << name;
    EXPECT_TRUE(same(a.Q_cap_min_mvar, b.Q_cap_min_mvar)) << name;
    EXPECT_TRUE(same(a.Q_cap_max_mvar, b.Q_cap_max_mvar)) << name;
    EXPECT_EQ(a.undeliverable_speeds, b.undeliverable_speeds) << name;
    ASSERT_EQ(a.curve.size(), b.curve.size()) << name;
    for (std::size_t k = 0; k < a.curve.size(); ++k) {
      EXPECT_EQ(a.curve[k].point.V, b.curve[k].point.V) << name << " " << k;
      EXPECT_EQ(a.curve[k].stable, b.curve[k].stable) << name << " " << k;
    }
    ASSERT_EQ(a.qv.points.size(), b.qv.points.size()) << name;
    for (std::size_t k = 0; k < a.qv.points.size(); ++k) EXPECT_EQ(a.qv.points[k].Q, b.qv.points[k].Q) << name << " " << k;
    EXPECT_EQ(a.qv.margin.V, b.qv.margin.V) << name;
  }
}

// The curve alone, as the browser page draws it beside the operating point,
// is the whole study's to the bit: its nose, every sample and the listed
// speeds' powers; and no curve where the network has no solution.
TEST(Limit, TheCurveAloneIsTheStudysCurve) {
  for (const char* name : {"wscc9", "ieee14", "net20"}) {
    const testing::Example e = testing::load_example(name);
    const LimitStudy whole = study_limit(e.plant(), {}), alone = study_curve(e.plant(), {});
    ASSERT_TRUE(whole.solved && alone.solved) << name;
    EXPECT_EQ(alone.nose.P, whole.nose.P) << name;
    EXPECT_EQ(alone.nose.V, whole.nose.V) << name;
    EXPECT_EQ(alone.margin, whole.margin) << name;
    EXPECT_EQ(alone.speed_powers, whole.speed_powers) << name;
    EXPECT_EQ(alone.undeliverable_speeds, whole.undeliverable_speeds) << name;
    ASSERT_EQ(alone.curve.size(), whole.curve.size()) << name;
    for (std::size_t k = 0; k < alone.curve.size(); ++k) {
      EXPECT_EQ(alone.curve[k].point.P, whole.curve[k].point.P) << name << " " << k;
      EXPECT_EQ(alone.curve[k].point.V, whole.curve[k].point.V) << name << " " << k;
      EXPECT_EQ(alone.curve[k].stable, whole.curve[k].stable) << name << " " << k;
    }
  }
  WindFarm farm = testing::farm_from(testing::kFarmText);
  const Network net = testing::network_as_written(
      "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n", farm);
  EXPECT_FALSE(study_curve(plant_of({farm}, net), {}).solved);
}

TEST(Limit, ANetworkWithoutASolutionIsSaidSo) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  // 50 p.u. of load behind a line that can carry a few.
  const Network net = testing::network_as_written(
      "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n", farm);
  const LimitStudy study = study_limit(plant_of({farm}, net), {});
  EXPECT_FALSE(study.solved);
  EXPECT_EQ(study.no_solution, "the network has no power flow solution, even without the farm");
}

// The summary's words where a figure is absent or zero, the speeds in the
// order they are shown, and every line within a console of 100 columns.
TEST(LimitSummary, SaysNoneNeededNoneAndTheSpeedsInOrder) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    double Q_cap_min, Q_cap_max;
    std::vector<int> beyond;  // speed codes, in the power table's order
    // What follows the quantity's name on its row, blanks aside.
    const char* capacitor_min_row;
    const char* capacitor_max_row;
    const char* speeds_row;
  };
  const Case cases[] = {
      {"no capacitor needed", 0.0, -18.7173, {}, "none needed", "-18.72  Mvar (negative: a reactor)", "none"},
      {"no size keeps either limit", nan, nan, {0, 5, 7, 19}, "none", "none", "5, 7, 13.5, 19  m/s"},
      {"every speed beyond", 12.5, 30.25, {0, 5, 7, 9, 11, 13, 14, 15, 17, 19, 21}, "12.50  Mvar", "30.25  Mvar",
       "5, 7, 9, 11, 13, 13.5, 14, 15, 17, 19, 21  m/s"},
  };
  for (const Case& c : cases) {
    LimitStudy study;
    study.N = 600;
    study.bus = 3;
    study.P_strongest = 3.81;
    study.nose = {-0.015146, 3.475747, 0.772127, BranchEnd::kNose};
    study.margin = study.nose.P / study.P_strongest;
    study.N_max = 530;
    study.undeliverable_speeds = c.beyond;
    study.Q_cap_min_mvar = c.Q_cap_min;
    study.Q_cap_max_mvar = c.Q_cap_max;
    study.qv.has_margin = true;
    study.qv.margin = {0.80207, 0.5445};
    study.wind_bus_capacitance = 1.3946;  // above the machines' 1/Xm: the warning
    study.magnetising_susceptance = 1.0619;
    std::ostringstream out;
    write_limit_summary(out, study);
    const std::string text = out.str();
    std::map<std::string, std::string> rows;  // what follows each name
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (const char* name : {"(Q_cap_min)", "(Q_cap_max)", "beyond the limit"})
        if (const std::size_t at = line.find(name); at != std::string::npos)
          rows[name] = line.substr(line.find_first_not_of(' ', at + std::strlen(name)));
    }
    EXPECT_EQ(rows["(Q_cap_min)"], c.capacitor_min_row) << c.name;
    EXPECT_EQ(rows["(Q_cap_max)"], c.capacitor_max_row) << c.name;
    EXPECT_EQ(rows["beyond the limit"], c.speeds_row) << c.name;
    EXPECT_NE(text.find("  warning: the wind bus's capacitance (1.3946 p.u.) exceeds the machines' magnetising\n"
                        "           susceptance (1.0619 p.u.): the machines may self-excite if the farm is "
                        "islanded\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(testing::lines_wider_than(text, 100), std::vector<std::string>{}) << c.name;
  }
}

// The plot of a farm within its limit and of one beyond it: a label at
// every listed speed, apart and inside the power axis, the speeds beyond
// P_max highlighted, the band on the P-V and Q-V panels, the critical slip on
// the P-s panel, the panels' plot areas at the same edges.
TEST(LimitPlot, EverySpeedLabelledTheLimitsAndTheCriticalSlipMarked) {
  for (const char* turbines : {"30", "600"}) {
    std::string farm_text = testing::read_file(testing::example_dir("ieee14") + "windfarm.txt");
    farm_text.replace(farm_text.find("N 30\n"), 5, std::string("N ") + turbines + "\n");
    const WindFarm farm = testing::farm_from(farm_text);
    const LimitStudy study = study_limit(
        plant_of({farm}, testing::network_as_written(testing::read_file(testing::example_dir("ieee14") + "windsystem.txt"), farm)), {});
    ASSERT_TRUE(study.solved);
    const std::string script = limit_plot_script(study, "ieee14/windsystem.txt, 600 turbines at bus 3");
    EXPECT_NE(script.find("set multiplot title 'ieee14/windsystem.txt, 600 turbines at bus 3' noenhanced"),
              std::string::npos);
    // The power axis: its range, and each speed's label on it.
    double P_low = 0, P_high = 0;
    ASSERT_EQ(std::sscanf(script.c_str() + script.find("set xrange ["), "set xrange [%lf:%lf]", &P_low, &P_high), 2);
    std::vector<double> at;
    for (const TurbinePower& entry : kPowerTable) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "%g", shown_speed(entry.speed));
      const std::string label = std::string("set label '") + shown + "' at ";
      const std::size_t found = script.find(label);
      ASSERT_NE(found, std::string::npos) << turbines << ": " << shown;
      EXPECT_EQ(found, script.rfind(label)) << shown << " twice";
      at.push_back((std::stod(script.substr(found + label.size())) - P_low) / (P_high - P_low));
      // Beyond P_max in the colour of the speeds beyond.
      const std::string line = script.substr(found, script.find('\n', found) - found);
      const bool beyond = study.P_strongest * entry.per_unit / strongest_wind().per_unit > study.nose.P;
      EXPECT_EQ(line.find("#d95f02") != std::string::npos, beyond) << line;
      EXPECT_EQ(beyond, std::count(study.undeliverable_speeds.begin(), study.undeliverable_speeds.end(), entry.speed) == 1);
    }
    std::sort(at.begin(), at.end());
    EXPECT_GE(at.front(), 0.0);
    EXPECT_LE(at.back(), 1.0);
    for (std::size_t k = 1; k < at.size(); ++k) EXPECT_GE(at[k] - at[k - 1], 0.02) << turbines << ": label " << k;
    EXPECT_EQ(script.find("beyond P_{max}") != std::string::npos, !study.undeliverable_speeds.empty());
    // The band: across the P-V panel and up the Q-V panel.
    for (const char* line : {"set arrow from graph 0, first 0.95 to graph 1, first 0.95",
                             "set arrow from graph 0, first 1.05 to graph 1, first 1.05",
                             "set arrow from first 0.95, graph 0 to first 0.95, graph 1",
                             "set arrow from first 1.05, graph 0 to first 1.05, graph 1"})
      EXPECT_NE(script.find(line), std::string::npos) << line;
    // The critical slip: a line at it and the nose's point.
    std::ostringstream nose;
    nose.precision(12);
    nose << "set arrow 1 from " << study.nose.s << ", graph 0";
    EXPECT_NE(script.find(nose.str()), std::string::npos) << nose.str();
    EXPECT_NE(script.find("title sprintf('critical slip %.6f', "), std::string::npos);
    const std::size_t edge = script.find("set lmargin at screen");
    EXPECT_EQ(edge, script.rfind("set lmargin at screen"));
    EXPECT_LT(edge, script.find("\nplot "));
  }
}

// The documented resolution, 1e-6 Mvar: a size twice that far beyond either
// limit misses it in the closed form.
TEST(Limit, TheCapacitorSizesHoldToTheirResolution) {
  const TwoBuses t;
  LimitOptions options;
  options.band.v_min = 0.995;
  options.band.v_max = 1.0;
  const LimitStudy study = study_limit(t.plant(), options);
  ASSERT_TRUE(study.solved);
  auto range = [&](double mvar, double& low, double& high) {
    const ClosedForm exact{t.farm, mvar / kBaseMVA};
    low = 1e9;
    high = -1e9;
    for (const TurbinePower& entry : kPowerTable) {
      double V = 0.0;
      if (!exact.voltage_at(mechanical_power(entry.speed, t.farm), V)) return false;
      low = std::min(low, V);
      high = std::max(high, V);
    }
    return true;
  };
  const double beyond = 2 * kCapacitorResolutionMvar;
  double low = 0, high = 0;
  ASSERT_TRUE(range(study.Q_cap_min_mvar, low, high));
  EXPECT_GE(low, options.band.v_min - 1e-12);
  ASSERT_TRUE(range(study.Q_cap_min_mvar - beyond, low, high));
  EXPECT_LT(low, options.band.v_min);
  ASSERT_TRUE(range(study.Q_cap_max_mvar, low, high));
  EXPECT_LE(high, options.band.v_max + 1e-12);
  ASSERT_TRUE(range(study.Q_cap_max_mvar + beyond, low, high));
  EXPECT_GT(high, options.band.v_max);
}

// The warning stands exactly where the wind bus's capacitance (the files'
// shunts there, times the farm's factor, plus Q_cap_min) exceeds the
// machines' magnetising susceptance, VN^2 N / (Xm 100) from the farm file.
TEST(Limit, TheSelfExcitationWarningStandsExactlyWhereItApplies) {
  const std::string farm_text = testing::read_file(testing::example_dir("wscc9") + "windfarm.txt");
  const std::string network_text = testing::read_file(testing::example_dir("wscc9") + "windsystem.txt");
  int warned = 0;
  for (const char* factor : {"0", "0.5", "0.6"}) {
    SCOPED_TRACE(factor);
    std::string text = farm_text;
    const std::size_t at = text.find("shunt_scale ") + 12;
    text.replace(at, text.find('\n', at) - at, factor);
    const WindFarm farm = testing::farm_from(text);
    const LimitStudy study = study_limit(plant_of({farm}, testing::network_as_written(network_text, farm)), {});
    ASSERT_TRUE(study.solved);
    std::ostringstream summary;
    write_limit_summary(summary, study);
    // 10 Mvar at the wind bus 1 in the file; 30 machines, VN 0.69 kV, Xm 2.69 ohm.
    const double capacitance = 0.1 * std::atof(factor) + study.Q_cap_min_mvar / kBaseMVA;
    const double susceptance = 0.69 * 0.69 * 30 / (2.69 * kBaseMVA);
    const bool warning = summary.str().find("warning: the wind bus's capacitance") != std::string::npos;
    EXPECT_EQ(warning, capacitance > susceptance) << summary.str();
    warned += warning;
  }
  EXPECT_EQ(warned, 1);  // 0.06 p.u. is above 0.0531, 0.05 below
}

const std::string kLimit = std::string("'") + testing::kWindflowLimit + "'";

void write_example(const testing::TempDir& dir, const std::string& name) {
  const std::string from = testing::example_dir(name);
  dir.write("windfarm.txt", testing::read_file(from + "windfarm.txt"));
  dir.write("windsystem.txt", testing::read_file(from + "windsystem.txt"));
}

bool have(const char* program) { return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0; }

TEST(LimitProgram, WritesTheSummaryTheCurveAndThePlot) {
  if (!have("gnuplot") || !have("python3")) GTEST_SKIP() << "needs gnuplot and python3";
  testing::TempDir dir;
  write_example(dir, "ieee14");
  const testing::ProgramRun run = testing::run_in(dir, kLimit + " --v-min 0.96 --out out");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("largest farm at the strongest wind (N_max)                 530  turbines"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("wrote out/summary.csv, out/limit.csv, out/qv.csv, out/base_violations.csv and out/limit.svg\n"),
            std::string::npos)
      << run.out;
  // Standard readers: the quantities in their order with numbers, the curve's
  // columns, and an SVG document that parses.
  const std::string check =
      "python3 -c \"import csv, sys, xml.etree.ElementTree as et\n"
      "s = list(csv.reader(open('out/summary.csv')))\n"
      "host = ['N_host','P_host_MW','host_limited_by','host_element','host_element_value','N_max_voltage',"
      "'P_max_voltage_MW','N_max_thermal','P_max_thermal_MW','base_violations']\n"
      "names = host + ['N','P_strongest_pu','P_max_pu','slip_at_P_max','V_wind_at_P_max_pu','margin','N_max','v_min',"
      "'v_max','Q_cap_min_mvar','Q_cap_min_limited_by','Q_cap_max_mvar','Q_cap_max_limited_by','Q_margin_Mvar',"
      "'V_at_Q_margin_pu','V_pull_out_pu','Q_margin_limited_by']\n"
      "assert s[0] == ['quantity', 'value'] and [r[0] for r in s[1:] if r[0] != 'note'] == names, s\n"
      "v = {r[0]: float(r[1]) for r in s[1:] if r[0] in names[10:] and not r[0].endswith('_limited_by')}\n"
      "assert s[21][1] == 'none_needed' and s[23][1] == 'v_max', s\n"
      "assert v['N_max'] == 530 and v['v_min'] == 0.96 and abs(v['margin'] - v['P_max_pu'] / v['P_strongest_pu']) < 1e-9\n"
      "c = list(csv.reader(open('out/limit.csv')))\n"
      // At least 50 samples of the curve (the heading and 51 rows): the same
      // fault as in Limit.TheCurveRunsFromSlipZeroBeyondTheEnd leaves 46.
      "assert c[0] == ['slip','P_farm_pu','Q_farm_pu','V_wind_pu','theta_wind_deg','stable'] and len(c) > 51\n"
      // No sample above P_max, as both files print it: the summary's nose is
      // the curve's own end.
      "assert max(float(r[1]) for r in c[1:]) <= v['P_max_pu'] + 1e-12\n"
      "flags = ''.join(r[5] for r in c[1:])\n"
      "assert flags.strip('1') == flags.lstrip('1') and set(flags.lstrip('1')) == {'0'}, flags\n"
      // The Q-V curve by rising voltage up to 1.2 p.u., its lowest point
      // the summary's margin.
      "q = list(csv.reader(open('out/qv.csv')))\n"
      "assert q[0] == ['V_pu', 'Q_Mvar'] and float(q[-1][0]) == 1.2, q[-1]\n"
      "V = [float(r[0]) for r in q[1:]]\n"
      "assert V == sorted(V) and min(float(r[1]) for r in q[1:]) >= v['Q_margin_Mvar'] - 1e-9\n"
      "assert et.parse('out/limit.svg').getroot().tag.endswith('svg')\n\"";
  const testing::ProgramRun checked = testing::run_in(dir, check);
  EXPECT_EQ(checked.status, 0) << checked.err;
}

TEST(LimitProgram, OptionsInputErrorsAndNoPlot) {
  testing::TempDir dir;
  struct Case {
    const char* args;
    int status;
    const char* fragment;
  };
  for (const Case& c : {Case{"--help", 0, "Usage: windflow-limit [DIR] [--case FILE] [--farm FILE]... [--rating A|B|C]"},
                        Case{"--rating D", 2, "--rating takes A, B or C, got 'D'"},
                        Case{"--base-violations worse", 2, "--base-violations takes no-worse or ignore, got 'worse'"},
                        Case{"--v-min", 2, "--v-min needs a value"},
                        Case{"--v-max x", 2, "--v-max takes a voltage above 0 in p.u., got 'x'"},
                        Case{"--v-min 1.1 --v-max 1.0", 2, "--v-min must be below --v-max"},
                        Case{"--bogus", 2, "unknown option '--bogus'"},
                        Case{"", 2, "windfarm.txt: cannot open the file (No such file or directory)"}}) {
    const testing::ProgramRun run = testing::run_in(dir, kLimit + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE((run.out + run.err).find(c.fragment), std::string::npos) << c.args << ": " << run.out << run.err;
  }
  write_example(dir, "wscc9");
  const testing::ProgramRun run = testing::run_in(dir, "PATH=/nonexistent " + kLimit);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("./limit.svg not written: gnuplot was not found; install gnuplot"), std::string::npos);
  dir.write("windsystem.txt",
            "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n");
  const testing::ProgramRun none = testing::run_in(dir, kLimit);
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.err.find("no power flow solution"), std::string::npos);
}

// summary.csv: every value a finite number, a word or empty, never nan or
// inf; an absent size has a note that says why, and `limited_by` tells where
// the flow, not the voltage limit, ends the range.  Options with 6 digits.
TEST(LimitProgram, TheSummaryNeverHoldsNanOrInfAndSaysWhatBoundsEachSize) {
  if (!have("python3")) GTEST_SKIP() << "needs python3";
  const std::string farm = testing::read_file(testing::example_dir("wscc9") + "windfarm.txt");
  struct Case {
    const char* name;
    std::string farm;
    const char* args;
    const char* Q_cap_max;           // "" where absent
    const char* Q_cap_max_limited_by;
    const char* console;             // a line of the console summary
  };
  const std::string large = std::string(farm).replace(farm.find("N 30"), 4, "N 1000");
  for (const Case& c :
       {Case{"as it is", farm, "", "47.4102745056", "v_max", "largest capacitor for V <= 1.05 (Q_cap_max)"},
        Case{"a huge v_max", farm, "--v-max 1e308", "1098.72877502", "no_flow",
             "largest capacitor for V <= 1e+308 (Q_cap_max)          1098.73  Mvar\n    a larger one leaves some listed "
             "speed without an operating point; the flow ends the range, not\n    the voltage limit"},
        Case{"1000 turbines", large, "", "", "no_flow", "largest capacitor for V <= 1.05 (Q_cap_max)               none\n"
             "    without a capacitor some listed speed has no operating point"}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("windfarm.txt", c.farm);
    dir.write("windsystem.txt", testing::read_file(testing::example_dir("wscc9") + "windsystem.txt"));
    const testing::ProgramRun run = testing::run_in(dir, "PATH=/nonexistent " + kLimit + " " + c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.console), std::string::npos) << run.out;
    const std::string summary = dir.read("summary.csv");
    for (const char* word : {"nan", "inf", "NaN", "Inf"}) EXPECT_EQ(summary.find(word), std::string::npos) << summary;
    const std::string check =
        "python3 -c \"import csv, math, sys\n"
        "rows = list(csv.reader(open('summary.csv')))\n"
        "v = dict(r for r in rows[1:] if r[0] != 'note')\n"
        "notes = [r[1] for r in rows if r[0] == 'note']\n"
        "words = ('none_needed', 'v_min', 'v_max', 'no_flow', 'unbounded', 'network', 'pull_out', '')\n"
        "hosts = ('nose', 'fold', 'q_limit', 'voltage', 'thermal')\n"
        // The element of the binding limit: empty where stability binds.
        "element = ('host_element', 'host_element_value')\n"
        "assert v['host_limited_by'] in hosts and (v['host_element'] == '') == (v['host_limited_by'] in hosts[:3]), v\n"
        "assert (v['host_element_value'] == '') == (v['host_element'] == ''), v\n"
        "for name, value in v.items():\n"
        "  if name == 'host_limited_by' or name == 'host_element': continue\n"
        "  assert value in words if name.endswith('_limited_by') else value == '' or math.isfinite(float(value)), name\n"
        "assert v['Q_cap_max_mvar'] == sys.argv[1] and v['Q_cap_max_limited_by'] == sys.argv[2], v\n"
        "assert all(any(n.startswith(k + ': ') for n in notes) for k in v\n"
        "           if v[k] == '' and not k.endswith('by') and k not in element), notes\n"
        "assert float(v['v_max']) == (1e308 if sys.argv[3] else 1.05)\n\" '" +
        std::string(c.Q_cap_max) + "' '" + c.Q_cap_max_limited_by + "' '" + c.args + "'";
    const testing::ProgramRun checked = testing::run_in(dir, check);
    EXPECT_EQ(checked.status, 0) << checked.err << summary;
  }
}

// Exit status 3 and a message that names the cause: the network alone or the
// machines' magnetising draw at slip 0.
TEST(LimitProgram, EachNoSolutionNamesItsCause) {
  const std::string farm = testing::kFarmText;
  const std::string huge_farm = std::string(farm).replace(farm.find("30"), 2, "2000000000");
  // A feeder saved with a 6e-10 p.u. tie between buses 2 and 3.
  const std::string tie =
      "4\n1 0 0 0 0 0 0 0\n2 0 50 20 0 0 0 0\n3 0 30 10 0 0 0 0\n4 3 0 0 0 0 0 1.05\n"
      "4\n1 2 0.02 0.1 0.04\n2 3 0 6e-10 0\n3 4 0.01 0.08 0.03\n1 4 0.02 0.1 0.02\n1\n1 0 0.1\n";
  struct Case {
    const char* name;
    std::string farm;
    std::string network;
    const char* message;
  };
  for (const Case& c :
       {Case{"a load no line can carry", farm,
             "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n",
             "windsystem.txt: the network has no power flow solution, even without the farm\n"},
        Case{"two billion machines", huge_farm, testing::read_file(testing::example_dir("wscc9") + "windsystem.txt"),
             "windsystem.txt: no power flow solution with the farm's 2000000000 machines connected at slip 0: the "
             "network solves without them, but not with their magnetising draw"}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("windfarm.txt", c.farm);
    dir.write("windsystem.txt", c.network);
    const testing::ProgramRun run = testing::run_in(dir, kLimit);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The tie is no fault of the network: windflow's own iteration solves it,
  // and the exact method holds its rows to what double precision resolves
  // there (about 6e-6 p.u.; network/admittance.h), so the study solves it too.
  testing::TempDir dir;
  dir.write("windfarm.txt", farm);
  dir.write("windsystem.txt", tie);
  EXPECT_EQ(testing::run_program(dir, "11\n").status, 0);
  EXPECT_NE(testing::read_file(dir.file("result.txt")).find("Ploss="), std::string::npos);
  const testing::ProgramRun limit = testing::run_in(dir, kLimit + " --out out");
  EXPECT_EQ(limit.status, 0) << limit.err;
  EXPECT_NE(limit.out.find("largest farm at the strongest wind (N_max)"), std::string::npos) << limit.out;
}

}  // namespace
}  // namespace windflow
