/*
 * Turns a solved voltage, angle and slip state into the figures of a summary: voltage extremes,
 * farm powers, losses and, on request, load and generation by bus. The public overloads differ in
 * where the bus injections come from, and both end in summary_of, where a null kernel means no
 * figures by bus. Generation the flow leaves open is recovered from the injections by
 * complete_bus_powers, which also serves an operating point directly.
 */
#include "solver/solved_state.h"

#include "network/branch_model.h"

namespace windflow {
namespace {

// Where windflow's own format puts a farm, the bus injects the machines'
// powers alone: its load and generation are shown but take no part.
bool takes_part(const Network& net, const std::vector<PlacedFarm>& farms, int k) {
  if (!net.farm_replaces_bus_injection) return true;
  for (const PlacedFarm& f : farms)
    if (f.bus == k) return false;
  return true;
}

}  // namespace

// Pg and Qg are written by index, so they must already hold an entry for each bus.
void complete_bus_powers(const Network& net, const Injections& injections, std::vector<double>& Pg,
                         std::vector<double>& Qg) {
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& bus = net.buses[k];
    // Generation is the net injection plus the load served on the spot: an injection of 0.3 with
    // Ql 0.2 gives Qg 0.5. Pg of a PV bus is left as it came.
    if (bus.type == BusType::kPV) Qg[k] = injections.Q(k) + bus.Ql;
    if (bus.type != BusType::kSlack) continue;
    Pg[k] = injections.P(k) + bus.Pl;
    Qg[k] = injections.Q(k) + bus.Ql;
  }
}

void complete_bus_powers(const Network& net, const Admittance& Y, OperatingPoint& point) {
  Injections injections(Y);
  injections.update(point.V, point.theta);
  complete_bus_powers(net, injections, point.Pg, point.Qg);
}

std::vector<GeneratorPower> farm_powers(const std::vector<PlacedFarm>& farms, const FlowState& x) {
  std::vector<GeneratorPower> powers;
  // Slips are matched to farms by position, and the result keeps that order, which summary_of
  // relies on.
  for (std::size_t f = 0; f < farms.size(); ++f)
    powers.push_back(generator_power(x.V[farms[f].bus], x.slip[f], farms[f].farm));
  return powers;
}

namespace {

// The powers by bus from the kernel at x, where given.
SolvedState summary_of(const Network& net, const Injections* at_x, const std::vector<PlacedFarm>& farms,
                       const FlowState& x) {
  SolvedState s;
  const int n = net.bus_count();
  for (int k = 0; k < n; ++k) {
    if (net.buses[k].type == BusType::kSlack) s.slack = k;
    // The strict comparisons keep the bus already held when voltages tie.
    if (x.V[k] < x.V[s.V_min_bus]) s.V_min_bus = k;
    if (x.V[k] > x.V[s.V_max_bus]) s.V_max_bus = k;
  }
  s.farms = farm_powers(farms, x);
  for (const GeneratorPower& gen : s.farms) {
    s.P_farms += gen.Pe;
    s.Q_farms += gen.Qe;
  }
  if (at_x) {
    for (int k = 0; k < n; ++k) {
      const Bus& bus = net.buses[k];
      const bool given = takes_part(net, farms, k);
      s.P_load.push_back(given ? bus.Pl : 0.0);
      s.Q_load.push_back(given ? bus.Ql : 0.0);
      s.P_gen.push_back(given ? bus.Pg : 0.0);
      s.Q_gen.push_back(given ? bus.Qg : 0.0);
    }
    complete_bus_powers(net, *at_x, s.P_gen, s.Q_gen);
    // Added, not assigned, so that farms sharing a bus accumulate.
    for (std::size_t f = 0; f < farms.size(); ++f) {
      s.P_gen[farms[f].bus] += s.farms[f].Pe;
      s.Q_gen[farms[f].bus] += s.farms[f].Qe;
    }
  }
  const Losses losses = network_losses(net, x.V, x.theta);
  s.P_loss = losses.Ploss;
  s.Q_loss = losses.Qloss;
  return s;
}

}  // namespace

SolvedState solved_state(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& farms,
                         const FlowState& x, ByBus by_bus) {
  if (by_bus == ByBus::kLeftOut) return summary_of(net, nullptr, farms, x);
  Injections injections(Y);
  injections.update(x.V, x.theta);
  return summary_of(net, &injections, farms, x);
}

// The caller must have updated at_x at this same x; nothing here checks it.
SolvedState solved_state(const Network& net, const Injections& at_x, const std::vector<PlacedFarm>& farms,
                         const FlowState& x, ByBus by_bus) {
  return summary_of(net, by_bus == ByBus::kComputed ? &at_x : nullptr, farms, x);
}

}  // namespace windflow
