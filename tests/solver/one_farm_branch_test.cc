// One farm's branch in local parameters: its nose on two buses against the
// closed form; where it ends on the fixtures and an example, in the farm's
// power and in its size, against the reference computation
// (tests/reference/README.md); the points it keeps on the branch with their
// slopes against central differences.
#include "solver/one_farm_branch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "network/admittance.h"
#include "solver/exact_newton.h"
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

testing::Fixture fixture_or_example(const std::string& name) {
  if (name == "ieee14") {
    const testing::Example e = testing::load_example(name);
    return {{e.farm}, e.net, e.as_written};
  }
  return testing::load_fixture(name);
}

TEST(OneFarmBranch, TheNoseOfTwoBusesIsTheClosedForms) {
  const TwoBuses t;
  const ClosedForm exact{t.farm};
  const Admittance Y = build_admittance(t.net);
  const double Pm = mechanical_power(17, t.farm);
  FlowEquations eq(t.net, Y, {{t.farm, 0, Pm}});
  const StableBranch branch = follow_in_local_parameters(eq, kDense, eq.start_state());
  ASSERT_EQ(branch.end, BranchEnd::kNose);
  EXPECT_NEAR(branch.lambda_max * Pm, exact.P_max(), 1e-10);
  EXPECT_NEAR(generator_power(branch.at_end.V[0], branch.at_end.slip[0], t.farm).Pe, exact.P_max(), 1e-10);
  EXPECT_NEAR(branch.at_end.slip[0], exact.critical_slip(), 1e-9);
  EXPECT_NEAR(branch.at_end.V[0], std::abs(exact.Vw(exact.critical_slip())), 1e-9);
}

// The figures of the reference's tables (ieee14: its cross-check, lambda_max
// there P_max over the farm's 0.1905 p.u. at 17 m/s), and N_max, the largest
// farm whose branch reaches the farm's power.
struct ReferenceEnd {
  const char* name;
  BranchEnd end;
  double lambda_max;
  double P, slip, V;
  int N_max;
};

const std::vector<ReferenceEnd> kEnds = {
    // A fold that is also the top of lambda: both turn within one step at
    // one point, and the fold ends the branch.
    {"tie_fold", BranchEnd::kNetworkFold, 1.54826670911, 3.93259744113, -0.0166453542894, 0.97314364288, 614},
    {"far_side", BranchEnd::kNetworkFold, 1.23072214804, 3.90754282004, -0.0119126394129, 0.984344444315, 614},
    // The nose just before the fold.
    {"tie_fold_pq", BranchEnd::kNose, 1.33627602824, 3.39414111172, -0.0192394807543, 0.863440861645, 534},
    {"radial_feeder", BranchEnd::kNose, 0.414104535291, 0.078886913973, -0.00626485560324, 0.761336154094, 13},
    {"beyond_limit", BranchEnd::kNose, 0.891832286901, 2.26525400873, -0.0155034295962, 0.757056697419, 336},
    {"ieee14", BranchEnd::kNose, 0.454184482247 / 0.1905, 0.454184482247, -0.0354361845355, 1.0372979066, 530},
};

TEST(OneFarmBranch, EndsWhereTheReferenceEndsIt) {
  for (const ReferenceEnd& ref : kEnds) {
    SCOPED_TRACE(ref.name);
    const testing::Fixture f = fixture_or_example(ref.name);
    const Admittance Y = build_admittance(f.net);
    const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
    ASSERT_EQ(farms.size(), 1u);
    FlowEquations eq(f.net, Y, farms);
    const StableBranch branch = follow_in_local_parameters(eq, kDense, eq.start_state());
    ASSERT_EQ(branch.end, ref.end);
    EXPECT_NEAR(branch.lambda_max, ref.lambda_max, 1e-9 * ref.lambda_max);
    const int w = farms[0].bus;
    EXPECT_NEAR(generator_power(branch.at_end.V[w], branch.at_end.slip[0], farms[0].farm).Pe, ref.P, 1e-9 * ref.P);
    EXPECT_NEAR(branch.at_end.slip[0], ref.slip, 1e-8);
    EXPECT_NEAR(branch.at_end.V[w], ref.V, 1e-8);
  }
}

TEST(OneFarmBranch, TheFarmsSizeEndsAtTheReferencesLargestFarm) {
  for (const ReferenceEnd& ref : kEnds) {
    SCOPED_TRACE(ref.name);
    const testing::Fixture f = fixture_or_example(ref.name);
    const Admittance Y = build_admittance(f.net);
    FlowEquations eq(f.net, Y, testing::placed_at(f, 17), Scaling::kFarmSize);
    OneFarmOptions options;
    options.lambda_cell = 1.0;
    const StableBranch branch = follow_in_local_parameters(eq, kDense, eq.start_state(), options);
    ASSERT_TRUE(branch.end == BranchEnd::kNose || branch.end == BranchEnd::kNetworkFold);
    EXPECT_EQ(static_cast<int>(std::floor(branch.lambda_max)), ref.N_max);
  }
}

// The farm's size traced through the file's N (held there, a stop) and the
// farm's power traced on from that point at lambda = 1 end where the trace
// of the power from 0 ends, by the reference; where the file's farm lies
// beyond the largest, the size trace never gets there.  A start beyond the
// nose (lambda = 1 on the unstable side) is no start.
TEST(OneFarmBranch, ThePowersTraceFromTheSizesPointAtTheFilesFarmEndsAsFromZero) {
  int started = 0, refused = 0;
  for (const ReferenceEnd& ref : kEnds) {
    SCOPED_TRACE(ref.name);
    const testing::Fixture f = fixture_or_example(ref.name);
    const Admittance Y = build_admittance(f.net);
    const std::vector<PlacedFarm> farms = testing::placed_at(f, 17);
    FlowEquations size(f.net, Y, farms, Scaling::kFarmSize);
    OneFarmOptions through;
    through.lambda_cell = 1.0;
    through.stop = farms[0].farm.N;
    const StableBranch sized = follow_in_local_parameters(size, kDense, size.start_state(), through);
    if (ref.lambda_max < 1.0) {
      EXPECT_TRUE(sized.stops.empty());
    }
    // (Where another unknown than lambda leads at the file's N, the size
    // trace passes it without holding lambda there.)
    if (sized.stops.empty()) continue;
    ++started;
    ASSERT_EQ(sized.stops[0].lambda, farms[0].farm.N);
    FlowEquations power(f.net, Y, farms);
    OneFarmOptions on;
    on.from_lambda = 1.0;
    const StableBranch branch = follow_in_local_parameters(power, kDense, sized.stops[0].x, on);
    ASSERT_EQ(branch.end, ref.end);
    EXPECT_NEAR(branch.lambda_max, ref.lambda_max, 1e-9 * ref.lambda_max);
    EXPECT_NEAR(branch.at_end.slip[0], ref.slip, 1e-8);
    EXPECT_NEAR(branch.at_end.V[farms[0].bus], ref.V, 1e-8);
    // Beyond the nose at lambda = 1: Newton there from past the end's slip,
    // where it lands on the far side.
    if (ref.end != BranchEnd::kNose) continue;
    ExactNewton newton(power, kDense);
    FlowState beyond = branch.at_end;
    beyond.slip[0] = 2 * branch.at_end.slip[0];
    if (!newton.solve(beyond, 1.0).converged || !(beyond.slip[0] < branch.at_end.slip[0])) continue;
    EXPECT_EQ(follow_in_local_parameters(power, kDense, beyond, on).end, BranchEnd::kNoBaseSolution);
    ++refused;
  }
  EXPECT_GE(started, 3);
  EXPECT_GE(refused, 1);
}

// Every kept point solves the rows and lies further up the branch than the
// one before; its slope dx/dlambda is the derivative of the solutions beside
// it (Newton at lambda -+ d, a central difference good to about d^2, d a
// small part of the way to the end), to the part in a thousand that the
// corrector's last factorisation gives it.
TEST(OneFarmBranch, ThePathsPointsAndSlopesAreTheBranchs) {
  const testing::Fixture f = fixture_or_example("ieee14");
  const Admittance Y = build_admittance(f.net);
  FlowEquations eq(f.net, Y, testing::placed_at(f, 17), Scaling::kFarmSize);
  OneFarmOptions options;
  options.lambda_cell = 1.0;
  options.keep_path = true;
  const StableBranch branch = follow_in_local_parameters(eq, kDense, eq.start_state(), options);
  ExactNewton newton(eq, kDense);
  ASSERT_GE(branch.path.size(), 4u);
  std::vector<double> F(eq.order());
  const Unknowns& at = eq.unknowns();
  for (std::size_t k = 0; k + 1 < branch.path.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k));
    const BranchPoint& p = branch.path[k];
    FlowState x = p.x;
    EXPECT_LE(std::fabs(eq.residual(x, p.lambda, F)), 1e-10);
    if (k > 0) {
      EXPECT_GT(p.lambda, branch.path[k - 1].lambda);
    }
    ASSERT_EQ(p.dx_dlambda.size(), static_cast<std::size_t>(eq.order()));
    const double d = 1e-3 * std::min(std::max(1.0, p.lambda), branch.lambda_max - p.lambda);
    FlowState below = p.x, above = p.x;
    ASSERT_TRUE(newton.solve(below, p.lambda - d).converged);
    ASSERT_TRUE(newton.solve(above, p.lambda + d).converged);
    const int s = at.slip(0);
    const double slip_slope = (above.slip[0] - below.slip[0]) / (2 * d);
    EXPECT_NEAR(p.dx_dlambda[s], slip_slope, 1e-3 * std::fabs(slip_slope) + 1e-12);
    for (int i = 0; i < eq.network().bus_count(); ++i) {
      if (at.voltage(i) < 0) continue;
      const double V_slope = (above.V[i] - below.V[i]) / (2 * d);
      EXPECT_NEAR(p.dx_dlambda[at.voltage(i)], V_slope, 1e-3 * std::fabs(V_slope) + 1e-9) << "bus " << i + 1;
    }
  }
}

}  // namespace
}  // namespace windflow

namespace windflow {
namespace {

// A trace told to end past a size is the whole trace cut there: the same
// points bit for bit, up to and with the first beyond it, which it ends at.
TEST(OneFarmBranch, ATraceEndedPastASizeIsTheWholeTraceCutThere) {
  const testing::Fixture f = fixture_or_example("ieee14");
  const Admittance Y = build_admittance(f.net);
  FlowEquations eq(f.net, Y, testing::placed_at(f, 17), Scaling::kFarmSize);
  OneFarmOptions options;
  options.lambda_cell = 1.0;
  options.keep_path = true;
  const StableBranch whole = follow_in_local_parameters(eq, kDense, eq.start_state(), options);
  ASSERT_GE(whole.path.size(), 5u);
  for (std::size_t cut : {std::size_t{1}, whole.path.size() / 2}) {
    SCOPED_TRACE("cut after point " + std::to_string(cut));
    options.until = (whole.path[cut - 1].lambda + whole.path[cut].lambda) / 2;
    const StableBranch part = follow_in_local_parameters(eq, kDense, eq.start_state(), options);
    EXPECT_EQ(part.end, BranchEnd::kNone);
    ASSERT_EQ(part.path.size(), cut + 1);
    for (std::size_t k = 0; k <= cut; ++k) {
      EXPECT_EQ(part.path[k].lambda, whole.path[k].lambda);
      EXPECT_EQ(part.path[k].x.V, whole.path[k].x.V);
      EXPECT_EQ(part.path[k].dx_dlambda, whole.path[k].dx_dlambda);
    }
    EXPECT_EQ(part.lambda_max, whole.path[cut].lambda);
  }
  // Beyond the end it is the whole trace.
  options.until = whole.lambda_max + 1;
  EXPECT_EQ(follow_in_local_parameters(eq, kDense, eq.start_state(), options).end, whole.end);
}

}  // namespace
}  // namespace windflow
