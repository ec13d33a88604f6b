// The farm's limit: the largest farm and the capacitor range against a closed
// form and from both sides, the nose against a scan, and the program's files.
#include "study/limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <algorithm>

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
  options.v_min = 0.995;
  options.v_max = 1.0;
  LimitStudy study;
  ASSERT_TRUE(study_limit(t.farm, t.net, options, study));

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
  EXPECT_GE(low, options.v_min - 1e-9);
  ASSERT_TRUE(range(study.Q_cap_min_mvar - 0.01, low, high));
  EXPECT_LT(low, options.v_min);
  ASSERT_TRUE(range(study.Q_cap_max_mvar, low, high));
  EXPECT_LE(high, options.v_max + 1e-9);
  ASSERT_TRUE(range(study.Q_cap_max_mvar + 0.01, low, high));
  EXPECT_GT(high, options.v_max);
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
    const testing::Fixture f = name == "ieee14" ? testing::Fixture{{testing::load_example(name).farm}, testing::load_example(name).net}
                                                : testing::load_fixture(name);
    const WindFarm& farm = f.farms[0];
    LimitStudy study;
    ASSERT_TRUE(study_limit(farm, f.net, {}, study));
    EXPECT_EQ(study.N_max, c.N_max);
    const Admittance Y = build_admittance(f.net);
    for (int N : {c.N_max, c.N_max + 1}) {
      Nose nose;
      ASSERT_TRUE(farm_limit(with_machines(farm, N), f.net, Y, nose)) << N;
      const double lambda_max = nose.P / (N * strongest_wind().per_unit);
      EXPECT_NEAR(lambda_max, N == c.N_max ? c.lambda_at_N_max : c.lambda_beyond, 1e-9) << N;
    }
  }
}

// The curve of the study: from slip 0 along the stable branch to its end,
// then on beyond it, each sample flagged by the side it lies on.
TEST(Limit, TheCurveRunsFromSlipZeroBeyondTheEnd) {
  const testing::Example e = testing::load_example("net20");
  LimitStudy study;
  ASSERT_TRUE(study_limit(e.farm, e.net, {}, study));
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

TEST(Limit, CapacitorRangeOfAnExampleFromBothSides) {
  const testing::Example e = testing::load_example("wscc9");
  LimitOptions options;
  options.v_min = 1.06;
  options.v_max = 1.1;
  LimitStudy study;
  ASSERT_TRUE(study_limit(e.farm, e.net, options, study));
  double low = 0, high = 0;
  ASSERT_TRUE(wind_bus_voltage_range(e.farm, e.net, study.Q_cap_min_mvar, low, high));
  EXPECT_GE(low, options.v_min);
  ASSERT_TRUE(wind_bus_voltage_range(e.farm, e.net, study.Q_cap_min_mvar - 0.01, low, high));
  EXPECT_LT(low, options.v_min);
  ASSERT_TRUE(wind_bus_voltage_range(e.farm, e.net, study.Q_cap_max_mvar, low, high));
  EXPECT_LE(high, options.v_max);
  ASSERT_TRUE(wind_bus_voltage_range(e.farm, e.net, study.Q_cap_max_mvar + 0.01, low, high));
  EXPECT_GT(high, options.v_max);
  // Already within the limits without a capacitor: none is needed.
  LimitStudy loose;
  ASSERT_TRUE(study_limit(e.farm, e.net, {0.9, 1.2}, loose));
  EXPECT_EQ(loose.Q_cap_min_mvar, 0.0);
}

TEST(Limit, ANetworkWithoutASolutionIsSaidSo) {
  WindFarm farm = testing::farm_from(testing::kFarmText);
  // 50 p.u. of load behind a line that can carry a few.
  const Network net = testing::network_from(
      "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n", farm);
  LimitStudy study;
  EXPECT_FALSE(study_limit(farm, net, {}, study));
}

// The documented resolution, 1e-6 Mvar: a size twice that far beyond either
// limit misses it in the closed form.
TEST(Limit, TheCapacitorSizesHoldToTheirResolution) {
  const TwoBuses t;
  LimitOptions options;
  options.v_min = 0.995;
  options.v_max = 1.0;
  LimitStudy study;
  ASSERT_TRUE(study_limit(t.farm, t.net, options, study));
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
  EXPECT_GE(low, options.v_min - 1e-12);
  ASSERT_TRUE(range(study.Q_cap_min_mvar - beyond, low, high));
  EXPECT_LT(low, options.v_min);
  ASSERT_TRUE(range(study.Q_cap_max_mvar, low, high));
  EXPECT_LE(high, options.v_max + 1e-12);
  ASSERT_TRUE(range(study.Q_cap_max_mvar + beyond, low, high));
  EXPECT_GT(high, options.v_max);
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
    const Network net = testing::network_from(network_text, farm);
    LimitStudy study;
    ASSERT_TRUE(study_limit(farm, net, {}, study));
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
  EXPECT_NE(run.out.find("largest farm at the strongest wind (N_max)             530  turbines"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("wrote out/summary.csv\nwrote out/limit.csv\nwrote out/qv.csv\nwrote out/limit.svg\n"), std::string::npos);
  // Standard readers: the quantities in their order with numbers, the curve's
  // columns, and an SVG document that parses.
  const std::string check =
      "python3 -c \"import csv, sys, xml.etree.ElementTree as et\n"
      "s = list(csv.reader(open('out/summary.csv')))\n"
      "names = ['N','P_strongest_pu','P_max_pu','slip_at_P_max','V_wind_at_P_max_pu','margin','N_max','v_min',"
      "'v_max','Q_cap_min_mvar','Q_cap_min_limited_by','Q_cap_max_mvar','Q_cap_max_limited_by','Q_margin_Mvar',"
      "'V_at_Q_margin_pu']\n"
      "assert s[0] == ['quantity', 'value'] and [r[0] for r in s[1:]] == names, s\n"
      "v = {r[0]: float(r[1]) for r in s[1:] if not r[0].endswith('_limited_by')}\n"
      "assert s[11][1] == 'none_needed' and s[13][1] == 'v_max', s\n"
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
  for (const Case& c : {Case{"--help", 0, "Usage: windflow-limit [DIR] [--case FILE] [--farm FILE]... [--v-min V] [--v-max V] [--out DIR]"},
                        Case{"--v-min", 2, "--v-min needs a value"},
                        Case{"--v-max x", 2, "--v-max takes a voltage above 0 in p.u., got 'x'"},
                        Case{"--v-min 1.1 --v-max 1.0", 2, "--v-min must be below --v-max"},
                        Case{"--bogus", 2, "unknown option '--bogus'"},
                        // The readers' GBK message, converted: "无法打开文件" in UTF-8.
                        Case{"", 2, "windfarm.txt: \xe6\x97\xa0\xe6\xb3\x95\xe6\x89\x93\xe5\xbc\x80"}}) {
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
             "largest capacitor for V <= 1e+308 (Q_cap_max)       1098.73  Mvar\n    a larger one leaves some listed "
             "speed without an operating point; the flow ends the range, not the voltage limit"},
        Case{"1000 turbines", large, "", "", "no_flow", "largest capacitor for V <= 1.05 (Q_cap_max)           none\n"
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
        "words = ('none_needed', 'v_min', 'v_max', 'no_flow', 'unbounded', '')\n"
        "for name, value in v.items():\n"
        "  assert value in words if name.endswith('_limited_by') else value == '' or math.isfinite(float(value)), name\n"
        "assert v['Q_cap_max_mvar'] == sys.argv[1] and v['Q_cap_max_limited_by'] == sys.argv[2], v\n"
        "assert all(any(n.startswith(k + ': ') for n in notes) for k in v if v[k] == '' and not k.endswith('by')), notes\n"
        "assert float(v['v_max']) == (1e308 if sys.argv[3] else 1.05)\n\" '" +
        std::string(c.Q_cap_max) + "' '" + c.Q_cap_max_limited_by + "' '" + c.args + "'";
    const testing::ProgramRun checked = testing::run_in(dir, check);
    EXPECT_EQ(checked.status, 0) << checked.err << summary;
  }
}

// Exit status 3 and a message that names the cause: the network alone, the
// machines' magnetising draw at slip 0, or a tolerance the data cannot reach.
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
             "network solves without them, but not with their magnetising draw"},
        Case{"a 6e-10 p.u. tie", farm, tie,
             "windsystem.txt: no power flow solution to the exact method's tolerance of 1e-10 p.u.: double precision "
             "resolves this network's power mismatch only to about"}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("windfarm.txt", c.farm);
    dir.write("windsystem.txt", c.network);
    const testing::ProgramRun run = testing::run_in(dir, kLimit);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // The tie is no fault of the network: windflow's own iteration solves it.
  testing::TempDir dir;
  dir.write("windfarm.txt", farm);
  dir.write("windsystem.txt", tie);
  EXPECT_EQ(testing::run_program(dir, "11\n").status, 0);
  EXPECT_NE(testing::read_file(dir.file("result.txt")).find("Ploss="), std::string::npos);
}

}  // namespace
}  // namespace windflow
