// A contingency analysis of the flow: the farms at their given size under
// each single outage, the network held to its emergency limits; for each
// outage whether the operating point exists on the farms' stable branch,
// the lowest and highest voltage, the branch loaded most.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/table.h"
#include "study/contingency.h"
#include "study/flow.h"
#include "study/plant_input.h"
#include "study/solving.h"

namespace windflow {

enum class OutageStatus {
  kSolved,          // every farm at its power
  kRadial,          // a farm's bus cut off from the slack: that farm tripped, the rest solved
  kNoPoint,         // the farms' stable branch ends before their power
  kBaseInfeasible,  // no operating point even without the farms
};

const char* outage_status_name(OutageStatus status);

struct OutageFlow {
  OutageStatus status = OutageStatus::kSolved;
  double lambda_max = 1.0;  // kNoPoint: the share of the farms' power where their branch ends
  // Solved (or radial): the voltages by bus number, and the branch loaded
  // most, against its emergency rating where the network has ratings, else
  // by its apparent power (the larger end's).
  double V_min = 0.0;
  int V_min_bus = 0;
  double V_max = 0.0;
  int V_max_bus = 0;
  int buses_outside_band = 0;
  bool has_ratings = false;
  int most_loaded = -1;  // the intact network's branch
  double S_most = 0.0;   // per unit
  double rating_most = 0.0;
  int branches_over_rating = 0;
  std::string note;  // what the outage cut off, the farms tripped
  // Without options.q_limits: the PV buses (the intact network's indices)
  // whose generators are beyond their reactive limits at the point.
  std::vector<int> beyond_q_limits;
};

// Each contingency solved, `solving.jobs` at once; `progress` told of each
// done (count, total) from whichever thread solved it.  The same results
// whatever the jobs.
std::vector<OutageFlow> flow_under_outages(const Plant& plant, const FlowOptions& options,
                                           const std::vector<Contingency>& contingencies,
                                           const EmergencyLimits& limits, const Solving& solving,
                                           const std::function<void(int, int)>& progress = {});

// contingencies.csv: contingency,kind,from,to,circuit,status,lambda_max,
// V_min_pu,V_min_bus,V_max_pu,V_max_bus,buses_outside_band,max_loading_branch,
// max_loading_MVA,max_loading_rating_MVA,max_loading_pct,branches_over_rating,note
Table outage_flow_table(const Plant& plant, const std::vector<Contingency>& contingencies,
                        const std::vector<OutageFlow>& rows);

// Without options.q_limits, the warning of the PV buses beyond their
// generators' reactive limits at any outage's point; empty where there are
// none.
std::string outage_q_limits_warning(const Plant& plant, const std::vector<OutageFlow>& rows);

// The console's lines: how many outages each way, the worst voltage and the
// branch loaded most with the outage that gives each.
void write_outage_flow_summary(std::ostream& out, const Plant& plant, const std::vector<Contingency>& contingencies,
                               const std::vector<OutageFlow>& rows, const EmergencyLimits& limits);

}  // namespace windflow
