#include "study/sweep.h"

#include <algorithm>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/columns.h"
#include "platform/number_text.h"
#include "solver/solved_state.h"
#include "input/network_file.h"
#include "solver/continuation.h"
#include "solver/fallback.h"
#include "solver/flow_equations.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

std::vector<int> speeds_in_order() {
  std::vector<int> codes;
  for (const TurbinePower& entry : kPowerTable) codes.push_back(entry.speed);
  std::sort(codes.begin(), codes.end(), [](int a, int b) { return shown_speed(a) < shown_speed(b); });
  return codes;
}

// The power flow at the speed, solved as windflow solves it, without its report.
SweepRow solve_at(const WindFarm& farm, const Network& net, const Admittance& Y, int code) {
  SweepRow row;
  row.shunt_scale = farm.shunt_scale;
  row.speed_code = code;
  row.speed = shown_speed(code);
  row.Pm = mechanical_power(code, farm);
  JointWorkspace ws(net, Y);
  IterationLog quiet;
  row.flow = solve_operating_point(net, Y, farm, row.Pm, ws, quiet);
  if (!row.converged()) return row;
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
  return row;
}

// Each speed as windflow solves it; the network as written, the factor
// applied for each sweep (model/farm.h).
std::vector<SweepRow> sweep_wind_speeds(const WindFarm& file_farm, const Network& as_written,
                                        const std::vector<double>& shunt_scales) {
  std::vector<double> factors = shunt_scales;
  if (factors.empty()) factors.push_back(file_farm.shunt_scale);
  std::vector<SweepRow> rows;
  for (double factor : factors) {
    WindFarm farm = file_farm;
    farm.shunt_scale = factor;
    const Network net = with_farm(as_written, farm);
    const Admittance Y = build_admittance(net);
    for (int code : speeds_in_order()) rows.push_back(solve_at(farm, net, Y, code));
  }
  return rows;
}

bool windflow_takes(const Plant& plant) {
  return !plant.from_case && plant.farms.size() == 1 && plant.net.bus_count() <= kMaxBuses;
}

// By the exact engine: a factor of the list applies to the shunts at every
// farm's bus; an empty list takes each farm file's own.
std::vector<SweepRow> sweep_plant(const Plant& plant, const std::vector<double>& shunt_scales,
                                  const LinearSolverFactory& solvers) {
  std::vector<double> factors = shunt_scales;
  const bool own_factors = factors.empty();
  if (own_factors) factors.push_back(plant.farms[0].shunt_scale);
  const int strongest = strongest_wind().speed;
  std::vector<SweepRow> rows;
  for (double factor : factors) {
    std::vector<WindFarm> farms = plant.farms;
    for (WindFarm& farm : farms)
      if (!own_factors) farm.shunt_scale = factor;
    const Network net = plant_of(farms, plant.as_written).net;
    const std::vector<PlacedFarm> placed = place_farms(farms, net, strongest);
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
    const StableBranch branch = follow_stable_branch(eq, solvers, options, eq.start_state());
    for (int code : speeds_in_order()) {
      SweepRow row;
      row.exact = true;
      row.shunt_scale = factor;
      row.speed_code = code;
      row.speed = shown_speed(code);
      const double lambda = turbine_power(code) / per_turbine;
      for (const PlacedFarm& f : placed) row.Pm += mechanical_power(code, f.farm);
      const BranchPoint* stop = nullptr;
      for (const BranchPoint& b : branch.stops)
        if (b.lambda == lambda) stop = &b;
      if (!stop) {
        row.flow.status = PowerFlowStatus::kNoConvergence;
        row.flow.exact_newton = branch.end == BranchEnd::kNoBaseSolution ? ExactNewtonOutcome::kNoNetworkSolution
                               : branch.end == BranchEnd::kStalled       ? ExactNewtonOutcome::kNotFound
                                                                         : ExactNewtonOutcome::kBeyondLimit;
        rows.push_back(row);
        continue;
      }
      const FlowState& x = stop->x;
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
      const SolvedState state = solved_state(net, Y, placed, x);
      row.P_farm = state.P_farms;
      row.Q_farm = state.Q_farms;
      row.P_slack = state.P_slack();
      row.Q_slack = state.Q_slack();
      row.Ploss = state.P_loss;
      row.Qloss = state.Q_loss;
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace

std::vector<SweepRow> study_sweep(const Plant& plant, const SweepOptions& options) {
  return windflow_takes(plant) ? sweep_wind_speeds(plant.farms[0], plant.as_written, options.shunt_scales)
                               : sweep_plant(plant, options.shunt_scales, options.solving.solvers);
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
  Columns table({{5}, {6}, {8}, {5}, {10}, {9}, {8}, {9}, {9}, {8}, {8}});
  table.add({"scale", "speed", "Pm", "iter", "slip", "V_wind", "theta", "P_farm", "Q_farm", "Ploss", "Qloss"});
  table.add({"", "m/s", "p.u.", "", "", "p.u.", "deg", "p.u.", "p.u.", "p.u.", "p.u."});
  bool any_exact_newton = false;
  for (const SweepRow& row : rows) {
    std::vector<std::string> cells{significant(row.shunt_scale, 6), fixed(row.speed, 1), fixed(row.Pm, 4)};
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
  Table table{{"shunt_scale", "speed_code", "speed_m_s", "Pm_pu", "status", "iterations", "slip", "V_wind_pu",
               "theta_wind_deg", "P_farm_pu", "Q_farm_pu", "P_slack_pu", "Q_slack_pu", "Ploss_pu", "Qloss_pu",
               "V_violation"},
              {}};
  // Figures to 1e-6 p.u., the speed to 0.1 m/s; a row that did not converge
  // has its status and no figure.
  auto figure = [](double value) { return Cell::fixed(value, 6); };
  for (const SweepRow& row : rows) {
    TableRow cells{Cell::number(row.shunt_scale, 6), Cell::integer(row.speed_code), Cell::fixed(row.speed, 1),
                   figure(row.Pm), Cell::text(status_text(row))};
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
