// A series of operating points: whatever the step before, each step is the
// point of the farms' stable branch at its powers, the one windflow-flow
// finds at a listed speed.
#include "study/series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/units.h"
#include "network/branch_model.h"
#include "solver/exact_newton.h"
#include "sparse/klu_solver.h"
#include "study/flow.h"
#include "study/power_curve.h"
#include "study/wind_year.h"
#include "support/test_support.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

using testing::TempDir;

const std::string kSource = WINDFLOW_SOURCE_DIR;

// A farm of the examples' machines, N of them at `bus`.
std::string farm_text(int N, int bus) {
  return "N " + std::to_string(N) + "\nbus " + std::to_string(bus) +
         "\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n";
}

struct PlantCase {
  const char* name;
  PlantSources sources;
};

// The fixtures whose farms meet a limit, the two farms, an example, and a
// published case of 300 buses.
std::vector<PlantCase> plant_cases(const TempDir& dir) {
  dir.write("farm300.txt", farm_text(100, 1));
  const std::string fixtures = kSource + "/tests/fixtures/";
  return {
      {"ieee14", {kSource + "/examples/ieee14", "", {}}},
      {"two_farms",
       {fixtures + "two_farms", "", {fixtures + "two_farms/windfarm.txt", fixtures + "two_farms/windfarm2.txt"}}},
      {"radial_feeder", {fixtures + "radial_feeder", "", {}}},
      {"beyond_limit", {fixtures + "beyond_limit", "", {}}},
      {"tie_fold", {fixtures + "tie_fold", "", {}}},
      {"tie_fold_pq", {fixtures + "tie_fold_pq", "", {}}},
      {"far_side", {fixtures + "far_side", "", {}}},
      {"case300", {".", testing::bench_case("case300.m"), {dir.file("farm300.txt")}}},
  };
}

// Angles a whole turn apart are the same state.
double largest_difference(const FlowState& a, const FlowState& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.V.size(); ++i)
    d = std::max({d, std::fabs(a.V[i] - b.V[i]), std::fabs(std::remainder(a.theta[i] - b.theta[i], 2 * kPi))});
  for (std::size_t k = 0; k < a.slip.size(); ++k) d = std::max(d, std::fabs(a.slip[k] - b.slip[k]));
  return d;
}

TEST(SeriesSteps, ListedSpeedsGiveWindflowFlowsState) {
  TempDir dir;
  const PowerCurve curve = default_power_curve();
  const LinearSolverFactory solvers = best_solvers();
  // Up and down the table, the rated speed (code 0) among them, and back.
  const int codes[] = {17, 5, 21, 0, 11, 9, 7, 14, 15, 19, 13, 17, 5};
  for (const PlantCase& c : plant_cases(dir)) {
    const Plant plant = read_plant(c.sources);
    SeriesStepper stepper(plant, solvers);
    for (int code : codes) {
      std::vector<double> Pm;
      for (const WindFarm& farm : plant.farms) Pm.push_back(farm.N * curve.per_unit(shown_speed(code)));
      const StepResult step = stepper.step(Pm);
      FlowOptions options;
      options.speed_code = code;
      const FlowStudy flow = solve_flow(plant, options, solvers);
      ASSERT_EQ(step.solved(), flow.solved) << c.name << " at " << shown_speed(code) << " m/s";
      if (!flow.solved) {
        EXPECT_EQ(step.status, StepStatus::kBeyondLimit) << c.name;
        continue;
      }
      EXPECT_LT(largest_difference(stepper.state(), flow.x), 1e-9) << c.name << " at " << shown_speed(code) << " m/s";
      EXPECT_NEAR(step.P_loss, flow.state.P_loss, 1e-9) << c.name;
      for (std::size_t k = 0; k < plant.farms.size(); ++k) {
        EXPECT_NEAR(step.farms[k].P, flow.farms[k].P, 1e-9) << c.name;
        EXPECT_NEAR(step.farms[k].Q, flow.farms[k].Q, 1e-9) << c.name;
      }
    }
  }
}

// The stable branch's point at the farms' powers, found afresh from zero
// power, and then Newton's steps until the rounding of the arithmetic: near
// the farms' limit the branch's point (every row below 1e-10) is off by some
// 1e-9 where the Jacobian is nearly singular.
struct Reference {
  bool reached = false;
  BranchEnd end = BranchEnd::kNone;
  FlowState x;
};

Reference stable_point(const Plant& plant, const std::vector<double>& Pm, const LinearSolverFactory& solvers) {
  std::vector<PlacedFarm> placed;
  for (std::size_t k = 0; k < plant.farms.size(); ++k)
    placed.push_back({plant.farms[k], plant.net.index_of(plant.farms[k].bus), Pm[k]});
  const Admittance Y = build_admittance(plant.net);
  FlowEquations eq(plant.net, Y, placed);
  BranchOptions options;
  const StableBranch branch = follow_stable_branch(eq, solvers, options, eq.start_state());
  Reference r;
  r.reached = branch.reached(1);
  r.end = branch.end;
  if (!r.reached) return r;
  r.x = branch.stops[0].x;
  ExactNewton newton(eq, solvers);
  StepLog quiet;
  EXPECT_TRUE(newton.solve(r.x, 1.0, quiet, 3).converged);
  return r;
}

double losses_of(const Plant& plant, const FlowState& x) { return network_losses(plant.net, x.V, x.theta).Ploss; }

// The stable branch from zero power to its end, every farm's power lambda
// (per unit): lambda_max is where the farms' power can rise no further.
StableBranch whole_branch(const Plant& plant, const LinearSolverFactory& solvers) {
  std::vector<PlacedFarm> placed;
  for (const WindFarm& farm : plant.farms) placed.push_back({farm, plant.net.index_of(farm.bus), 1.0});
  const Admittance Y = build_admittance(plant.net);
  FlowEquations eq(plant.net, Y, placed);
  BranchOptions to_end;
  to_end.stops.clear();
  to_end.to_end = true;
  return follow_stable_branch(eq, solvers, to_end, eq.start_state());
}

TEST(SeriesSteps, EveryStepIsTheStableBranchPointWhateverTheStepBefore) {
  TempDir dir;
  const PowerCurve curve = default_power_curve();
  const LinearSolverFactory solvers = best_solvers();
  for (const PlantCase& c : plant_cases(dir)) {
    const Plant plant = read_plant(c.sources);
    SeriesStepper stepper(plant, solvers);
    // Gusts and calms in a fixed pseudo-random order: jumps of any size, up
    // and down, speeds below cut-in and above cut-out, repeats; each farm
    // its own speed.
    std::uint64_t seed = 88172645463325252ull;
    auto next_speed = [&seed] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return static_cast<double>(seed % 2700) / 100.0;
    };
    for (int t = 0; t < 40; ++t) {
      std::vector<double> Pm;
      for (const WindFarm& farm : plant.farms) Pm.push_back(farm.N * curve.per_unit(next_speed()));
      if (t % 7 == 3) Pm.assign(Pm.size(), 0.0);
      const StepResult step = stepper.step(Pm);
      const Reference ref = stable_point(plant, Pm, solvers);
      ASSERT_EQ(step.solved(), ref.reached) << c.name << ", step " << t;
      if (!ref.reached) {
        EXPECT_EQ(step.status, ref.end == BranchEnd::kNose || ref.end == BranchEnd::kNetworkFold
                                   ? StepStatus::kBeyondLimit
                                   : StepStatus::kNotFollowed)
            << c.name;
        continue;
      }
      EXPECT_LT(largest_difference(stepper.state(), ref.x), 1e-9) << c.name << ", step " << t;
      for (std::size_t k = 0; k < Pm.size(); ++k) {
        EXPECT_NEAR(step.farms[k].P, Pm[k], 1e-9) << c.name;  // each farm's own balance
        // An idle farm turns at the speed of the network's frequency; the
        // base state has every slip exactly 0.
        if (Pm[k] == 0.0) {
          EXPECT_NEAR(step.farms[k].slip, 0.0, 1e-15) << c.name;
        }
        if (t % 7 == 3) {
          EXPECT_EQ(step.farms[k].slip, 0.0) << c.name;
        }
      }
    }
  }
}

// Where the tie to the slack bus limits the farm, Newton from a step just
// below the fold to a lull finds the far side of the tie's power-angle curve:
// the same slip and voltages, the region's angles turned, the network at
// fixed slips past its fold.  The step must still be the stable point.
TEST(SeriesSteps, ALullAfterAGustNearTheTiesFoldStaysOnTheStableBranch) {
  const LinearSolverFactory solvers = best_solvers();
  for (const char* fixture : {"tie_fold", "far_side"}) {
    const Plant plant = read_plant({kSource + "/tests/fixtures/" + fixture, "", {}});
    // The farm's largest power, where the tie folds.
    const StableBranch branch = whole_branch(plant, solvers);
    // (In tie_fold the fold is also the top of lambda: the trace calls it the nose.)
    ASSERT_TRUE(branch.end == BranchEnd::kNetworkFold || branch.end == BranchEnd::kNose) << fixture;
    SeriesStepper stepper(plant, solvers);
    for (double share : {0.999, 0.05, 0.999, 0.45, 0.9999, 0.25, 0.9999, 0.65, 0.99, 0.3}) {
      const std::vector<double> Pm = {share * branch.lambda_max};
      const StepResult step = stepper.step(Pm);
      const Reference ref = stable_point(plant, Pm, solvers);
      ASSERT_TRUE(ref.reached && step.solved()) << fixture << " at " << share;
      EXPECT_LT(largest_difference(stepper.state(), ref.x), 1e-9) << fixture << " at " << share;
      EXPECT_NEAR(step.P_loss, losses_of(plant, ref.x), 1e-9) << fixture << " at " << share;
    }
  }
}

// With the reactive limits a step whose warm start fails is the farms'
// branch within the limits from zero power (study/limited_branch.h): on the
// tie's fold, where windsystem.txt gives no limits, the same point as
// without them, each step alike.
TEST(SeriesSteps, WithReactiveLimitsAStepFromZeroPowerIsTheBranchWithinThem) {
  const LinearSolverFactory solvers = best_solvers();
  const Plant plant = read_plant({kSource + "/tests/fixtures/far_side", "", {}});
  const double most = whole_branch(plant, solvers).lambda_max;
  SeriesOptions free, limited;
  limited.q_limits = true;
  WindYear without_limits(plant, free), within_limits(plant, limited);
  std::size_t from_zero_power = 0;
  for (double share : {0.999, 0.05, 0.999, 0.45, 0.9999, 0.25, 0.9999, 0.65, 0.99, 0.3}) {
    const StepResult a = without_limits.step({share * most});
    const StepResult b = within_limits.step({share * most});
    ASSERT_TRUE(a.solved() && b.solved()) << share;
    from_zero_power += b.from_zero_power ? 1 : 0;
    EXPECT_NEAR(a.farms[0].V, b.farms[0].V, 1e-9) << share;
    EXPECT_NEAR(a.farms[0].slip, b.farms[0].slip, 1e-9) << share;
    EXPECT_NEAR(a.P_loss, b.P_loss, 1e-9) << share;
  }
  EXPECT_GT(from_zero_power, 0u);
}

// Steps creeping up to the farm's largest power and over it, and back: the
// states where a step's stable-side tests could be carried from the
// factorisation of the step before, were they ever carried.  Each step is
// judged as the stable branch traced from zero power at its own power judges
// it, the nose (radial_feeder, beyond_limit, the two farms together) and the
// network's fold (tie_fold, tie_fold_pq, far_side) alike.
TEST(SeriesSteps, StepsCreepingOverTheFarmsLimitAreJudgedAsTheBranchFromZeroPower) {
  const LinearSolverFactory solvers = best_solvers();
  const std::string fixtures = kSource + "/tests/fixtures/";
  const std::vector<PlantSources> cases = {
      {fixtures + "radial_feeder", "", {}},
      {fixtures + "beyond_limit", "", {}},
      {fixtures + "tie_fold", "", {}},
      {fixtures + "tie_fold_pq", "", {}},
      {fixtures + "far_side", "", {}},
      {fixtures + "two_farms", "", {fixtures + "two_farms/windfarm.txt", fixtures + "two_farms/windfarm2.txt"}},
  };
  for (const PlantSources& sources : cases) {
    const Plant plant = read_plant(sources);
    // The farms' largest power together, each the same.
    const StableBranch branch = whole_branch(plant, solvers);
    ASSERT_TRUE(branch.end == BranchEnd::kNetworkFold || branch.end == BranchEnd::kNose) << sources.dir;
    SeriesStepper stepper(plant, solvers);
    int solved = 0, beyond = 0;
    for (double share : {0.5, 0.9, 0.97, 0.99, 0.995, 0.998, 0.999, 0.9995, 0.9998, 0.9999, 0.99995, 1.00002,
                         1.0001, 1.001, 0.99999, 0.9999, 1.00001, 0.9995, 0.99, 1.01, 0.999}) {
      const std::vector<double> Pm(plant.farms.size(), share * branch.lambda_max);
      const StepResult step = stepper.step(Pm);
      const Reference ref = stable_point(plant, Pm, solvers);
      ASSERT_EQ(step.solved(), ref.reached) << sources.dir << " at " << share;
      if (!ref.reached) {
        EXPECT_EQ(step.status, StepStatus::kBeyondLimit) << sources.dir << " at " << share;
        ++beyond;
        continue;
      }
      ++solved;
      EXPECT_LT(largest_difference(stepper.state(), ref.x), 1e-7) << sources.dir << " at " << share;
    }
    EXPECT_GT(solved, 10) << sources.dir;
    EXPECT_GT(beyond, 2) << sources.dir;
  }
}

TEST(SeriesSteps, NetworkWithoutASolutionAtZeroPowerStopsTheSeries) {
  TempDir dir;
  // 500 MW through 0.5 p.u. of reactance: beyond what the line carries.
  dir.write("windsystem.txt",
            "3\n1 0 0 0 0 0 0 0\n2 0 500 100 0 0 0 0\n3 3 0 0 0 0 0 1.0\n"
            "2\n1 2 0.01 0.1 0\n2 3 0.01 0.5 0\n0\n");
  dir.write("windfarm.txt", farm_text(30, 1));
  const Plant plant = read_plant({dir.path(), "", {}});
  try {
    SeriesStepper stepper(plant, best_solvers());
    ADD_FAILURE() << "a base state was found";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kNoSolution);
    EXPECT_EQ(std::string(e.what()), dir.file("windsystem.txt") +
                                         ": the network has no power flow solution, even without the farms");
  }
}

}  // namespace
}  // namespace windflow
