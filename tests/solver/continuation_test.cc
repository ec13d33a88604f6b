// The stable branch: its nose on two buses against the closed form, where it
// ends on the fixtures and an example against the reference computation
// (tests/reference/README.md), a weak feeder traced without a jump, the
// start with the farms at zero power, the stops beyond the end, the trace
// asked for its stops only against the whole trace, a watched quantity's
// crossing, a branch of tiny impedance in local parameters and in arclength
// alike, and a farm solved at a fixed lambda after the trace and before it.
#include "solver/continuation.h"
#include "solver/one_farm_branch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "model/farm.h"
#include "network/admittance.h"
#include "support/fixtures.h"
#include "support/test_support.h"
#include "support/two_buses.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

using testing::ClosedForm;
using testing::TwoBuses;

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };

BranchOptions to_the_end() {
  BranchOptions options;
  options.stops = {};
  options.to_end = true;
  return options;
}

TEST(StableBranch, TheNoseOfTwoBusesIsTheClosedForms) {
  const TwoBuses t;
  const ClosedForm exact{t.farm};
  ASSERT_NEAR(exact.P(exact.critical_slip()), exact.P_max(), 1e-13);  // the two closed forms agree
  const Admittance Y = build_admittance(t.net);
  const double Pm = mechanical_power(17, t.farm);
  FlowEquations eq(t.net, Y, {{t.farm, 0, Pm}});
  BranchOptions options = to_the_end();
  options.stops = {1.0};
  const StableBranch branch = follow_stable_branch(eq, kDense, options, eq.start_state());
  ASSERT_EQ(branch.end, BranchEnd::kNose);
  EXPECT_NEAR(branch.lambda_max * Pm, exact.P_max(), 1e-10);
  EXPECT_NEAR(generator_power(branch.at_end.V[0], branch.at_end.slip[0], t.farm).Pe, exact.P_max(), 1e-10);
  EXPECT_NEAR(branch.at_end.slip[0], exact.critical_slip(), 1e-9);
  EXPECT_NEAR(branch.at_end.V[0], std::abs(exact.Vw(exact.critical_slip())), 1e-9);
  // On the way, the operating point at the farm's power.
  ASSERT_TRUE(branch.reached(1));
  double s = 0.0, V = 0.0;
  ASSERT_TRUE(exact.slip_at(Pm, s));
  ASSERT_TRUE(exact.voltage_at(Pm, V));
  EXPECT_NEAR(branch.stops[0].x.slip[0], s, 1e-12);
  EXPECT_NEAR(branch.stops[0].x.V[0], V, 1e-12);
}

testing::Fixture fixture_or_example(const std::string& name) {
  if (name == "ieee14") {
    const testing::Example e = testing::load_example(name);
    return {{e.farm}, e.net, e.as_written};
  }
  return testing::load_fixture(name);
}

// Where a farm is at the end of the branch.
struct FarmAtEnd {
  double P, slip, V;
};

struct ReferenceEnd {
  const char* name;
  BranchEnd end;
  double lambda_max;
  std::vector<FarmAtEnd> farms;
};

// From the README's tables of each fixture (ieee14: its cross-check, where
// lambda_max is P_max over the farm's 0.1905 p.u. at 17 m/s).  lambda_max
// and P are good to 12 digits there, the slip and V to about 10.  With the
// adaptive steps one farm's trace goes on in its slip once the slip leads it,
// and hands back to the arclength where a fold turns the slip (tie_fold).
TEST(StableBranch, EndsWhereTheReferenceEndsIt) {
  const std::vector<ReferenceEnd> ends = {
      // The tie reaches its transfer limit: a fold that is also the top of
      // lambda (the fold's direction leaves the wind bus voltage, so the
      // slip, unmoved).  Both events turn within one step at one point, and
      // there the network at fixed slip is singular (its smallest pivot 7e-17
      // of the largest, 0.02 at the start): a fold, not a nose.
      {"tie_fold", BranchEnd::kNetworkFold, 1.54826670911, {{3.93259744113, -0.0166453542894, 0.97314364288}}},
      {"far_side", BranchEnd::kNetworkFold, 1.23072214804, {{3.90754282004, -0.0119126394129, 0.984344444315}}},
      // With the tie at a load bus the nose comes just before the fold.
      {"tie_fold_pq", BranchEnd::kNose, 1.33627602824, {{3.39414111172, -0.0192394807543, 0.863440861645}}},
      {"radial_feeder", BranchEnd::kNose, 0.414104535291, {{0.078886913973, -0.00626485560324, 0.761336154094}}},
      {"beyond_limit", BranchEnd::kNose, 0.891832286901, {{2.26525400873, -0.0155034295962, 0.757056697419}}},
      {"ieee14", BranchEnd::kNose, 0.454184482247 / 0.1905, {{0.454184482247, -0.0354361845355, 1.0372979066}}},
      // Both farms' power raised together.
      {"two_farms",
       BranchEnd::kNose,
       1.87012808599,
       {{1.18753133461, -0.0301337119782, 0.929722354951}, {0.712518800763, -0.0156901688015, 1.00026761642}}},
  };
  for (const ReferenceEnd& ref : ends) {
    SCOPED_TRACE(ref.name);
    const testing::Fixture f = fixture_or_example(ref.name);
    const Admittance Y = build_admittance(f.net);
    const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
    FlowEquations eq(f.net, Y, farms);
    for (const bool adaptive : {false, true}) {
      SCOPED_TRACE(adaptive ? "adaptive steps" : "plain steps");
      BranchOptions options = to_the_end();
      options.adaptive_steps = adaptive;
      const StableBranch branch = follow_stable_branch(eq, kDense, options, eq.start_state());
      EXPECT_EQ(branch.end, ref.end);
      EXPECT_NEAR(branch.lambda_max, ref.lambda_max, 1e-9 * ref.lambda_max);
      ASSERT_EQ(farms.size(), ref.farms.size());
      for (std::size_t k = 0; k < farms.size(); ++k) {
        const FarmAtEnd& expected = ref.farms[k];
        const int w = farms[k].bus;
        const GeneratorPower gen = generator_power(branch.at_end.V[w], branch.at_end.slip[k], farms[k].farm);
        EXPECT_NEAR(gen.Pe, expected.P, 1e-9 * expected.P) << "farm " << k;
        EXPECT_NEAR(branch.at_end.slip[k], expected.slip, 1e-8) << "farm " << k;
        EXPECT_NEAR(branch.at_end.V[w], expected.V, 1e-8) << "farm " << k;
      }
    }
  }
}

// Plain Newton at the machines' critical slip from the zero-power state lands
// on this feeder's curve far past its nose, at V = 0.143.  The trace instead
// rises along the branch, each accepted point a little further in lambda and
// in slip than the one before, and ends at the nose (V = 0.761), never
// beyond its slip.
TEST(StableBranch, AWeakFeederIsTracedToItsNoseWithoutAJump) {
  const testing::Fixture f = testing::load_fixture("radial_feeder");
  const Admittance Y = build_admittance(f.net);
  const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
  const int w = farms[0].bus;
  FlowEquations eq(f.net, Y, farms);
  BranchOptions options = to_the_end();
  options.keep_path = true;
  const StableBranch branch = follow_stable_branch(eq, kDense, options, eq.start_state());
  ASSERT_EQ(branch.end, BranchEnd::kNose);
  ASSERT_GE(branch.path.size(), 3u);
  EXPECT_EQ(branch.path.front().lambda, 0.0);
  const double s_end = -0.00626485560324;
  for (std::size_t k = 1; k < branch.path.size(); ++k) {
    const BranchPoint& before = branch.path[k - 1];
    const BranchPoint& p = branch.path[k];
    EXPECT_TRUE(p.stable) << k;
    EXPECT_GT(p.lambda, before.lambda) << k;
    EXPECT_LT(p.x.slip[0], before.x.slip[0]) << k;
    EXPECT_GE(p.x.slip[0], s_end - 1e-9) << k;
  }
  EXPECT_NEAR(branch.path.back().x.slip[0], s_end, 1e-9);
  EXPECT_NEAR(branch.path.back().x.V[w], 0.761336154094, 1e-8);
}

// At lambda = 0, where the branch starts, each farm's machines turn at
// synchronous speed and draw only their magnetising power: every slip exactly
// 0, and each farm's bus takes V^2/Xm from the network, no active power.
TEST(StableBranch, AtZeroPowerEverySlipIsZeroAndTheMachinesDrawTheirMagnetisingPower) {
  for (const char* name : {"two_farms", "tie_fold"}) {
    SCOPED_TRACE(name);
    const testing::Fixture f = testing::load_fixture(name);
    const Admittance Y = build_admittance(f.net);
    const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
    FlowEquations eq(f.net, Y, farms);
    BranchOptions options;
    options.keep_path = true;
    const StableBranch branch = follow_stable_branch(eq, kDense, options, eq.start_state());
    ASSERT_FALSE(branch.path.empty());
    const FlowState& x = branch.path.front().x;
    EXPECT_EQ(branch.path.front().lambda, 0.0);
    for (double s : x.slip) EXPECT_EQ(s, 0.0);
    for (const PlacedFarm& farm : farms) {
      const int w = farm.bus;
      std::complex<double> current = 0.0;
      for (int k = 0; k < Y.n(); ++k) current += std::complex<double>(Y.G(w, k), Y.B(w, k)) * std::polar(x.V[k], x.theta[k]);
      const std::complex<double> S = std::polar(x.V[w], x.theta[w]) * std::conj(current);
      const double magnetising = x.V[w] * x.V[w] / farm.farm.Xm;
      EXPECT_NEAR(S.real(), 0.0, 1e-10) << "bus " << w + 1;
      EXPECT_NEAR(S.imag(), -magnetising, 1e-10) << "bus " << w + 1;
      EXPECT_EQ(generator_power(x.V[w], 0.0, farm.farm).Qe, -magnetising);
    }
  }
}

// The stops below the end are solved on the rising branch, in order; those
// beyond it are not reached, and the branch says where it ended.
TEST(StableBranch, StopsBeyondTheEndAreNotReached) {
  const testing::Fixture f = testing::load_fixture("beyond_limit");
  const Admittance Y = build_admittance(f.net);
  const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
  FlowEquations eq(f.net, Y, farms);
  BranchOptions options;
  options.stops = {0.3, 0.6, 0.89, 0.9, 1.0};
  const StableBranch branch = follow_stable_branch(eq, kDense, options, eq.start_state());
  EXPECT_EQ(branch.end, BranchEnd::kNose);
  EXPECT_NEAR(branch.lambda_max, 0.891832286901, 1e-9);
  ASSERT_EQ(branch.stops.size(), 3u);
  std::vector<double> F(eq.order());
  double slip_before = 0.0;
  for (std::size_t k = 0; k < branch.stops.size(); ++k) {
    const BranchPoint& stop = branch.stops[k];
    EXPECT_EQ(stop.lambda, options.stops[k]);
    FlowState x = stop.x;
    EXPECT_LE(std::fabs(eq.residual(x, stop.lambda, F)), 1e-10) << k;
    EXPECT_LT(x.slip[0], slip_before) << k;  // further along the rising branch
    EXPECT_GT(x.slip[0], -0.0155034295962) << k;  // short of the nose
    slip_before = x.slip[0];
  }
}

// Asked only whether the farm's power lies on the branch (windflow's
// fallback), the trace takes adaptive steps that aim lower: it must decide as
// the plain trace does, reach the same point where it gets there and end
// where it ends.
struct StopsOnlyCase {
  const char* example;
  int turbines;
  int speed;
};

TEST(StableBranch, AskedForTheStopsOnlyItDecidesAsTheWholeTrace) {
  const std::vector<StopsOnlyCase> cases = {
      {"ieee14", 500, 17},   // reached after steps cut for the branch's bend
      {"ieee14", 530, 17},   // the farm's power just below the nose
      {"ieee14", 1000, 11},  // beyond the network's limit
      {"net20", 600, 17},
      {"net20", 1000, 0},
      {"wscc9", 3000, 13},
      {"wscc9", 600, 21},
  };
  for (const StopsOnlyCase& c : cases) {
    SCOPED_TRACE(std::string(c.example) + " with " + std::to_string(c.turbines) + " turbines at " +
                 std::to_string(c.speed) + " m/s");
    const testing::Example e = testing::load_example(c.example);
    const WindFarm farm = with_machines(e.farm, c.turbines);
    const Admittance Y = build_admittance(e.net);
    const int w = e.net.index_of(farm.bus);
    FlowEquations eq(e.net, Y, {{farm, w, mechanical_power(c.speed, farm)}});
    BranchOptions whole;
    whole.stops = {1.0};
    BranchOptions stops_only = whole;
    stops_only.adaptive_steps = true;
    stops_only.stops_only = true;
    const StableBranch expected = follow_stable_branch(eq, kDense, whole, eq.start_state());
    const StableBranch branch = follow_stable_branch(eq, kDense, stops_only, eq.start_state());
    ASSERT_EQ(branch.reached(1), expected.reached(1));
    if (!branch.reached(1)) {
      EXPECT_EQ(branch.end, expected.end);
      EXPECT_NEAR(branch.lambda_max, expected.lambda_max, 1e-10 * expected.lambda_max);
      continue;
    }
    const FlowState& x = branch.stops[0].x;
    const FlowState& y = expected.stops[0].x;
    for (int i = 0; i < e.net.bus_count(); ++i) {
      EXPECT_NEAR(x.V[i], y.V[i], 1e-9) << "bus " << i + 1;
      EXPECT_NEAR(x.theta[i], y.theta[i], 1e-9) << "bus " << i + 1;
    }
    EXPECT_NEAR(x.slip[0], y.slip[0], 1e-11);
  }
}

TEST(StableBranch, ANetworkWithoutASolutionAtZeroPowerHasNoBranch) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  // 50 p.u. of load behind a line that can carry a few.
  const Network net = testing::network_from(
      "3\n1 0 0 0 0 0 0 0\n2 0 5000 0 0 0 0 0\n3 3 0 0 0 0 0 1.0\n2\n1 2 0.01 0.1 0\n2 3 0.01 0.1 0\n0\n", farm);
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, {{farm, 0, mechanical_power(17, farm)}});
  const StableBranch branch = follow_stable_branch(eq, kDense, {}, eq.start_state());
  EXPECT_EQ(branch.end, BranchEnd::kNoBaseSolution);
  EXPECT_TRUE(branch.stops.empty());
}

// A watched quantity ends the trace where it first crosses 0: on the weak
// feeder the wind bus's voltage falls through a level on the way to the nose.
// The trace stops there (the monitor that crossed named), at a solution of
// the rows whose voltage is the level; from that point it goes on to the
// same nose as the trace that was never stopped.
TEST(StableBranch, AWatchedQuantityEndsTheTraceAtItsCrossingAndTheTraceGoesOnFromThere) {
  const testing::Fixture f = testing::load_fixture("radial_feeder");
  const Admittance Y = build_admittance(f.net);
  const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
  const int w = farms[0].bus;
  FlowEquations eq(f.net, Y, farms);
  BranchOptions traced = to_the_end();
  traced.keep_path = true;
  const StableBranch whole = follow_stable_branch(eq, kDense, traced, eq.start_state());
  ASSERT_EQ(whole.end, BranchEnd::kNose);
  // The voltage rises with the farm's power and falls towards the nose:
  // the level halfway down from its highest.
  double highest = 0.0;
  for (const BranchPoint& p : whole.path) highest = std::max(highest, p.x.V[w]);
  const double level = (highest + whole.at_end.V[w]) / 2;
  BranchOptions watched = to_the_end();
  watched.monitors = {[](const FlowState&, double) { return -1.0; },
                      [&](const FlowState& x, double) { return level - x.V[w]; }};
  const StableBranch stopped = follow_stable_branch(eq, kDense, watched, eq.start_state());
  ASSERT_EQ(stopped.end, BranchEnd::kCrossing);
  EXPECT_EQ(stopped.crossed, 1);
  EXPECT_GT(stopped.lambda_max, 0.0);
  EXPECT_LT(stopped.lambda_max, whole.lambda_max);
  EXPECT_NEAR(stopped.at_end.V[w], level, 1e-10);
  std::vector<double> F(eq.order());
  FlowState x = stopped.at_end;
  EXPECT_LE(std::fabs(eq.residual(x, stopped.lambda_max, F)), 1e-10);

  BranchOptions on = to_the_end();
  on.from_lambda = stopped.lambda_max;
  const StableBranch rest = follow_stable_branch(eq, kDense, on, stopped.at_end);
  ASSERT_EQ(rest.end, BranchEnd::kNose);
  EXPECT_NEAR(rest.lambda_max, whole.lambda_max, 1e-9 * whole.lambda_max);
  EXPECT_NEAR(rest.at_end.slip[0], whole.at_end.slip[0], 1e-8);
}

// A branch of tiny impedance between the wind bus and the load bus: its
// flows are small differences of large terms, and the rows of its two buses
// are held only to what double precision resolves there.  Held in lambda or
// the slip, or traced in arclength, the branch is one: the same end at the
// same lambda, in the farm's power and in its size.  lambda to 1e-9, but for
// the farm's size on a branch of 1e-8 p.u.: there lambda multiplies the
// machine's powers in the wind bus's own rows, which resolve only to about
// 4e-7 p.u., and its last digits are rounding (a change of 1e-13 in the
// farm's power moves either trace's lambda_max by up to 2e-9 of it).
TEST(StableBranch, ATinyBranchEndsAlikeInLocalParametersAndInArclength) {
  const WindFarm farm = testing::farm_from(testing::kFarmText);
  for (const char* x : {"1e-6", "1e-8"}) {
    std::string text = testing::kThreeBusText;
    const std::string line = "1 2 0.02 0.1 0.04\n";
    text.replace(text.find(line), line.size(), std::string("1 2 0 ") + x + " 0\n");
    const Network net = testing::network_from(text, farm);
    const Admittance Y = build_admittance(net);
    for (Scaling scaling : {Scaling::kFarmPower, Scaling::kFarmSize}) {
      SCOPED_TRACE(std::string("x = ") + x + (scaling == Scaling::kFarmSize ? ", the farm's size" : ", its power"));
      FlowEquations eq(net, Y, {{farm, 0, mechanical_power(17, farm)}}, scaling);
      BranchOptions options = to_the_end();
      options.adaptive_steps = true;
      const StableBranch arclength = follow_stable_branch(eq, kDense, options, eq.start_state());
      const StableBranch local = follow_in_local_parameters(eq, kDense, eq.start_state());
      ASSERT_EQ(arclength.end, BranchEnd::kNose);
      ASSERT_EQ(local.end, arclength.end);
      const bool rounding = scaling == Scaling::kFarmSize && std::string(x) == "1e-8";
      EXPECT_NEAR(local.lambda_max, arclength.lambda_max, (rounding ? 5e-9 : 1e-9) * arclength.lambda_max);
      for (int i = 0; i < net.bus_count(); ++i) {
        EXPECT_NEAR(local.at_end.V[i], arclength.at_end.V[i], 1e-6) << "bus " << i + 1;
        EXPECT_NEAR(local.at_end.theta[i], arclength.at_end.theta[i], 1e-6) << "bus " << i + 1;
      }
    }
  }
}

// After the trace to the end, a farm at a fixed lambda is solved in the
// system the trace factorised (the local trace's, for one farm), and before
// any trace by the exact Newton method: from the network's own state either
// lands on the operating point of the two buses' closed form (within the
// tolerance of the rows), its slope the closed form's ds/dPm times Pm to the
// size of Newton's last step.
TEST(StableBranch, AFarmSolvedAtAFixedLambdaIsTheClosedFormsOperatingPoint) {
  const TwoBuses t;
  const ClosedForm exact{t.farm};
  const Admittance Y = build_admittance(t.net);
  const double Pm = mechanical_power(17, t.farm);
  FlowEquations eq(t.net, Y, {{t.farm, 0, Pm}});
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "in the local trace's system" : "by exact Newton");
    TraceToEnd trace(eq, kDense);
    if (traced) {
      ASSERT_EQ(trace.follow(eq.start_state(), {}).end, BranchEnd::kNose);
    }
    for (double lambda : {0.5, 1.0, 1.5}) {
      SCOPED_TRACE(lambda);
      FlowState x = eq.start_state();
      std::vector<double> slope;
      ASSERT_TRUE(trace.solve_at(lambda, x, slope));
      double s = 0.0, V = 0.0;
      ASSERT_TRUE(exact.slip_at(lambda * Pm, s));
      ASSERT_TRUE(exact.voltage_at(lambda * Pm, V));
      EXPECT_NEAR(x.slip[0], s, 1e-10);
      EXPECT_NEAR(x.V[0], V, 1e-10);
      const double d = 1e-5 * Pm;
      double s_below = 0.0, s_above = 0.0;
      ASSERT_TRUE(exact.slip_at(lambda * Pm - d, s_below));
      ASSERT_TRUE(exact.slip_at(lambda * Pm + d, s_above));
      const double ds_dlambda = (s_above - s_below) / (2 * d) * Pm;
      ASSERT_EQ(slope.size(), static_cast<std::size_t>(eq.order()));
      EXPECT_NEAR(slope[eq.unknowns().slip(0)], ds_dlambda, 1e-4 * std::fabs(ds_dlambda));
    }
  }
}

}  // namespace
}  // namespace windflow
