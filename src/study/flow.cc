/*
 * Solves one power flow with the farms at full power and turns the result into console text and
 * tables. solve_flow traces the farms' stable branch to lambda = 1, then, if asked, settles the
 * reactive limits from that point, and fills a FlowStudy that the other functions only read. A
 * study without an operating point goes to no_solution_reason; the summary and the tables index
 * the solved voltages and need a solved one. Powers stay in per unit in the study and are
 * multiplied by kBaseMVA where they are written.
 */
#include "study/flow.h"

#include <chrono>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/columns.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "solver/injections.h"
#include "study/network_limits.h"
#include "study/power_curve.h"
#include "study/reactive_limits.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The limit is tested first because a held bus is already PQ in the study's network, and its own
// type would hide that it was a PV bus. at_limit needs an entry for each bus.
const char* type_name(const Network& net, int k, const std::vector<bool>& at_limit) {
  return at_limit[k] ? "PV_at_Q_limit" : type_name(net.buses[k].type);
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
  // At most one of the two texts is non-empty here, so joining them gives that one, with the
  // singular verb.
  return load.empty() && generation.empty() ? std::string() : load + generation + " takes";
}

}  // namespace

FlowStudy solve_flow(const Plant& plant, const FlowOptions& options, const LinearSolverFactory& solvers) {
  const auto start = std::chrono::steady_clock::now();
  FlowStudy study;
  // Held at the reactive limits, the PV buses that reach them become PQ in
  // the study's own copy of the network; without the limits the plant's is
  // solved, and copied into the study once the solvers' memory is gone.
  if (options.q_limits) study.net = plant.net;
  const Network& net = options.q_limits ? study.net : plant.net;
  // Called on each way out of solve_flow, since the reports read buses and branches from study.net
  // whichever network was solved.
  auto own_network = [&] {
    if (!options.q_limits) study.net = plant.net;
  };
  const int n = net.bus_count();
  std::vector<HeldAt> held(n, HeldAt::kFree);
  // Comes before the admittance and the equations are built, so that both start from study.net as
  // this call leaves it.
  if (options.q_limits) held = hold_fixed_generators(study.net);
  std::vector<PlacedFarm> placed = place_farms(plant, options.speed_code);
  // NaN means no free speed was given. Otherwise the power that place_farms took from speed_code
  // is replaced, farm by farm, with the number of turbines times one turbine's power on the curve.
  if (!std::isnan(options.speed)) {
    const PowerCurve curve = default_power_curve();
    for (PlacedFarm& f : placed) f.Pm = f.farm.N * curve.per_unit(options.speed);
  }
  double Pm = 0.0;
  for (const PlacedFarm& f : placed) Pm += f.Pm;
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, placed);
  BranchOptions branch_options;
  // lambda is the share of the farms' power, so the one stop asked for is the farms at full power.
  branch_options.stops = {1.0};
  const StableBranch branch = follow_stable_branch(eq, solvers, branch_options, eq.start_state());
  study.iterations += branch.factorisations;
  study.farms_Pm = Pm;
  // Where no point is found, with the buses --q-limits holds then.
  auto end_at = [&](BranchEnd end, double lambda_max) {
    // Pm is the total at full power: with 50 MW of farms and a branch that ends at lambda = 0.75,
    // farms_P_at_end stands for 37.5 MW.
    study.end = end;
    study.lambda_max = lambda_max;
    study.farms_P_at_end = lambda_max * Pm;
    for (HeldAt at : held) study.at_Q_limit.push_back(at != HeldAt::kFree);
    own_network();
  };
  // On this return solved stays false and no farm results are filled in, but the factorisations
  // spent are already counted.
  if (!branch.reached(1)) {
    end_at(branch.end, branch.lambda_max);
    return study;
  }
  study.x = branch.stops[0].x;
  if (options.q_limits) {
    // Works from the point found without regard to the limits. study.net, study.x and held are all
    // read below as this call leaves them, so the results must not be taken before it.
    const LimitedFlow limited = hold_reactive_limits(plant.net, placed, solvers, study.net, study.x, held);
    study.iterations += limited.factorisations;
    if (!limited.solved) {
      // Empty unless the switching of buses did not settle; no_solution_reason looks at this text
      // before it looks at the branch's end.
      study.limits_unsettled = limited.unsettled;
      end_at(limited.end, limited.lambda_max);
      return study;
    }
  }
  study.solved = true;
  // push_back appends, so the list may be filled just once per study: here when solved, in end_at
  // when not. It follows hold_reactive_limits so that it shows the final state of the buses.
  for (HeldAt at : held) study.at_Q_limit.push_back(at != HeldAt::kFree);

  // The mismatch and the powers from the equations of the network solved:
  // with reactive limits held, some PV buses have become PQ since.
  auto summarise = [&](FlowEquations& solved) {
    std::vector<double> F(solved.order());
    study.largest_mismatch = solved.residual(study.x, 1.0, F);
    study.state = solved_state(net, solved.injections_at(study.x), placed, study.x);
  };
  if (options.q_limits) {
    // eq was set up before the limits were settled, so the equations are built again on the
    // network as it stands now.
    const Admittance Y_limited = build_admittance(study.net);
    FlowEquations limited(study.net, Y_limited, placed);
    summarise(limited);
  } else {
    summarise(eq);
    // Left empty when the limits are held.
    study.beyond_q_limits = buses_beyond_reactive_limits(net, Y, study.x);
  }
  // One index f serves the placed farms, their slips and their generator powers, and the reports
  // pair study.farms[f] with plant.farms[f], so the order of the farms must not change on the way.
  for (std::size_t f = 0; f < placed.size(); ++f) {
    const GeneratorPower& gen = study.state.farms[f];
    study.farms.push_back({placed[f].Pm, gen.Pe, gen.Qe, study.x.slip[f], critical_slip(placed[f].farm),
                           study.x.V[placed[f].bus]});
  }
  own_network();
  // Taken last, so the time covers the trace, the limits, the summary and the copy of the network.
  study.solve_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return study;
}

namespace {

// "with bus 2 held at its reactive limit, " where --q-limits held buses
// when the flow failed: the network they leave is the one without a point.
std::string held_buses(const FlowStudy& study) {
  // Names at most three buses: 2 and 5 give "2 and 5", three give "2, 5 and 7", and five give "2,
  // 5, 7 and 2 more". With none held the prefix is empty.
  std::vector<int> held;
  for (std::size_t k = 0; k < study.at_Q_limit.size(); ++k)
    if (study.at_Q_limit[k]) held.push_back(study.net.buses[k].number);
  if (held.empty()) return "";
  std::string named;
  for (std::size_t k = 0; k < held.size() && k < 3; ++k)
    named += std::string(k == 0 ? "" : k + 1 == held.size() ? " and " : ", ") + std::to_string(held[k]);
  if (held.size() > 3) named += " and " + std::to_string(held.size() - 3) + " more";
  return held.size() == 1 ? "with bus " + named + " held at its reactive limit, "
                          : "with buses " + named + " held at their reactive limits, ";
}

}  // namespace

std::string no_solution_reason(const Plant& plant, const FlowStudy& study, const LinearSolverFactory& solvers) {
  if (!study.limits_unsettled.empty()) return study.limits_unsettled;
  const std::string held = held_buses(study);
  // Where buses were held, the question is put to the network with them held, since that is the
  // one in which no point was found.
  const Network& net = held.empty() ? plant.net : study.net;
  switch (study.end) {
    case BranchEnd::kNoBaseSolution: {
      // Without the machines at all, is there a solution?
      const Admittance Y = build_admittance(net);
      // The same network with an empty list of farms: if Newton's method converges here, the
      // machines' draw at slip 0 is what leaves the flow without a start, and the message says so.
      FlowEquations alone(net, Y, {});
      ExactNewton newton(alone, solvers);
      FlowState x = alone.start_state();
      if (newton.solve(x, 0.0).converged)
        return held + "the network has a power flow solution alone, but none with the farms' machines drawing their "
                      "magnetising power at slip 0";
      return held + "the network has no power flow solution, even without the farms";
    }
    case BranchEnd::kNose:
    case BranchEnd::kNetworkFold:
      return held + "the farms' stable branch ends at lambda = " + significant(study.lambda_max) + " (" +
             (study.end == BranchEnd::kNose ? "the nose of the farms' power" : "a fold of the network") +
             "): the farms can deliver at most " + fixed(study.farms_P_at_end * kBaseMVA, 3) +
             " MW of their " + fixed(study.farms_Pm * kBaseMVA, 3) + " MW";
    // These ends give no figure worth quoting and fall through to the general message. Without a
    // default, a compiler that checks switches over enums can point out an enumerator added later.
    case BranchEnd::kStalled:
    case BranchEnd::kCrossing:  // no quantity is monitored
    case BranchEnd::kLimitSwitch:
    case BranchEnd::kNone: break;
  }
  return held + "the farms' stable branch could not be followed to the farms' power";
}

void write_flow_summary(std::ostream& out, const Plant& plant, const FlowStudy& s) {
  const Network& net = s.net;
  // The state keeps buses as indices into the network; people know them by number.
  auto name_of = [&](int k) { return std::to_string(net.buses[k].number); };
  out << "windflow-flow: " << plant.network_source << ", " << net.bus_count() << " buses, " << s.farms.size()
      << (s.farms.size() == 1 ? " farm" : " farms") << "\n";
  out << "solved on the stable branch: " << s.iterations << " iterations, largest mismatch "
      << significant(std::fabs(s.largest_mismatch)) << " p.u., " << fixed(s.solve_ms, 1) << " ms\n";
  Columns table({{4}, {7}, {7}, {10}, {10}, {10}, {12}, {12}, {10}});
  table.add({"farm", "bus", "N", "Pm MW", "P MW", "Q Mvar", "slip", "critical", "V p.u."});
  for (std::size_t f = 0; f < s.farms.size(); ++f) {
    const FarmResult& r = s.farms[f];
    table.add({std::to_string(f + 1), std::to_string(plant.farms[f].bus), std::to_string(plant.farms[f].N),
               fixed(r.Pm * kBaseMVA, 3), fixed(r.P * kBaseMVA, 3), fixed(r.Q * kBaseMVA, 3), fixed(r.slip, 6),
               fixed(r.critical_slip, 6), fixed(r.V, 5)});
  }
  out << table.text();
  if (net.farm_replaces_bus_injection) {
    // Several farms may stand at one bus, whose left-out load is to be told once.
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
  const SolvedState& state = s.state;
  out << "slack bus " << name_of(state.slack) << ": P " << fixed(state.P_slack() * kBaseMVA, 3) << " MW, Q "
      << fixed(state.Q_slack() * kBaseMVA, 3) << " Mvar\n";
  out << "losses: " << fixed(state.P_loss * kBaseMVA, 3) << " MW, " << fixed(state.Q_loss * kBaseMVA, 3) << " Mvar\n";
  out << "voltage: lowest " << fixed(s.x.V[state.V_min_bus], 4) << " p.u. at bus " << name_of(state.V_min_bus)
      << ", highest " << fixed(s.x.V[state.V_max_bus], 4) << " p.u. at bus " << name_of(state.V_max_bus) << "\n";
  int limited = 0;
  for (bool at : s.at_Q_limit) limited += at ? 1 : 0;
  if (limited > 0) out << limited << " PV bus" << (limited == 1 ? " is" : "es are") << " held at a reactive limit\n";
}

namespace {

// The cells moved into a row: a braced list would copy each one (and its
// text).  A flow of 10,000 buses makes some 250,000 cells.
template <typename... Cells>
TableRow row_of(Cells&&... cells) {
  TableRow row;
  // The fold below runs left to right, so the cells keep the order of the arguments, which has to
  // match the order of the column names.
  row.reserve(sizeof...(cells));
  (row.push_back(std::forward<Cells>(cells)), ...);
  return row;
}

}  // namespace

std::vector<std::string> buses_columns() {
  return {"bus", "name", "type", "V_pu", "theta_deg", "P_load_MW", "Q_load_Mvar", "P_gen_MW", "Q_gen_Mvar"};
}

// names is either empty, which gives a blank cell, or holds one name for each bus.
TableRow buses_row(const FlowStudy& s, int k) {
  const Network& net = s.net;
  return row_of(Cell::integer(net.buses[k].number), Cell::text(net.names.empty() ? "" : net.names[k]),
                Cell::text(type_name(net, k, s.at_Q_limit)), Cell::number(s.x.V[k]), Cell::number(degrees(s.x.theta[k])),
                Cell::number(s.state.P_load[k] * kBaseMVA), Cell::number(s.state.Q_load[k] * kBaseMVA),
                Cell::number(s.state.P_gen[k] * kBaseMVA), Cell::number(s.state.Q_gen[k] * kBaseMVA));
}

std::vector<std::string> branches_columns() {
  return {"from", "to", "P_from_MW", "Q_from_Mvar", "P_to_MW", "Q_to_Mvar", "P_loss_MW", "Q_loss_Mvar",
          "rating_MVA", "loading_pct"};
}

TableRow branches_row(const FlowStudy& s, int k) {
  const Network& net = s.net;
  const Branch& br = net.branches[k];
  // Both ends' powers are counted into the branch, so their sum is the loss: 50 MW in at one end
  // and -49.2 MW at the other leave 0.8 MW.
  const BranchFlow f = branch_flow(br, s.x.V, s.x.theta);
  // A rating of 0 stands for none: both rating cells stay empty, and the division by it is never
  // made.
  const bool rated = br.rating > 0.0;
  return row_of(Cell::integer(net.buses[br.from].number), Cell::integer(net.buses[br.to].number),
                Cell::number(f.Pij * kBaseMVA), Cell::number(f.Qij * kBaseMVA), Cell::number(f.Pji * kBaseMVA),
                Cell::number(f.Qji * kBaseMVA), Cell::number((f.Pij + f.Pji) * kBaseMVA),
                Cell::number((f.Qij + f.Qji) * kBaseMVA), rated ? Cell::number(br.rating * kBaseMVA) : Cell(),
                rated ? Cell::number(100 * branch_loading(br, s.x) / br.rating) : Cell());
}

Table buses_table(const FlowStudy& s) {
  Table table{buses_columns(), {}};
  table.rows.reserve(s.net.bus_count());
  for (int k = 0; k < s.net.bus_count(); ++k) table.rows.push_back(buses_row(s, k));
  return table;
}

Table branches_table(const FlowStudy& s) {
  Table table{branches_columns(), {}};
  table.rows.reserve(s.net.branches.size());
  for (int k = 0; k < static_cast<int>(s.net.branches.size()); ++k) table.rows.push_back(branches_row(s, k));
  return table;
}

// The speed column comes from options, not from the study, so these must be the options the flow
// was solved with.
Table farms_table(const Plant& plant, const FlowOptions& options, const FlowStudy& s) {
  Table table{{"farm", "bus", "N", "speed_m_s", "Pm_MW", "P_MW", "Q_Mvar", "slip", "critical_slip", "V_pu"}, {}};
  for (std::size_t f = 0; f < s.farms.size(); ++f) {
    const FarmResult& r = s.farms[f];
    table.rows.push_back({Cell::integer(static_cast<long long>(f) + 1), Cell::integer(plant.farms[f].bus),
                          Cell::integer(plant.farms[f].N), Cell::number(std::isnan(options.speed) ? shown_speed(options.speed_code) : options.speed),
                          Cell::number(r.Pm * kBaseMVA), Cell::number(r.P * kBaseMVA), Cell::number(r.Q * kBaseMVA),
                          Cell::number(r.slip), Cell::number(r.critical_slip), Cell::number(r.V)});
  }
  return table;
}

Table flow_summary_table(const FlowStudy& s) {
  const SolvedState& state = s.state;
  int limited = 0;
  for (bool at : s.at_Q_limit) limited += at ? 1 : 0;
  Table table{{"quantity", "value"}, {}};
  auto row = [&table](const char* quantity, Cell value) { table.rows.push_back({Cell::text(quantity), value}); };
  row("buses", Cell::integer(s.net.bus_count()));
  row("farms", Cell::integer(static_cast<long long>(s.farms.size())));
  row("iterations", Cell::integer(s.iterations));
  row("largest_mismatch_pu", Cell::number(std::fabs(s.largest_mismatch)));
  row("P_loss_MW", Cell::number(state.P_loss * kBaseMVA));
  row("Q_loss_Mvar", Cell::number(state.Q_loss * kBaseMVA));
  row("slack_P_MW", Cell::number(state.P_slack() * kBaseMVA));
  row("slack_Q_Mvar", Cell::number(state.Q_slack() * kBaseMVA));
  row("V_min_pu", Cell::number(s.x.V[state.V_min_bus]));
  row("V_min_bus", Cell::integer(s.net.buses[state.V_min_bus].number));
  row("V_max_pu", Cell::number(s.x.V[state.V_max_bus]));
  row("V_max_bus", Cell::integer(s.net.buses[state.V_max_bus].number));
  // Still its initial 1 for a solved flow, as only end_at sets it.
  row("lambda_max", Cell::number(s.lambda_max));
  row("buses_at_Q_limit", Cell::integer(limited));
  row("solve_ms", Cell::number(s.solve_ms));
  return table;
}

// The indices were found on the plant's network, which study.net is a copy of in that case.
std::string flow_q_limits_warning(const FlowStudy& study) {
  return reactive_limits_warning(study.net, study.beyond_q_limits, "at the operating point");
}

}  // namespace windflow
