// How much wind the bus can take: the largest power the farm can deliver into
// the network, how many of its turbines the bus can carry at the strongest
// wind, and the capacitor at the wind bus that keeps its voltage within limits
// at every listed wind speed.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/continuation.h"
#include "platform/table.h"
#include "solver/linear_solver.h"
#include "study/hosting.h"
#include "study/network_limits.h"
#include "study/plant_input.h"
#include "study/qv_curve.h"
#include "study/solving.h"
#include "study/voltage_band.h"

namespace windflow {

struct LimitOptions {
  VoltageBand band;  // the wind bus's, and every bus's for the hosting capacity
  BaseViolations base_violations = BaseViolations::kNoWorse;
  // Every trace within the generators' reactive limits (study/limited_branch.h).
  bool q_limits = false;
  // The study's parts (the curve, N_max, the Q-V curve, the capacitors)
  // solved solving.jobs at once, each in a thread of its own.
  Solving solving;
};

// The hosting capacity's options of a limit study's: its band, its rule for
// the base case's violations, its reactive limits and its solving.
HostingOptions hosting_options(const LimitOptions& options);

// A point of the farm's P-V curve at its bus.
struct CurvePoint {
  double s = 0.0;
  double P = 0.0;  // the farm's power into its bus
  double Q = 0.0;
  double V = 0.0;      // wind bus voltage
  double theta = 0.0;  // radians
};

// Where the farm's stable branch ends: the largest power it can deliver into
// the network, at the nose of its curve or at a fold of the network.
struct Nose {
  double s = 0.0;  // the slip there, the farm's critical slip in this network
  double P = 0.0;
  double V = 0.0;
  BranchEnd end = BranchEnd::kNose;
};

// The capacitor search's resolution: each size it reports is within this of
// the boundary it searched for.
constexpr double kCapacitorResolutionMvar = 1e-6;

// What bounds a capacitor size of the study.
enum class CapacitorBound {
  kNotExplained,  // not looked at (study/limit_causes.h fills it in)
  kNoneNeeded,    // Q_cap_min is 0: the wind bus is within the limit without one
  kVoltage,       // one step beyond, the voltage limit is crossed (absent: no size meets it)
  kNoFlow,        // one step beyond, some listed speed has no operating point any more
                  // (absent: without a capacitor some listed speed has none, nor with any size searched)
  kUnbounded,     // every size searched keeps the limit
};

struct CurveSample {
  CurvePoint point;
  bool stable = false;  // slip within the critical slip
};

struct LimitStudy {
  // False where the flow with the farms at slip 0 has no solution; the
  // reason then says why in one line, and the figures are empty.
  bool solved = false;
  std::string no_solution;
  int N = 0;
  int bus = 0;
  double P_strongest = 0.0;  // N times the table's largest per-turbine power
  Nose nose;
  double margin = 0.0;  // nose.P / P_strongest
  std::vector<int> undeliverable_speeds;  // listed speeds whose power is above the nose
  int N_max = 0;
  LimitOptions options;
  // Mvar at 1 p.u. added at the wind bus; NaN where no size keeps the limit,
  // infinite where every size searched keeps it.
  double Q_cap_min_mvar = 0.0;
  double Q_cap_max_mvar = 0.0;
  CapacitorBound Q_cap_min_bound = CapacitorBound::kNotExplained;  // study/limit_causes.h
  CapacitorBound Q_cap_max_bound = CapacitorBound::kNotExplained;
  double wind_bus_capacitance = 0.0;  // p.u.: the files' shunts at the wind bus plus Q_cap_min
  double magnetising_susceptance = 0.0;  // 1/Xm of the farm, p.u.
  std::vector<CurveSample> curve;
  // The Q-V curve of the first farm's bus at the strongest wind.
  QvCurve qv;
  // The listed speeds' operating points (speed code, power), for the plot.
  std::vector<std::pair<int, double>> speed_powers;
  // The hosting capacity of the first farm's bus (study/hosting.h), with the
  // names of its binding element and of each of its base violations.
  HostingBus host;
  // Without options.q_limits: the PV buses whose generators are beyond their
  // reactive limits at the nose (study/reactive_limits.h).
  std::vector<int> beyond_q_limits_at_nose;
  std::string host_element;
  std::vector<std::string> base_violation_elements;
};

// The search says how far it is, now and then.
using Progress = std::function<void(const std::string&)>;

// The study of the plant's first farm, the others at their power: its N_max
// with them, the capacitor at its bus; the powers are every farm's together,
// scaled as one.
LimitStudy study_limit(const Plant& plant, const LimitOptions& options, const Progress& progress = {});

// The largest power the farms can deliver into the network (the end of their
// stable branch), with the first farm's slip and voltage there; none where
// the network has no solution even with the farms at zero power.
std::optional<Nose> farms_limit(const std::vector<WindFarm>& farms, const Network& net,
                                const LinearSolverFactory& solvers, bool q_limits = false);

// The study's P-V curve alone (its nose, the curve and the listed speeds'
// powers on it, with N, bus, P_strongest and margin): what the farms' bus
// shows as the wind changes, without the searches of the whole study.
LimitStudy study_curve(const Plant& plant, const LimitOptions& options);

// The lowest and the highest wind bus voltage over the listed speeds with a
// capacitor of `added_mvar` at the first farm's bus; none where some listed
// speed has no operating point on the stable branch.
struct VoltageRange {
  double low = 0.0;
  double high = 0.0;
};
std::optional<VoltageRange> farms_voltage_range(const std::vector<WindFarm>& farms, const Network& net,
                                                double added_mvar, const LinearSolverFactory& solvers,
                                                bool q_limits = false);

// The console's summary and summary.csv: figures of 12 significant digits,
// options of 6; an absent figure is "none" on the console and an empty value
// in the CSV, with a `note` row that says why.  Neither ever shows nan or inf.
// Both begin with the hosting capacity of the farm's bus and the base case's
// violations.
void write_limit_summary(std::ostream& out, const LimitStudy& study);
// The files, each a table (platform/table.h): summary.csv (quantity,value),
// limit.csv (the P-V curve) and qv.csv (the Q-V curve).
Table limit_summary_table(const LimitStudy& study);

// Without options.q_limits, the PV buses beyond their generators' reactive
// limits at P_max or N_host (hosting_q_limits_warning says so).
std::set<int> beyond_q_limits(const LimitStudy& study);
Table limit_curve_table(const LimitStudy& study);
Table qv_table(const LimitStudy& study);
// base_violations.csv: kind (voltage, thermal), element, value and limit
// (p.u. for a voltage, MVA for a loading), worst first.
Table base_violations_table(const LimitStudy& study);
// The plot: the P-V curve with the listed speeds' powers, the band and
// P_max; the P-s curve with its critical slip; the Q-V curve with its margin.
// `title` names the network and the farms.
std::string limit_plot_script(const LimitStudy& study, const std::string& title);

}  // namespace windflow
