/*
 * Turns the state of the network without the farm into bounds for each bus and rated branch, then
 * measures other states against them. The constructor builds both watched lists once; an element
 * already past its limit there takes its base value as the bound on the broken side, or is dropped
 * where violations are ignored. worst() scans a list at a given state, excess() keeps just the
 * number from it, and bus_beyond() tests one voltage against the same bounds. The network is kept
 * by reference, so it must outlive the object.
 */
#include "study/network_limits.h"

#include <algorithm>
#include <cmath>

#include "model/units.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "study/contingency.h"

namespace windflow {
namespace {

// An element beyond its limit without the farm is held to its base value,
// this share of it aside: what rounding moves it by is no worsening.
constexpr double kNoWorseShare = 1e-6;

// How far beyond its limit, as a share of it, for the base case's ranking.
double share_beyond(const LimitValue& v) { return std::fabs(v.value - v.limit) / std::fabs(v.limit); }

}  // namespace

double branch_loading(const Branch& branch, const FlowState& x) {
  const BranchFlow f = branch_flow(branch, x.V, x.theta);
  return std::max(std::hypot(f.Pij, f.Qij), std::hypot(f.Pji, f.Qji));
}

std::string element_name(const Network& net, LimitKind kind, int index) {
  if (kind != LimitKind::kThermal)
    return (kind == LimitKind::kVoltage ? "bus " : "gen ") + std::to_string(net.buses[index].number);
  const Branch& br = net.branches[index];
  std::string name =
      "branch " + std::to_string(net.buses[br.from].number) + "-" + std::to_string(net.buses[br.to].number);
  const std::vector<int> circuits = branch_circuits(net);
  bool parallel = false;
  // minmax orders the two bus indices, so a branch entered from the other end still counts as
  // parallel.
  for (std::size_t k = 0; k < net.branches.size() && !parallel; ++k)
    parallel = static_cast<int>(k) != index && std::minmax(net.branches[k].from, net.branches[k].to) ==
                                                  std::minmax(br.from, br.to);
  return parallel ? name + " (" + std::to_string(circuits[index]) + ")" : name;
}

double value_in_file_units(LimitKind kind, double value) {
  return kind == LimitKind::kVoltage ? value : value * kBaseMVA;
}

std::string with_unit(LimitKind kind, double value) {
  if (kind == LimitKind::kVoltage) return significant(value, 7) + " p.u.";
  return significant(value_in_file_units(kind, value), 4) + (kind == LimitKind::kThermal ? " MVA" : " Mvar");
}

NetworkLimits::NetworkLimits(const Network& net, const FlowState& base, const VoltageBand& band,
                             BaseViolations rule)
    : net_(net) {
  const bool held = rule == BaseViolations::kNoWorse;
  for (int i = 0; i < net.bus_count(); ++i) {
    const double V = base.V[i];
    Watched bus{i, band.v_min, band.v_max};
    if (V < band.v_min || V > band.v_max) {
      ++buses_outside_band_;
      const bool low = V < band.v_min;
      base_violations_.push_back({LimitKind::kVoltage, i, V, low ? band.v_min : band.v_max, 0.0});
      // Listed as a violation but not watched, which leaves a gap in the indices of buses_.
      if (!held) continue;
      (low ? bus.low : bus.high) = V * (low ? 1 - kNoWorseShare : 1 + kNoWorseShare);
      // Just the broken side moves: with a band of 0.95 to 1.05 and a base of 0.94, low becomes
      // 0.93999906 and high stays 1.05.
      bus.base_side = low ? -1 : 1;
      bus.base = V;
    }
    buses_.push_back(bus);
  }
  for (std::size_t k = 0; k < net.branches.size(); ++k) {
    const double rating = net.branches[k].rating;
    // The negated test also skips a NaN rating, so worst() divides by a positive bound.
    if (!(rating > 0.0)) continue;
    has_ratings_ = true;
    const double S = branch_loading(net.branches[k], base);
    Watched branch{static_cast<int>(k), 0.0, rating};
    if (S > rating) {
      base_violations_.push_back({LimitKind::kThermal, static_cast<int>(k), S, rating, 0.0});
      if (!held) continue;
      branch.high = S * (1 + kNoWorseShare);
      branch.base_side = 1;
      branch.base = S;
    }
    branches_.push_back(branch);
  }
  // Shares make voltages and loadings comparable: 0.94 against 0.95 gives about 0.011, a loading
  // of 1.2 on a rating of 1.0 gives 0.2 and ranks first.
  for (LimitValue& v : base_violations_) v.excess = share_beyond(v);
  std::stable_sort(base_violations_.begin(), base_violations_.end(),
                   [](const LimitValue& a, const LimitValue& b) { return a.excess > b.excess; });
}

LimitValue NetworkLimits::worst(LimitKind kind, const FlowState& x) const {
  // Starting from minus infinity lets an element well within its limits be the worst; index stays
  // -1 where nothing is watched.
  LimitValue worst{kind, -1, 0.0, 0.0, -HUGE_VAL, false};
  const Watched* at = nullptr;
  int side = 0;
  if (kind == LimitKind::kVoltage) {
    for (const Watched& bus : buses_) {
      const double V = x.V[bus.index];
      // Negative inside the band: 0.94 against 0.95 to 1.05 gives max(0.01, -0.11) = 0.01, on the
      // low side.
      const double excess = std::max(bus.low - V, V - bus.high);
      if (!(excess > worst.excess)) continue;
      at = &bus;
      side = bus.low - V > V - bus.high ? -1 : 1;
      worst = {kind, bus.index, V, side < 0 ? bus.low : bus.high, excess, false};
    }
  } else {
    for (const Watched& branch : branches_) {
      const double S = branch_loading(net_.branches[branch.index], x);
      const double excess = S / branch.high - 1.0;
      if (!(excess > worst.excess)) continue;
      at = &branch;
      side = 1;
      worst = {kind, branch.index, S, branch.high, excess, false};
    }
  }
  // Held to its base value on the side it broke without the farm.
  if (at && at->base_side == side) {
    // The limit shown is the plain base value, while excess was measured from the bound widened
    // for rounding.
    worst.limit = at->base;
    worst.held_to_base = true;
  }
  return worst;
}

double NetworkLimits::excess(LimitKind kind, const FlowState& x) const { return worst(kind, x).excess; }

bool NetworkLimits::bus_beyond(int i, double V) const {
  // The buses are watched in their order, some left out where violations are ignored.
  const auto bus = std::lower_bound(buses_.begin(), buses_.end(), i,
                                    [](const Watched& w, int index) { return w.index < index; });
  // For a bus left out, the search lands on the next watched one or the end, hence the index
  // check.
  return bus != buses_.end() && bus->index == i && (V < bus->low || V > bus->high);
}

}  // namespace windflow
