// How much wind the bus can take: the largest power the farm can deliver into
// the network, how many of its turbines the bus can carry at the strongest
// wind, and the capacitor at the wind bus that keeps its voltage within limits
// at every listed wind speed.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "network/admittance.h"
#include "solver/farm_curve.h"

namespace windflow {

struct LimitOptions {
  double v_min = 0.95;
  double v_max = 1.05;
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
  CapacitorBound Q_cap_min_bound = CapacitorBound::kNotExplained;
  CapacitorBound Q_cap_max_bound = CapacitorBound::kNotExplained;
  double wind_bus_capacitance = 0.0;  // p.u.: the files' shunts at the wind bus plus Q_cap_min
  double magnetising_susceptance = 0.0;  // 1/Xm of the farm, p.u.
  std::vector<CurveSample> curve;
  // The listed speeds' operating points (speed code, power), for the plot.
  std::vector<std::pair<int, double>> speed_powers;
};

// The search says how far it is, now and then.
using Progress = std::function<void(const std::string&)>;

// The network as windflow reads it (the farm file's factor applied).  Returns
// false when the network has no solution even without the farm's power.
bool study_limit(const WindFarm& farm, const Network& net, const LimitOptions& options, LimitStudy& study,
                 const Progress& progress = {});

// The largest power the farm of `farm` can deliver into the network (the
// nose), and its slip and voltage; false when the network has no solution.
bool farm_limit(const WindFarm& farm, const Network& net, const Admittance& Y, Nose& nose);

// The lowest and the highest wind bus voltage over the listed speeds with
// `added_mvar` of capacitor at the wind bus; false when some listed speed has
// no operating point.
bool wind_bus_voltage_range(const WindFarm& farm, const Network& net, double added_mvar, double& V_low,
                            double& V_high);

// The console's summary and summary.csv: figures of 12 significant digits,
// options of 6; an absent figure is "none" on the console and an empty value
// in the CSV, with a `note` row that says why.  Neither ever shows nan or inf.
void write_limit_summary(std::ostream& out, const LimitStudy& study);
void write_summary_csv(std::ostream& out, const LimitStudy& study);
void write_limit_csv(std::ostream& out, const LimitStudy& study);
std::string limit_plot_script(const LimitStudy& study);

}  // namespace windflow
