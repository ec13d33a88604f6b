#include "study/flow.h"

#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "solver/injections.h"
#include "study/reactive_limits.h"
#include "windfarm/generator.h"

namespace windflow {
namespace {

const char* type_name(const Network& net, int k, const std::vector<bool>& at_limit) {
  return at_limit[k] ? "PV_at_Q_limit" : type_name(net.buses[k].type);
}

// Where windflow's own format puts a farm, the bus injects the machines'
// powers alone: its load and generation are shown but take no part.
bool load_in_flow(const Network& net, const std::vector<PlacedFarm>& farms, int k) {
  if (!net.farm_replaces_bus_injection) return true;
  for (const PlacedFarm& f : farms)
    if (f.bus == k) return false;
  return true;
}

// What windflow's own format leaves out at a farm's bus, with the verb that
// follows ("load (10.600 MW, 1.900 Mvar) takes"), or nothing.
std::string farm_bus_injection(const Bus& bus) {
  auto powers = [](const char* what, double P, double Q) {
    return P == 0.0 && Q == 0.0 ? std::string()
                                : std::string(what) + " (" + fixed(P * kBaseMVA, 3) + " MW, " + fixed(Q * kBaseMVA, 3) + " Mvar)";
  };
  const std::string load = powers("load", bus.Pl, bus.Ql);
  const std::string generation = powers("generation", bus.Pg, bus.Qg);
  if (!load.empty() && !generation.empty()) return load + " and " + generation + " take";
  return load.empty() && generation.empty() ? std::string() : load + generation + " takes";
}

}  // namespace

FlowStudy solve_flow(const Plant& plant, const FlowOptions& options, const LinearSolverFactory& solvers) {
  const auto start = std::chrono::steady_clock::now();
  FlowStudy study;
  study.net = plant.net;
  const int n = study.net.bus_count();
  std::vector<HeldAt> held(n, HeldAt::kFree);
  if (options.q_limits) held = hold_fixed_generators(study.net);
  std::vector<PlacedFarm> placed = place_farms(plant, options.speed_code);
  double Pm = 0.0;
  for (const PlacedFarm& f : placed) Pm += f.Pm;
  {
    const Admittance Y = build_admittance(study.net);
    FlowEquations eq(study.net, Y, placed);
    BranchOptions branch_options;
    branch_options.stops = {1.0};
    const StableBranch branch = follow_stable_branch(eq, solvers, branch_options, eq.start_state());
    study.iterations += branch.factorisations;
    if (!branch.reached(1)) {
      study.end = branch.end;
      study.lambda_max = branch.lambda_max;
      study.farms_P_at_end = branch.lambda_max * Pm;
      study.farms_Pm = Pm;
      return study;
    }
    study.x = branch.stops[0].x;
  }
  if (options.q_limits) {
    const LimitedFlow limited = hold_reactive_limits(plant.net, placed, solvers, study.net, study.x, held);
    study.iterations += limited.factorisations;
    if (!limited.solved) {
      study.limits_unsettled = limited.unsettled;
      study.end = limited.end;
      study.lambda_max = limited.lambda_max;
      study.farms_P_at_end = limited.lambda_max * Pm;
      return study;
    }
  }
  study.solved = true;
  for (HeldAt at : held) study.at_Q_limit.push_back(at != HeldAt::kFree);

  const Admittance Y = build_admittance(study.net);
  {
    FlowEquations eq(study.net, Y, placed);
    std::vector<double> F(eq.order());
    study.largest_mismatch = eq.residual(study.x, 1.0, F);
  }
  Injections injections(Y);
  injections.update(study.x.V, study.x.theta);
  // The generation the solution fixes: both powers of the slack bus, the
  // reactive power of a PV bus; elsewhere what was given and the farms'.
  for (int k = 0; k < n; ++k) {
    const Bus& bus = study.net.buses[k];
    const bool given = load_in_flow(study.net, placed, k);
    study.P_load.push_back(given ? bus.Pl : 0.0);
    study.Q_load.push_back(given ? bus.Ql : 0.0);
    study.P_gen.push_back(bus.type == BusType::kSlack ? injections.P(k) + bus.Pl : given ? bus.Pg : 0.0);
    study.Q_gen.push_back(bus.type == BusType::kPQ ? (given ? bus.Qg : 0.0) : injections.Q(k) + bus.Ql);
    if (bus.type == BusType::kSlack) study.slack = k;
  }
  for (std::size_t f = 0; f < placed.size(); ++f) {
    const WindFarm& farm = placed[f].farm;
    const int w = placed[f].bus;
    const GeneratorPower gen = generator_power(study.x.V[w], study.x.slip[f], farm);
    study.farms.push_back({placed[f].Pm, gen.Pe, gen.Qe, study.x.slip[f], -farm.R2 / (farm.X1 + farm.X2), study.x.V[w]});
    study.P_gen[w] += gen.Pe;
    study.Q_gen[w] += gen.Qe;
  }
  const Losses losses = network_losses(study.net, study.x.V, study.x.theta);
  study.P_loss = losses.Ploss;
  study.Q_loss = losses.Qloss;
  study.solve_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return study;
}

std::string no_solution_reason(const Plant& plant, const FlowStudy& study, const LinearSolverFactory& solvers) {
  if (!study.limits_unsettled.empty()) return study.limits_unsettled;
  switch (study.end) {
    case BranchEnd::kNoBaseSolution: {
      // Without the machines at all, is there a solution?
      const Admittance Y = build_admittance(plant.net);
      FlowEquations alone(plant.net, Y, {});
      ExactNewton newton(alone, solvers);
      FlowState x = alone.start_state();
      if (newton.solve(x, 0.0).converged)
        return "the network has a power flow solution alone, but none with the farms' machines drawing their "
               "magnetising power at slip 0";
      return "the network has no power flow solution, even without the farms";
    }
    case BranchEnd::kNose:
    case BranchEnd::kNetworkFold:
      return std::string("the farms' stable branch ends at lambda = ") + significant(study.lambda_max) + " (" +
             (study.end == BranchEnd::kNose ? "the nose of the farms' power" : "a fold of the network") +
             "): the farms can deliver at most " + fixed(study.farms_P_at_end * kBaseMVA, 3) +
             " MW of their " + fixed(study.farms_Pm * kBaseMVA, 3) + " MW";
    case BranchEnd::kStalled:
    case BranchEnd::kCrossing:  // no quantity is monitored
    case BranchEnd::kNone: break;
  }
  return "the farms' stable branch could not be followed to the farms' power";
}

void write_flow_summary(std::ostream& out, const Plant& plant, const FlowStudy& s) {
  const Network& net = s.net;
  auto name_of = [&](int k) { return std::to_string(net.buses[k].number); };
  out << "windflow-flow: " << plant.network_source << ", " << net.bus_count() << " buses, " << s.farms.size()
      << (s.farms.size() == 1 ? " farm" : " farms") << "\n";
  out << "solved on the stable branch: " << s.iterations << " iterations, largest mismatch "
      << significant(std::fabs(s.largest_mismatch)) << " p.u., " << fixed(s.solve_ms, 1) << " ms\n";
  out << "farm    bus      N     Pm MW      P MW    Q Mvar        slip    critical    V p.u.\n";
  for (std::size_t f = 0; f < s.farms.size(); ++f) {
    const FarmResult& r = s.farms[f];
    out << std::setw(4) << f + 1 << std::setw(7) << plant.farms[f].bus << std::setw(7) << plant.farms[f].N
        << std::setw(10) << fixed(r.Pm * kBaseMVA, 3) << std::setw(10) << fixed(r.P * kBaseMVA, 3) << std::setw(10)
        << fixed(r.Q * kBaseMVA, 3) << std::setw(12) << fixed(r.slip, 6) << std::setw(12) << fixed(r.critical_slip, 6)
        << std::setw(10) << fixed(r.V, 5) << "\n";
  }
  if (net.farm_replaces_bus_injection) {
    std::vector<bool> said(net.bus_count(), false);
    for (const WindFarm& farm : plant.farms) {
      const int w = net.index_of(farm.bus);
      const std::string left_out = farm_bus_injection(net.buses[w]);
      if (said[w] || left_out.empty()) continue;
      said[w] = true;
      out << "bus " << name_of(w) << "'s " << left_out
          << " no part in the flow: in windsystem.txt a farm's bus injects the machines' powers alone\n";
    }
  }
  out << "slack bus " << name_of(s.slack) << ": P " << fixed(s.P_gen[s.slack] * kBaseMVA, 3) << " MW, Q "
      << fixed(s.Q_gen[s.slack] * kBaseMVA, 3) << " Mvar\n";
  out << "losses: " << fixed(s.P_loss * kBaseMVA, 3) << " MW, " << fixed(s.Q_loss * kBaseMVA, 3) << " Mvar\n";
  int low = 0, high = 0;
  for (int k = 0; k < net.bus_count(); ++k) {
    if (s.x.V[k] < s.x.V[low]) low = k;
    if (s.x.V[k] > s.x.V[high]) high = k;
  }
  out << "voltage: lowest " << fixed(s.x.V[low], 4) << " p.u. at bus " << name_of(low) << ", highest "
      << fixed(s.x.V[high], 4) << " p.u. at bus " << name_of(high) << "\n";
  int limited = 0;
  for (bool at : s.at_Q_limit) limited += at ? 1 : 0;
  if (limited > 0) out << limited << " PV bus" << (limited == 1 ? " is" : "es are") << " held at a reactive limit\n";
}

void write_buses_csv(std::ostream& out, const FlowStudy& s) {
  const Network& net = s.net;
  out << "bus,name,type,V_pu,theta_deg,P_load_MW,Q_load_Mvar,P_gen_MW,Q_gen_Mvar\n";
  for (int k = 0; k < net.bus_count(); ++k) {
    const Bus& bus = net.buses[k];
    std::string name = net.names.empty() ? std::string() : net.names[k];
    // As a spreadsheet shows text: quoted where it holds a comma or a quote,
    // and never taken for a formula.
    if (!name.empty() && (name[0] == '=' || name[0] == '+' || name[0] == '-' || name[0] == '@')) name = "'" + name;
    if (name.find_first_of(",\"\r\n") != std::string::npos) {
      std::string quoted = "\"";
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      name = quoted + "\"";
    }
    out << bus.number << "," << name << "," << type_name(net, k, s.at_Q_limit) << "," << significant(s.x.V[k]) << ","
        << significant(degrees(s.x.theta[k])) << "," << significant(s.P_load[k] * kBaseMVA) << ","
        << significant(s.Q_load[k] * kBaseMVA) << "," << significant(s.P_gen[k] * kBaseMVA) << ","
        << significant(s.Q_gen[k] * kBaseMVA) << "\n";
  }
}

void write_branches_csv(std::ostream& out, const FlowStudy& s) {
  const Network& net = s.net;
  out << "from,to,P_from_MW,Q_from_Mvar,P_to_MW,Q_to_Mvar,P_loss_MW,Q_loss_Mvar\n";
  for (const Branch& br : net.branches) {
    const BranchFlow f = branch_flow(br, s.x.V, s.x.theta);
    out << net.buses[br.from].number << "," << net.buses[br.to].number << "," << significant(f.Pij * kBaseMVA) << ","
        << significant(f.Qij * kBaseMVA) << "," << significant(f.Pji * kBaseMVA) << "," << significant(f.Qji * kBaseMVA)
        << "," << significant((f.Pij + f.Pji) * kBaseMVA) << "," << significant((f.Qij + f.Qji) * kBaseMVA) << "\n";
  }
}

void write_farms_csv(std::ostream& out, const Plant& plant, const FlowOptions& options, const FlowStudy& s) {
  out << "farm,bus,N,speed_m_s,Pm_MW,P_MW,Q_Mvar,slip,critical_slip,V_pu\n";
  const double speed = options.speed_code == 0 ? 13.5 : options.speed_code;
  for (std::size_t f = 0; f < s.farms.size(); ++f) {
    const FarmResult& r = s.farms[f];
    out << f + 1 << "," << plant.farms[f].bus << "," << plant.farms[f].N << "," << significant(speed) << ","
        << significant(r.Pm * kBaseMVA) << "," << significant(r.P * kBaseMVA) << "," << significant(r.Q * kBaseMVA)
        << "," << significant(r.slip) << "," << significant(r.critical_slip) << "," << significant(r.V) << "\n";
  }
}

void write_flow_summary_csv(std::ostream& out, const FlowStudy& s) {
  int low = 0, high = 0;
  for (int k = 0; k < s.net.bus_count(); ++k) {
    if (s.x.V[k] < s.x.V[low]) low = k;
    if (s.x.V[k] > s.x.V[high]) high = k;
  }
  int limited = 0;
  for (bool at : s.at_Q_limit) limited += at ? 1 : 0;
  out << "quantity,value\n";
  out << "buses," << s.net.bus_count() << "\n";
  out << "farms," << s.farms.size() << "\n";
  out << "iterations," << s.iterations << "\n";
  out << "largest_mismatch_pu," << significant(std::fabs(s.largest_mismatch)) << "\n";
  out << "P_loss_MW," << significant(s.P_loss * kBaseMVA) << "\n";
  out << "Q_loss_Mvar," << significant(s.Q_loss * kBaseMVA) << "\n";
  out << "slack_P_MW," << significant(s.P_gen[s.slack] * kBaseMVA) << "\n";
  out << "slack_Q_Mvar," << significant(s.Q_gen[s.slack] * kBaseMVA) << "\n";
  out << "V_min_pu," << significant(s.x.V[low]) << "\n";
  out << "V_min_bus," << s.net.buses[low].number << "\n";
  out << "V_max_pu," << significant(s.x.V[high]) << "\n";
  out << "V_max_bus," << s.net.buses[high].number << "\n";
  out << "lambda_max," << significant(s.lambda_max) << "\n";
  out << "buses_at_Q_limit," << limited << "\n";
  out << "solve_ms," << significant(s.solve_ms) << "\n";
}

}  // namespace windflow
