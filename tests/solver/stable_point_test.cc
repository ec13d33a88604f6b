// The stable operating point of every fixture against the reference
// computation (tests/reference/README.md, "The fixtures and their figures"):
// every bus's voltage and angle, each farm's P, Q and slip, the point the
// stable branch reaches at the farms' full power.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/units.h"
#include "network/admittance.h"
#include "solver/continuation.h"
#include "support/fixtures.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

using testing::ReferenceBus;
using testing::ReferenceFarm;
using testing::ReferencePoint;

// The reference's figures have 12 significant digits; the engine solves
// every row to 1e-10.  Angles are compared in radians, as the state holds
// them: on the long radial feeder the 11th digit of an angle in degrees moves
// with the last digits of the rows.
constexpr double kAgreement = 1e-9;

const LinearSolverFactory kDense = [](int order) { return make_dense_solver(order); };

// Each from its table in the README.
const std::vector<ReferencePoint>& reference_points() {
  static const std::vector<ReferencePoint> points = {
      // `tie_fold`, 400 machines, 17 m/s.
      {"tie_fold",
       17,
       {{0.997364897313, 50.2993898407},
        {0.98706966604, 49.1348181745},
        {0.994143196479, 47.3266988077},
        {0.987612813963, 46.5589442543},
        {0.98596093482, 47.9753896224},
        {1, 54.644253022},
        {1.015, 46.3815107209},
        {1.04, 0}},
       {{2.54, -1.31202106227, -0.00907253537871}}},
      // `tie_fold_pq`, 400 machines, 17 m/s.
      {"tie_fold_pq",
       17,
       {{0.955035206206, 51.9480393765},
        {0.944607231154, 50.6591148173},
        {0.979762640233, 51.4592165545},
        {0.973085533983, 50.669607664},
        {0.979050656833, 52.565278492},
        {1, 59.1038594261},
        {1.015, 51.7839764752},
        {1.04, 0}},
       {{2.54, -1.31639721904, -0.0100112191311}}},
      // `far_side`, the stable point (500 machines, 17 m/s).
      {"far_side",
       17,
       {{0.992859473424, 65.2339177828},
        {0.980829282813, 63.7149811784},
        {0.992393861728, 61.2029623557},
        {0.985845833036, 60.4326005609},
        {0.985184522049, 61.7222298483},
        {1, 68.3765510838},
        {1.015, 59.8938676221},
        {1.04, 0}},
       {{3.175, -1.63985489883, -0.00916524656767}}},
      // `radial_feeder` at 7 m/s (at 17 m/s it has no operating point).
      {"radial_feeder",
       7,
       {{0.827249435486, 28.043508554},
        {0.824172276362, 24.7824841799},
        {0.826395504632, 21.5863348508},
        {0.833782603583, 18.4945173951},
        {0.846141309805, 15.5407913999},
        {0.863236347587, 12.7515471076},
        {0.884803525676, 10.1450975418},
        {0.910563388736, 7.73186210012},
        {0.940233088566, 5.51522042776},
        {0.973535749744, 3.49275901388},
        {1.01020715888, 1.65765417256},
        {1.05, 0}},
       {{0.03492, -0.0384498207092, -0.00229482674453}}},
      // `two_farms`, 17 m/s: farm 1 at bus 1, farm 2 at bus 2.
      {"two_farms",
       17,
       {{1.0097401599, 2.60454898376},
        {1.02254034052, 1.93703771706},
        {1.01553878976, 0.782655786131},
        {1.00516318085, 0.78449292526},
        {1.02, 1.65714237868},
        {1.04, 0}},
       {{0.635, -0.32826893719, -0.00882579388417}, {0.381, -0.212645430356, -0.00690320688888}}},
      // `beyond_limit` at 11 m/s (at 17 m/s it has no operating point).
      {"beyond_limit",
       11,
       {{0.894393213498, 16.3701089134},
        {0.958531005765, 6.17598534488},
        {0.994498497594, 3.79006787253},
        {1.02, 6.79789017215},
        {1.03, 0}},
       {{1.8, -0.940872358098, -0.00788943812764}}},
  };
  return points;
}

// The stable branch of the farms in the given order, to their full power.
FlowState stable_point(const testing::Fixture& f, const Admittance& Y, const std::vector<PlacedFarm>& farms) {
  FlowEquations eq(f.net, Y, farms);
  const StableBranch branch = follow_stable_branch(eq, kDense, {}, eq.start_state());
  EXPECT_TRUE(branch.reached(1));
  return branch.reached(1) ? branch.stops[0].x : FlowState{};
}

void expect_reference(const ReferencePoint& ref, const std::vector<PlacedFarm>& farms, const FlowState& x,
                      const std::vector<int>& reference_farm_of) {
  ASSERT_EQ(x.V.size(), ref.buses.size());
  for (std::size_t i = 0; i < ref.buses.size(); ++i) {
    EXPECT_NEAR(x.V[i], ref.buses[i].V, kAgreement) << "bus " << i + 1;
    EXPECT_NEAR(x.theta[i], ref.buses[i].theta_deg * kPi / 180, kAgreement) << "bus " << i + 1;
  }
  ASSERT_EQ(x.slip.size(), farms.size());
  for (std::size_t k = 0; k < farms.size(); ++k) {
    const ReferenceFarm& expected = ref.farms[reference_farm_of[k]];
    const GeneratorPower gen = generator_power(x.V[farms[k].bus], x.slip[k], farms[k].farm);
    EXPECT_NEAR(gen.Pe, expected.P, kAgreement) << "farm " << k;
    EXPECT_NEAR(gen.Qe, expected.Q, kAgreement) << "farm " << k;
    EXPECT_NEAR(x.slip[k], expected.slip, kAgreement) << "farm " << k;
  }
}

TEST(StablePoint, EachFixtureAsTheReferenceHasIt) {
  for (const ReferencePoint& ref : reference_points()) {
    SCOPED_TRACE(ref.name);
    const testing::Fixture f = testing::load_fixture(ref.name);
    ASSERT_EQ(f.farms.size(), ref.farms.size());
    const Admittance Y = build_admittance(f.net);
    const std::vector<PlacedFarm> farms = testing::placed_at(f, ref.speed);
    std::vector<int> in_order(farms.size());
    for (std::size_t k = 0; k < farms.size(); ++k) in_order[k] = static_cast<int>(k);
    expect_reference(ref, farms, stable_point(f, Y, farms), in_order);
  }
}

// Two farms given the other way round: the same state, each slip with its farm.
TEST(StablePoint, TwoFarmsInTheOtherOrderGiveTheSameState) {
  const ReferencePoint& ref = *std::find_if(reference_points().begin(), reference_points().end(),
                                            [](const ReferencePoint& p) { return std::string(p.name) == "two_farms"; });
  const testing::Fixture f = testing::load_fixture("two_farms");
  const Admittance Y = build_admittance(f.net);
  std::vector<PlacedFarm> farms = testing::placed_at(f, ref.speed);
  ASSERT_EQ(farms.size(), 2u);
  std::swap(farms[0], farms[1]);
  expect_reference(ref, farms, stable_point(f, Y, farms), {1, 0});
}

}  // namespace
}  // namespace windflow
