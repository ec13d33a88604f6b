#include "study/sweep.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "solver/bus_powers.h"
#include "input/network_file.h"
#include "solver/continuation.h"
#include "solver/fallback.h"
#include "solver/flow_equations.h"
#include "solver/injections.h"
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

}  // namespace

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

std::vector<SweepRow> sweep_plant(const Plant& plant, const std::vector<double>& shunt_scales,
                                  const LinearSolverFactory& solvers) {
  std::vector<double> factors = shunt_scales;
  const bool own_factors = factors.empty();
  if (own_factors) factors.push_back(plant.farms[0].shunt_scale);
  const int strongest = strongest_wind().speed;
  std::vector<SweepRow> rows;
  for (double factor : factors) {
    Network net = plant.as_written;
    std::vector<PlacedFarm> placed;
    for (WindFarm farm : plant.farms) {
      if (!own_factors) farm.shunt_scale = factor;
      net = with_farm(net, farm);
      placed.push_back({farm, net.index_of(farm.bus), mechanical_power(strongest, farm)});
    }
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
      for (std::size_t f = 0; f < placed.size(); ++f) {
        const GeneratorPower gen = generator_power(x.V[placed[f].bus], x.slip[f], placed[f].farm);
        row.P_farm += gen.Pe;
        row.Q_farm += gen.Qe;
      }
      Injections injections(Y);
      injections.update(x.V, x.theta);
      for (int k = 0; k < net.bus_count(); ++k)
        if (net.buses[k].type == BusType::kSlack) {
          row.P_slack = injections.P(k) + net.buses[k].Pl;
          row.Q_slack = injections.Q(k) + net.buses[k].Ql;
        }
      const Losses losses = network_losses(net, x.V, x.theta);
      row.Ploss = losses.Ploss;
      row.Qloss = losses.Qloss;
      rows.push_back(row);
    }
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

std::string band_violation(const SweepRow& row, const VoltageBand& band) {
  if (!row.converged()) return "";
  const bool below = row.V_farm_low < band.v_min, above = row.V_farm_high > band.v_max;
  return below && above ? "below and above" : below ? "below" : above ? "above" : "";
}

void write_sweep_table(std::ostream& out, const std::vector<SweepRow>& rows, const VoltageBand& band) {
  // Fewer columns and digits than the CSV, so that a row fits a console of
  // 100 columns: powers to 1e-4 p.u. (10 kW), angles to 0.01 degree, no
  // slack bus.  A row solved by the full Newton method is starred.
  out << std::setw(5) << "scale" << std::setw(6) << "speed" << std::setw(8) << "Pm" << std::setw(5) << "iter"
      << std::setw(10) << "slip" << std::setw(9) << "V_wind" << std::setw(8) << "theta" << std::setw(9) << "P_farm"
      << std::setw(9) << "Q_farm" << std::setw(8) << "Ploss" << std::setw(8) << "Qloss" << "\n";
  out << std::setw(5) << "" << std::setw(6) << "m/s" << std::setw(8) << "p.u." << std::setw(5) << "" << std::setw(10)
      << "" << std::setw(9) << "p.u." << std::setw(8) << "deg" << std::setw(9) << "p.u." << std::setw(9) << "p.u."
      << std::setw(8) << "p.u." << std::setw(8) << "p.u." << "\n";
  bool any_exact_newton = false;
  for (const SweepRow& row : rows) {
    std::ostringstream line;
    line.setf(std::ios::fixed, std::ios::floatfield);
    line << std::setw(5) << significant(row.shunt_scale, 6) << std::setprecision(1) << std::setw(6) << row.speed
         << std::setprecision(4) << std::setw(8) << row.Pm;
    if (row.converged()) {
      const bool exact_newton = row.flow.exact_newton == ExactNewtonOutcome::kSolved;
      any_exact_newton = any_exact_newton || exact_newton;
      line << std::setw(4);
      if (row.exact)
        line << "-";
      else
        line << row.flow.iterations;
      line << (exact_newton ? "*" : " ") << std::setprecision(6) << std::setw(10) << row.flow.slip << std::setw(9)
           << row.V_wind << std::setprecision(2) << std::setw(8) << row.theta_wind_deg << std::setprecision(4)
           << std::setw(9) << row.P_farm << std::setw(9) << row.Q_farm << std::setw(8) << row.Ploss << std::setw(8)
           << row.Qloss;
      const std::string violation = band_violation(row, band);
      line << std::setprecision(3);
      if (violation == "below")
        line << "  V below " << band.v_min;
      else if (violation == "above")
        line << "  V above " << band.v_max;
      else if (!violation.empty())
        line << "  V below+above";
    } else {
      line << "  " << status_text(row);
      if (!row.exact) line << " after " << row.flow.iterations << " iterations";
    }
    out << line.str() << "\n";
  }
  if (any_exact_newton) out << "* solved by the full Newton method after windflow's iteration failed\n";
}

void write_sweep_csv(std::ostream& out, const std::vector<SweepRow>& rows, const VoltageBand& band) {
  out << "shunt_scale,speed_code,speed_m_s,Pm_pu,status,iterations,slip,V_wind_pu,theta_wind_deg,"
         "P_farm_pu,Q_farm_pu,P_slack_pu,Q_slack_pu,Ploss_pu,Qloss_pu,V_violation\n";
  for (const SweepRow& row : rows) {
    std::ostringstream line;
    line.setf(std::ios::fixed, std::ios::floatfield);
    line.precision(6);
    line << significant(row.shunt_scale, 6) << "," << row.speed_code << "," << std::setprecision(1) << row.speed << ","
         << std::setprecision(6) << row.Pm << "," << status_text(row) << ",";
    if (row.converged()) {
      if (!row.exact) line << row.flow.iterations;
      line << "," << row.flow.slip << "," << row.V_wind << "," << row.theta_wind_deg << ","
           << row.P_farm << "," << row.Q_farm << "," << row.P_slack << "," << row.Q_slack << "," << row.Ploss << ","
           << row.Qloss << "," << band_violation(row, band);
    } else {
      line << ",,,,,,,,,,";
    }
    out << line.str() << "\n";
  }
}

}  // namespace windflow
