// What a solved operating point gives besides its state, computed here alone
// for every program: the load and the generation at each bus, each farm's
// powers, the network's losses and its voltage range.
#pragma once

#include <cmath>
#include <vector>

#include "model/network.h"
#include "model/operating_point.h"
#include "network/admittance.h"
#include "solver/flow_equations.h"
#include "solver/injections.h"
#include "windfarm/generator.h"

namespace windflow {

struct SolvedState {
  // Per bus, per unit: the load and the generation that take part in the
  // flow.  The generation at the slack bus (both powers) and at a PV bus (the
  // reactive power) is what the solution fixes, the given one elsewhere, and
  // a farm's powers are added at its bus.  Where windflow's own format puts
  // a farm, the given load and generation at its bus take no part (0 here).
  std::vector<double> P_load;
  std::vector<double> Q_load;
  std::vector<double> P_gen;
  std::vector<double> Q_gen;
  std::vector<GeneratorPower> farms;  // each farm's powers into its bus
  double P_farms = 0.0;               // every farm's together
  double Q_farms = 0.0;
  int slack = 0;                      // the slack bus (the last, where a network had several)
  double P_loss = 0.0;                // the branches' and the shunts'
  double Q_loss = 0.0;
  int V_min_bus = 0;  // the first bus of the lowest voltage
  int V_max_bus = 0;  // and of the highest

  double P_slack() const { return P_gen.empty() ? std::nan("") : P_gen[slack]; }
  double Q_slack() const { return Q_gen.empty() ? std::nan("") : Q_gen[slack]; }
};

// The generation by bus takes every bus's injection at the state, which a
// series of many steps does without (it is a tenth of such a step's work).
enum class ByBus { kComputed, kLeftOut };  // kLeftOut: the vectors by bus empty, the slack's powers unknown

SolvedState solved_state(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& farms,
                         const FlowState& x, ByBus by_bus = ByBus::kComputed);
// The same from the injections kernel already at x (FlowEquations::injections_at).
SolvedState solved_state(const Network& net, const Injections& at_x, const std::vector<PlacedFarm>& farms,
                         const FlowState& x, ByBus by_bus = ByBus::kComputed);

// Each farm's powers into its bus at the state: the machine's equations at
// its slip and its bus voltage.
std::vector<GeneratorPower> farm_powers(const std::vector<PlacedFarm>& farms, const FlowState& x);

// The generation the solution fixes where no injection was given, each bus's
// injection plus its load: the reactive power of every PV bus and both
// powers of the slack bus, set in Pg and Qg (per bus); the others kept.
void complete_bus_powers(const Network& net, const Injections& injections, std::vector<double>& Pg,
                         std::vector<double>& Qg);
// The same for windflow's operating point, at its state.
void complete_bus_powers(const Network& net, const Admittance& Y, OperatingPoint& point);

}  // namespace windflow
