#include "study/sweep.h"

#include <algorithm>
#include <set>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/columns.h"
#include "platform/number_text.h"
#include "solver/solved_state.h"
#include "input/network_file.h"
#include "solver/continuation.h"
#include "iteration/fallback.h"
#include "solver/flow_equations.h"
#include "windfarm/generator.h"
#include "study/limited_branch.h"
#include "study/reactive_limits.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// Sorts by the speed shown, not by the code: code 0 is the rated speed, shown as 13.5 m/s, and
// would otherwise come first.
std::vector<int> speeds_in_order() {
  std::vector<int> codes;
  for (const TurbinePower& entry : kPowerTable) codes.push_back(entry.speed);
  std::sort(codes.begin(), codes.end(), [](int a, int b) { return shown_speed(a) < shown_speed(b); });
  return codes;
}

// The Mvar at 1 p.u. of the shunts at each farm's bus.
std::vector<double> farm_bus_Mvar(const Plant& plant) {
  std::vector<double> Mvar;
  for (const WindFarm& farm : plant.farms) {
    const int w = plant.net.index_of(farm.bus);
    double B = 0.0;
    for (const Shunt& shunt : plant.net.shunts)
      if (shunt.bus == w) B += shunt.B;
    Mvar.push_back(B * kBaseMVA);
  }
  return Mvar;
}

// A row of the sweep k at the speed, before it is solved.
SweepRow row_of(const Sweep& sweep, std::size_t k, int code) {
  SweepRow row;
  row.sweep = k;
  row.shunt_scales = sweep.shunt_scales;
  row.cap_Mvar = farm_bus_Mvar(sweep.plant);
  row.speed_code = code;
  row.speed = shown_speed(code);
  for (const WindFarm& farm : sweep.plant.farms) row.Pm += mechanical_power(code, farm);
  return row;
}

// The power flow at the speed, solved as windflow solves it, without its report.
void solve_as_windflow(const WindFarm& farm, const Network& net, const Admittance& Y, SweepRow& row) {
  JointWorkspace ws(net, Y);
  IterationLog quiet;
  row.flow = solve_operating_point(net, Y, farm, row.Pm, ws, quiet);
  if (!row.converged()) return;
  OperatingPoint& point = row.flow.point;
  complete_bus_powers(net, Y, point);
  const int w = net.index_of(farm.bus);
  const int slack = net.bus_count() - 1;
  row.V_wind = point.V[w];
  row.V_farm_low = row.V_farm_high = row.V_wind;
  row.theta_wind_deg = degrees(point.theta[w]);
  row.P_farm = point.Pg[w];
  row.Q_farm = point.Qg[w];
  row.P_slack = point.Pg[slack];
  row.Q_slack = point.Qg[slack];
  const Losses losses = network_losses(net, point.V, point.theta);
  row.Ploss = losses.Ploss;
  row.Qloss = losses.Qloss;
}

// Each speed as windflow solves it, on the sweep's network as its farm sees it.
void sweep_as_windflow(const Sweep& sweep, std::size_t k, std::vector<SweepRow>& rows) {
  const Admittance Y = build_admittance(sweep.plant.net);
  for (int code : speeds_in_order()) {
    SweepRow row = row_of(sweep, k, code);
    solve_as_windflow(sweep.plant.farms[0], sweep.plant.net, Y, row);
    rows.push_back(std::move(row));
  }
}

bool windflow_takes(const Plant& plant) {
  return !plant.from_case && plant.farms.size() == 1 && plant.net.bus_count() <= kMaxBuses;
}

// A row that has no operating point: where the trace (or the reactive limits'
// switching) ended.
void unsolved(BranchEnd end, SweepRow& row) {
  row.flow.status = PowerFlowStatus::kNoConvergence;
  row.flow.exact_newton = end == BranchEnd::kNoBaseSolution ? ExactNewtonOutcome::kNoNetworkSolution
                          : ends_stable_branch(end) ? ExactNewtonOutcome::kBeyondLimit
                              : ExactNewtonOutcome::kNotFound;
}

// By the exact engine, one trace through every listed speed's power; with
// the reactive limits, within them (study/limited_branch.h).
void sweep_by_exact_engine(const Sweep& sweep, std::size_t k, const SweepOptions& o, std::vector<SweepRow>& rows) {
  const LinearSolverFactory& solvers = o.solving.solvers;
  const int strongest = strongest_wind().speed;
  const Network& net = sweep.plant.net;
  const std::vector<PlacedFarm> placed = place_farms(sweep.plant.farms, net, strongest);
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, placed);
  // Every listed speed's share of the strongest wind's power, the same for
  // every farm: one trace passes them all.
  const double per_turbine = strongest_wind().per_unit;
  BranchOptions options;
  options.stops.clear();
  for (int code : speeds_in_order()) options.stops.push_back(turbine_power(code) / per_turbine);
  std::sort(options.stops.begin(), options.stops.end());
  options.stops.erase(std::unique(options.stops.begin(), options.stops.end()), options.stops.end());
  const StableBranch branch = follow_branch(eq, Y, solvers, options, o.q_limits);
  for (int code : speeds_in_order()) {
    SweepRow row = row_of(sweep, k, code);
    row.exact = true;
    const double lambda = turbine_power(code) / per_turbine;
    const BranchPoint* stop = nullptr;
    for (const BranchPoint& b : branch.stops)
      if (b.lambda == lambda) stop = &b;
    if (!stop) {
      unsolved(branch.end, row);
      rows.push_back(row);
      continue;
    }
    const FlowState& x = stop->x;
    std::vector<PlacedFarm> at_speed = placed;
    for (PlacedFarm& f : at_speed) f.Pm = mechanical_power(code, f.farm);
    if (!o.q_limits) row.beyond_q_limits = buses_beyond_reactive_limits(net, Y, x);
    row.flow.status = PowerFlowStatus::kConverged;
    row.flow.slip = x.slip[0];
    const int w = placed[0].bus;
    row.V_wind = x.V[w];
    row.V_farm_low = row.V_farm_high = row.V_wind;
    for (const PlacedFarm& f : placed) {
      row.V_farm_low = std::min(row.V_farm_low, x.V[f.bus]);
      row.V_farm_high = std::max(row.V_farm_high, x.V[f.bus]);
    }
    row.theta_wind_deg = degrees(x.theta[w]);
    // The slack's powers and the losses whatever the PV buses' types (the
    // limits have made some PQ on the way).
    const SolvedState state = solved_state(net, Y, at_speed, x);
    row.P_farm = state.P_farms;
    row.Q_farm = state.Q_farms;
    row.P_slack = state.P_slack();
    row.Q_slack = state.Q_slack();
    row.Ploss = state.P_loss;
    row.Qloss = state.Q_loss;
    rows.push_back(row);
  }
}

// The plant with other farms' factors or other shunts at their buses.
Plant variant(const Plant& plant, std::vector<WindFarm> farms, Network as_written) {
  Plant v = plant_of(std::move(farms), std::move(as_written));
  v.farm_sources = plant.farm_sources;
  v.network_source = plant.network_source;
  v.from_case = plant.from_case;
  return v;
}

}  // namespace

std::vector<Sweep> sweeps_of(const Plant& plant, const SweepOptions& o) {
  std::vector<Sweep> sweeps;
  for (double Q : o.cap_Mvar) {
    // The farms' buses with the one capacitor each, their own shunts gone.
    std::vector<WindFarm> farms = plant.farms;
    std::set<int> buses;
    for (WindFarm& farm : farms) {
      farm.shunt_scale = 1.0;
      buses.insert(plant.as_written.index_of(farm.bus));
    }
    Network net = plant.as_written;
    net.shunts.erase(std::remove_if(net.shunts.begin(), net.shunts.end(),
                                    [&](const Shunt& shunt) { return buses.count(shunt.bus) > 0; }),
                     net.shunts.end());
    for (int bus : buses) net.shunts.push_back({bus, 0.0, Q / kBaseMVA});
    sweeps.push_back({variant(plant, std::move(farms), std::move(net)), {}, Q});
  }
  for (double factor : o.shunt_scales) {
    std::vector<WindFarm> farms = plant.farms;
    for (WindFarm& farm : farms) farm.shunt_scale = factor;
    sweeps.push_back({variant(plant, std::move(farms), plant.as_written),
                      std::vector<double>(plant.farms.size(), factor), 0.0});
  }
  if (sweeps.empty()) {
    std::vector<double> own;
    for (const WindFarm& farm : plant.farms) own.push_back(farm.shunt_scale);
    sweeps.push_back({plant, own, 0.0});
  }
  return sweeps;
}

std::vector<int> buses_without_shunts(const Plant& plant) {
  std::vector<int> buses;
  for (const WindFarm& farm : plant.farms) {
    const int w = plant.as_written.index_of(farm.bus);
    bool any = false;
    for (const Shunt& shunt : plant.as_written.shunts) any = any || (shunt.bus == w && shunt.B != 0.0);
    if (!any && std::find(buses.begin(), buses.end(), farm.bus) == buses.end()) buses.push_back(farm.bus);
  }
  return buses;
}

std::vector<SweepRow> study_sweep(const Plant& plant, const SweepOptions& options) {
  std::vector<SweepRow> rows;
  const std::vector<Sweep> sweeps = sweeps_of(plant, options);
  for (std::size_t k = 0; k < sweeps.size(); ++k) {
    if (windflow_takes(sweeps[k].plant))
      sweep_as_windflow(sweeps[k], k, rows);
    else
      sweep_by_exact_engine(sweeps[k], k, options, rows);
  }
  return rows;
}

const char* status_text(const SweepRow& row) {
  if (row.exact) {
    if (row.converged()) return "solved";
    switch (row.flow.exact_newton) {
      case ExactNewtonOutcome::kNoNetworkSolution: return "failed: the network has no solution";
      case ExactNewtonOutcome::kNotFound: return "failed: the stable branch could not be followed";
      default: return "failed: beyond the farms' limit";
    }
  }
  switch (row.flow.exact_newton) {
    case ExactNewtonOutcome::kSolved: return "converged by full Newton";
    case ExactNewtonOutcome::kNoNetworkSolution: return "failed: the network has no solution";
    case ExactNewtonOutcome::kMagnetisingDraw: return "failed: no solution with the machines' magnetising draw";
    case ExactNewtonOutcome::kBeyondLimit: return "failed: beyond the farm's limit";
    case ExactNewtonOutcome::kNotFound: return "failed: no operating point found";
    case ExactNewtonOutcome::kNotTried: break;
  }
  switch (row.flow.status) {
    case PowerFlowStatus::kConverged: return "converged";
    case PowerFlowStatus::kNotFinite: return "failed: values not finite";
    case PowerFlowStatus::kNoConvergence: return "failed: no convergence";
    case PowerFlowStatus::kUnstable: return "failed: converged off the stable branch";
  }
  return "";
}

// A voltage exactly on a limit is within the band. An unsolved row returns early because its
// voltages are still 0 and would count as below. Both limits can be broken at once only when farms
// differ in voltage.
std::string band_violation(const SweepRow& row, const VoltageBand& band) {
  if (!row.converged()) return "";
  const bool below = row.V_farm_low < band.v_min, above = row.V_farm_high > band.v_max;
  return below && above ? "below and above" : below ? "below" : above ? "above" : "";
}

void write_sweep_table(std::ostream& out, const std::vector<SweepRow>& rows, const VoltageBand& band) {
  // Fewer columns and digits than the CSV, so that a row fits a console of
  // 100 columns: powers to 1e-4 p.u. (10 kW), angles to 0.01 degree, no
  // slack bus.  A row solved by the full Newton method is starred after its
  // iterations.  A column grows where a figure needs it (a farm of 1000 p.u.).
  // The first column is the (first) farm's factor, or where a sweep is a
  // capacitor's, every sweep's capacitor at its bus in Mvar.
  bool capacitors = false;
  for (const SweepRow& row : rows) capacitors = capacitors || row.shunt_scales.empty();
  Columns table({{5}, {6}, {8}, {5}, {10}, {9}, {8}, {9}, {9}, {8}, {8}});
  table.add({capacitors ? "cap" : "scale", "speed", "Pm", "iter", "slip", "V_wind", "theta", "P_farm", "Q_farm", "Ploss",
             "Qloss"});
  table.add({capacitors ? "Mvar" : "", "m/s", "p.u.", "", "", "p.u.", "deg", "p.u.", "p.u.", "p.u.", "p.u."});
  bool any_exact_newton = false;
  for (const SweepRow& row : rows) {
    std::vector<std::string> cells{significant(capacitors ? row.cap_Mvar.at(0) : row.shunt_scales.at(0), 6),
                                   fixed(row.speed, 1), fixed(row.Pm, 4)};
    if (!row.converged()) {
      std::string status = "  " + std::string(status_text(row));
      if (!row.exact) status += " after " + std::to_string(row.flow.iterations) + " iterations";
      table.add(cells, status);
      continue;
    }
    const bool exact_newton = row.flow.exact_newton == ExactNewtonOutcome::kSolved;
    any_exact_newton = any_exact_newton || exact_newton;
    cells.push_back((row.exact ? std::string("-") : std::to_string(row.flow.iterations)) + (exact_newton ? "*" : " "));
    cells.insert(cells.end(), {fixed(row.flow.slip, 6), fixed(row.V_wind, 6), fixed(row.theta_wind_deg, 2),
                               fixed(row.P_farm, 4), fixed(row.Q_farm, 4), fixed(row.Ploss, 4), fixed(row.Qloss, 4)});
    const std::string violation = band_violation(row, band);
    table.add(cells, violation == "below"   ? "  V below " + fixed(band.v_min, 3)
                     : violation == "above" ? "  V above " + fixed(band.v_max, 3)
                     : violation.empty()    ? ""
                                            : "  V below+above");
  }
  out << table.text();
  if (any_exact_newton) out << "* solved by the full Newton method after windflow's iteration failed\n";
}

Table sweep_table(const std::vector<SweepRow>& rows, const VoltageBand& band) {
  // Each farm's factor and its bus's shunts in Mvar; one farm's without its number.
  const std::size_t farms = rows.empty() ? 1 : rows[0].cap_Mvar.size();
  Table table;
  for (const char* quantity : {"shunt_scale", "cap_Mvar"})
    for (std::size_t k = 1; k <= farms; ++k)
      table.columns.push_back(quantity + (farms == 1 ? std::string() : "_farm" + std::to_string(k)));
  for (const char* column : {"speed_code", "speed_m_s", "Pm_pu", "status", "iterations", "slip", "V_wind_pu",
                             "theta_wind_deg", "P_farm_pu", "Q_farm_pu", "P_slack_pu", "Q_slack_pu", "Ploss_pu",
                             "Qloss_pu", "V_violation"})
    table.columns.push_back(column);
  // Figures to 1e-6 p.u., the speed to 0.1 m/s; a row that did not converge
  // has its status and no figure.
  auto figure = [](double value) { return Cell::fixed(value, 6); };
  for (const SweepRow& row : rows) {
    TableRow cells;
    for (std::size_t k = 0; k < farms; ++k)
      cells.push_back(row.shunt_scales.empty() ? Cell() : Cell::number(row.shunt_scales[k], 6));
    for (std::size_t k = 0; k < farms; ++k) cells.push_back(Cell::number(row.cap_Mvar[k], 6));
    cells.insert(cells.end(), {Cell::integer(row.speed_code), Cell::fixed(row.speed, 1), figure(row.Pm),
                               Cell::text(status_text(row))});
    if (row.converged()) {
      cells.push_back(row.exact ? Cell() : Cell::integer(row.flow.iterations));
      for (double value : {row.flow.slip, row.V_wind, row.theta_wind_deg, row.P_farm, row.Q_farm, row.P_slack,
                           row.Q_slack, row.Ploss, row.Qloss})
        cells.push_back(figure(value));
      cells.push_back(Cell::text(band_violation(row, band)));
    }
    cells.resize(table.columns.size());
    table.rows.push_back(cells);
  }
  return table;
}

}  // namespace windflow
