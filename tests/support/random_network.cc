#include "support/random_network.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <utility>

#include "model/units.h"
#include "support/test_support.h"
#include "windfarm/power_table.h"

namespace windflow::testing {
namespace {

using Complex = std::complex<double>;

// Light loading: small loads, most of them met by the PV buses spread
// among them, so that what flows to and from the slack bus stays a few
// per unit whatever the size, and no angle across a branch comes near its
// limit.
constexpr double kLargestLoad = 0.1;      // p.u. at a PQ bus
constexpr double kLocalGeneration = 0.9;  // of the whole load, from the PV buses
constexpr double kPVShare = 1.0 / 6;
constexpr double kExtraBranchShare = 0.5;  // meshes: branches beyond the tree, per bus
constexpr double kTransformerShare = 0.15;
constexpr double kShifterShare = 0.2;  // of the transformers
constexpr double kShuntShare = 0.1;
constexpr double kLargestShiftDeg = 3.0;

// The farm of the examples, with its number of machines drawn, read as a
// farm file is (its impedances in ohms made per unit of the whole farm).
WindFarm random_farm(int bus, std::mt19937& random) {
  const int N = std::uniform_int_distribution<int>(20, 60)(random);
  return farm_from("N " + std::to_string(N) + "\nbus " + std::to_string(bus) +
                   "\nspare 0\nshunt_scale 1.0\nVN 0.69\nR1 0.0053\nX1 0.0796\nR2 0.0064\nX2 0.0892\nXm 2.69\n");
}

Branch random_branch(int from, int to, std::mt19937& random) {
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  Branch br;
  br.from = from;
  br.to = to;
  const double R = uniform(0.002, 0.02);
  const double X = R * uniform(3.0, 10.0);
  const double z = R * R + X * X;
  br.g = R / z;
  br.b = -X / z;
  if (uniform(0.0, 1.0) < kTransformerShare) {
    br.kind = BranchKind::kTransformer;
    br.K = uniform(0.95, 1.05);
    br.ratio_at_from = uniform(0.0, 1.0) < 0.5;
    if (uniform(0.0, 1.0) < kShifterShare) br.shift = uniform(-kLargestShiftDeg, kLargestShiftDeg) * kPi / 180;
  } else {
    br.half_charging = uniform(0.0, 0.05) / 2;
  }
  return br;
}

}  // namespace

RandomNetwork random_network(int buses, int farm_count, std::mt19937& random) {
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  RandomNetwork r;
  Network& net = r.net;
  for (int k = 0; k < buses; ++k) {
    Bus bus;
    bus.number = k + 1;
    net.buses.push_back(bus);
  }
  // The slack bus and the PV buses anywhere; the farms at PQ buses of their own.
  std::vector<int> order(buses);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  net.buses[order[0]].type = BusType::kSlack;
  net.buses[order[0]].V = uniform(1.0, 1.05);
  net.buses[order[0]].theta = uniform(-0.5, 0.5);
  const int pv_count = std::max(1, static_cast<int>(buses * kPVShare));
  for (int i = 1; i <= pv_count && i < buses - farm_count; ++i) {
    Bus& bus = net.buses[order[i]];
    bus.type = BusType::kPV;
    bus.V = uniform(0.98, 1.05);
    bus.Pg = uniform(0.5, 1.5);  // a share, made power below
  }
  double load = 0.0, shares = 0.0;
  for (Bus& bus : net.buses) {
    if (bus.type == BusType::kPQ) {
      bus.Pl = uniform(0.0, kLargestLoad);
      bus.Ql = uniform(-0.2, 0.5) * bus.Pl;
      load += bus.Pl;
    }
    if (bus.type == BusType::kPV) shares += bus.Pg;
  }
  for (Bus& bus : net.buses)
    if (bus.type == BusType::kPV) bus.Pg *= kLocalGeneration * load / shares;
  for (int f = 0; f < farm_count; ++f) {
    const int k = order[buses - 1 - f];
    r.farms.push_back({random_farm(k + 1, random), k, 0.0});
    r.farms.back().Pm = mechanical_power(strongest_wind().speed, r.farms.back().farm);
  }

  // A random tree: each bus in a shuffled order joined to one before it.
  std::shuffle(order.begin(), order.end(), random);
  std::set<std::pair<int, int>> joined;
  auto join = [&](int i, int j) {
    if (i == j || !joined.insert({std::min(i, j), std::max(i, j)}).second) return;
    net.branches.push_back(random_branch(i, j, random));
  };
  for (int i = 1; i < buses; ++i) join(order[i], order[std::uniform_int_distribution<int>(0, i - 1)(random)]);
  // Meshes: branches between buses near each other in the tree's order, as
  // a grid's meshes join neighbouring substations.
  const int extra = static_cast<int>(buses * kExtraBranchShare);
  for (int e = 0; e < extra; ++e) {
    const int i = std::uniform_int_distribution<int>(0, buses - 1)(random);
    const int j = std::clamp(i + std::uniform_int_distribution<int>(-8, 8)(random), 0, buses - 1);
    join(order[i], order[j]);
  }
  for (int k = 0; k < buses; ++k)
    if (uniform(0.0, 1.0) < kShuntShare) net.shunts.push_back({k, uniform(0.0, 0.01), uniform(0.0, 0.2)});
  return r;
}

std::vector<Complex> phasor_injections(const Network& net, const std::vector<double>& V,
                                       const std::vector<double>& theta) {
  const int n = net.bus_count();
  std::vector<Complex> U(n), I(n);
  for (int k = 0; k < n; ++k) U[k] = std::polar(V[k], theta[k]);
  for (const Branch& br : net.branches) {
    const int r = br.ratio_at_from ? br.from : br.to;  // the ratio end
    const int o = br.ratio_at_from ? br.to : br.from;
    const Complex y(br.g, br.b);
    const Complex shunt(0.0, br.half_charging);
    const Complex t = std::polar(br.K, br.shift);
    I[r] += (y + shunt) / std::norm(t) * U[r] - y / std::conj(t) * U[o];
    I[o] += (y + shunt) * U[o] - y / t * U[r];
  }
  for (const Shunt& s : net.shunts) I[s.bus] += Complex(s.G, s.B) * U[s.bus];
  std::vector<Complex> S(n);
  for (int k = 0; k < n; ++k) S[k] = U[k] * std::conj(I[k]);
  return S;
}

}  // namespace windflow::testing
