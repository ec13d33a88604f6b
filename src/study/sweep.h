// The farm's operating curve: the network solved at every listed wind speed,
// for one or several factors on the wind bus's shunt susceptance.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/farm.h"
#include "model/network.h"
#include "solver/result.h"

namespace windflow {

struct SweepRow {
  double shunt_scale = 0.0;
  int speed_code = 0;     // what one types at windflow's prompt; 0 is the rated speed
  double speed = 0.0;     // m/s, the rated speed shown as 13.5
  double Pm = 0.0;        // farm's mechanical power
  PowerFlowResult flow;   // status, iterations and the converged slip
  // The rest only when the power flow converged, as windflow prints them.
  double V_wind = 0.0;
  double theta_wind_deg = 0.0;
  double P_farm = 0.0;
  double Q_farm = 0.0;
  double P_slack = 0.0;
  double Q_slack = 0.0;
  double Ploss = 0.0;
  double Qloss = 0.0;

  bool converged() const { return flow.status == PowerFlowStatus::kConverged; }
};

// Every listed speed in increasing order, for each factor on the wind bus's
// shunts in turn; an empty list takes the farm file's own factor.  The network
// is as written, without the farm file's factor (model/farm.h applies it).
std::vector<SweepRow> sweep_wind_speeds(const WindFarm& farm, const Network& as_written,
                                        const std::vector<double>& shunt_scales);

// The status of a row in a few words ("converged", "no convergence", ...).
const char* status_text(const SweepRow& row);

// Aligned columns with a units line.
void write_sweep_table(std::ostream& out, const std::vector<SweepRow>& rows);

// A header row and one row per speed; a row that did not converge has its
// status and empty numeric fields.
void write_sweep_csv(std::ostream& out, const std::vector<SweepRow>& rows);

}  // namespace windflow
