// The farm's operating curve: the network solved at every listed wind speed,
// for one or several factors on the wind bus's shunt susceptance, or
// capacitors of given sizes in its place.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "iteration/result.h"
#include "model/farm.h"
#include "model/network.h"
#include "platform/table.h"
#include "solver/linear_solver.h"
#include "study/plant_input.h"
#include "study/solving.h"
#include "study/voltage_band.h"

namespace windflow {

struct SweepRow {
  std::size_t sweep = 0;            // which of the study's sweeps (SweepOptions: a factor or a capacitor)
  // Each farm's factor on the shunts at its bus; empty where a capacitor of
  // cap_Mvar replaces those shunts.
  std::vector<double> shunt_scales;
  std::vector<double> cap_Mvar;     // the shunts at each farm's bus, Mvar at 1 p.u.
  int speed_code = 0;     // what one types at windflow's prompt; 0 is the rated speed
  double speed = 0.0;     // m/s, the rated speed shown as 13.5
  double Pm = 0.0;        // farm's mechanical power (every farm's together)
  PowerFlowResult flow;   // status, iterations and the converged slip (the first farm's)
  // Without the reactive limits held: the PV buses whose generators are
  // beyond them at this point.
  std::vector<int> beyond_q_limits;
  bool exact = false;     // solved on the stable branch by the exact engine, not windflow's iteration
  // The rest only when the power flow converged, as windflow prints them.
  double V_wind = 0.0;  // at the first farm's bus
  double V_farm_low = 0.0;   // the lowest and highest voltage of the farms' buses
  double V_farm_high = 0.0;
  double theta_wind_deg = 0.0;
  double P_farm = 0.0;  // every farm's together
  double Q_farm = 0.0;
  double P_slack = 0.0;
  double Q_slack = 0.0;
  double Ploss = 0.0;
  double Qloss = 0.0;

  bool converged() const { return flow.status == PowerFlowStatus::kConverged; }
};

struct SweepOptions {
  // Factors on the susceptance of the shunts at the farms' buses, one sweep
  // each; empty: each farm file's own.
  std::vector<double> shunt_scales;
  Solving solving;  // the exact engine's
  // Instead of the factors: capacitors, one sweep each, of these Mvar at
  // 1 p.u. at every farm's bus in place of the shunts there.
  std::vector<double> cap_Mvar;
  // The farms' stable branch within the generators' reactive limits, a PV
  // bus made PQ where it reaches one (study/limited_branch.h).
  bool q_limits = false;
};

// Every listed speed in increasing order, for each sweep in turn.  Where
// windflow takes the plant (its own format, one farm, at most 20 buses) each
// speed is solved as windflow solves it; any other network and any number of
// farms by the exact engine on the stable branch, one trace through every
// listed speed's power.
std::vector<SweepRow> study_sweep(const Plant& plant, const SweepOptions& options);

// The sweeps of the options in their order: the plant each solves, its
// farms' factors (or a capacitor's Mvar in place of their shunts).
struct Sweep {
  Plant plant;
  std::vector<double> shunt_scales;  // empty for a capacitor
  double cap_Mvar = 0.0;
};
std::vector<Sweep> sweeps_of(const Plant& plant, const SweepOptions& options);

// The farms' buses whose shunts a factor of --shunt-scale cannot scale (they
// have none), by their numbers, each once.
std::vector<int> buses_without_shunts(const Plant& plant);

// The status of a row in a few words ("converged", "no convergence", ...).
const char* status_text(const SweepRow& row);

// Where a solved row's farm buses leave the band: "below", "above", both
// ("below and above", several farms), or "" within it.
std::string band_violation(const SweepRow& row, const VoltageBand& band);

// Aligned columns with a units line; a row outside the band says so.
void write_sweep_table(std::ostream& out, const std::vector<SweepRow>& rows, const VoltageBand& band = {});

// sweep.csv: one row per sweep and speed, each farm's factor and its bus's
// shunts in Mvar first; a row that did not converge has its status and
// empty numeric fields.  The last column, V_violation, is the band's
// violation.
Table sweep_table(const std::vector<SweepRow>& rows, const VoltageBand& band = {});

}  // namespace windflow
