#include "study/limit_causes.h"

#include <cmath>
#include <limits>

#include "network/admittance.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/linear_solver.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// Where every listed speed has an operating point, the capacitor search
// turned on the voltage; where not, on the end of the flows.
CapacitorBound bound_at(const std::vector<WindFarm>& farms, const Network& net, double mvar,
                        const LinearSolverFactory& solvers, bool q_limits) {
  return farms_voltage_range(farms, net, mvar, solvers, q_limits) ? CapacitorBound::kVoltage : CapacitorBound::kNoFlow;
}

}  // namespace

void explain_capacitor_limits(const std::vector<WindFarm>& farms, const Network& net, LimitStudy& study,
                              const LinearSolverFactory& solvers) {
  const double step = kCapacitorResolutionMvar;
  auto explain = [&](double mvar, bool lower) {
    if (lower && mvar == 0.0) return CapacitorBound::kNoneNeeded;
    if (std::isinf(mvar)) return CapacitorBound::kUnbounded;
    // Absent: the search found no size from 0 on; at 0 itself, what failed.
    if (std::isnan(mvar)) return bound_at(farms, net, 0.0, solvers, study.options.q_limits);
    return bound_at(farms, net, lower ? mvar - step : mvar + step, solvers, study.options.q_limits);
  };
  study.Q_cap_min_bound = explain(study.Q_cap_min_mvar, true);
  study.Q_cap_max_bound = explain(study.Q_cap_max_mvar, false);
}

std::string no_solution_cause(const std::vector<WindFarm>& farms, const Network& net, const LinearSolverFactory& solvers) {
  // Without the farms: a machine without magnetising reactance draws nothing at slip 0.
  std::vector<WindFarm> unmagnetised = farms;
  for (WindFarm& farm : unmagnetised) farm.Xm = std::numeric_limits<double>::infinity();
  std::vector<PlacedFarm> without = place_farms(unmagnetised, net, strongest_wind().speed);
  for (PlacedFarm& farm : without) farm.Pm = 0.0;
  const Admittance Y = build_admittance(net);
  FlowEquations eq(net, Y, without);
  ExactNewton newton(eq, solvers);
  FlowState x = eq.start_state();
  if (!newton.solve(x, 0.0).converged) return "the network has no power flow solution, even without the farm";
  const WindFarm& farm = farms[0];
  if (farms.size() > 1)
    return "no power flow solution with the farms' machines connected at slip 0: the network solves without them, "
           "but not with their magnetising draw";
  return "no power flow solution with the farm's " + std::to_string(farm.N) +
         " machines connected at slip 0: the network solves without them, but not with their magnetising draw "
         "(a susceptance of " + significant(1.0 / farm.Xm, 4) + " p.u. at the wind bus)";
}

}  // namespace windflow
