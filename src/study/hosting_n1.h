// The hosting capacity that stays secure with any one element out (N-1): for
// each candidate bus, the smallest over the intact network and every
// contingency of the largest farm the network can take there, the intact
// network held to its normal limits, each network after an outage to the
// emergency ones.
//
// An outage that cuts the bus off from the slack trips the farm (radial) and
// does not bind it; nor does one after which the network has no operating
// point without the farm (base_infeasible).  The screen (docs/model.md): each
// outage's trace of the farm's size stops at its first point past the intact
// network's N_host; where every point up to there is within the limits, the
// outage cannot bind, since a trace's points up to any of them are those of
// the whole trace.  Only the others are followed to their limit.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/table.h"
#include "solver/flow_equations.h"
#include "study/contingency.h"
#include "study/hosting.h"
#include "study/plant_input.h"

namespace windflow {

struct N1Options {
  HostingOptions hosting;  // the intact network's limits, and the study's solving (its jobs the outages at once)
  EmergencyLimits limits;  // after an outage
};

// One outage at one bus.
enum class OutageHost {
  kBinds,           // traced to its limit, below the intact network's N_host
  kScreened,        // within every limit past the intact network's N_host: cannot bind
  kRadial,          // the bus cut off from the slack: the farm trips
  kBaseInfeasible,  // no operating point without the farm
  kNotFollowed,     // the trace of the farm's size could not be followed
};

const char* outage_host_name(OutageHost status);

struct OutageAtBus {
  OutageHost status = OutageHost::kScreened;
  HostingBus row;   // kBinds: the bus's row in the network after the outage; kScreened: N_host the bound
  std::string element;  // kBinds: the element that binds, as the files name it (host_element_name)
  std::string note;     // what the outage cut off
};

// A bus of the N-1 map.
struct N1Bus {
  int N_host = 0;        // N_host_n1
  int contingency = -1;  // the contingency that gives it, -1 the intact network (first where several tie)
  HostingBus binding;    // that network's row at the bus
  std::string element;   // the element that binds there
};

struct N1Study {
  std::vector<HostingBus> intact;  // host_farm's row of each bus
  std::vector<N1Bus> buses;
  // Every contingency at the first of the buses (the farm's own), in the
  // order of the list; none where the intact network's N_host there is not
  // known.
  std::vector<OutageAtBus> first_bus;
  // Without q_limits: the PV buses (the intact network's indices) whose
  // generators are beyond their reactive limits at the N_host of an outage
  // that binds, in bus order.
  std::vector<int> beyond_q_limits;
  long long pairs = 0;     // buses times contingencies
  long long screened = 0;  // of them screened out
  long long binding = 0;   // traced to their limit below the intact N_host
};

// The intact network's part of the N-1 map of `buses`: host_farm's row of
// each bus, and the network without farms solved, where every network after
// an outage starts from.  A study of the buses under several groups of the
// contingencies (a cluster's tasks) finds it once and shares it.
struct N1Intact {
  std::vector<HostingBus> rows;
  bool warm = false;  // `start` solved
  FlowState start;
};

N1Intact host_farm_intact(const Plant& plant, const std::vector<int>& buses, const N1Options& options);

// The N-1 map of `buses` (indices; the first the farm's own where the study
// has one): the intact map first, then the contingencies
// options.hosting.solving.jobs at once, each on solvers of its own, so that
// the study is the same for any jobs.  `progress` is told of the pairs of a
// bus and a contingency done (count, total) from whichever thread.
N1Study host_farm_n1(const Plant& plant, const std::vector<int>& buses, const std::vector<Contingency>& contingencies,
                     const N1Options& options, const std::function<void(long long, long long)>& progress = {});
// The same from the buses' intact part (host_farm_intact of the same plant,
// buses and options).
N1Study host_farm_n1(const Plant& plant, const N1Intact& intact, const std::vector<int>& buses,
                     const std::vector<Contingency>& contingencies, const N1Options& options,
                     const std::function<void(long long, long long)>& progress = {});

// The columns of each bus after the intact ones of hosting.csv (`table`,
// whose row r is the study's bus of_row[r]): N_host_n1, P_host_n1_MW,
// n1_contingency ("none" where the intact network binds), n1_limited_by,
// n1_element, n1_element_value.
void add_n1_columns(Table& table, const Plant& plant, const N1Study& study,
                    const std::vector<Contingency>& contingencies, const std::vector<std::size_t>& of_row);

// The same of the farm's own bus (the study's first) as rows of
// summary.csv, before its notes, with the contingencies counted by what they
// did there.
void add_n1_summary(Table& summary, const Plant& plant, const N1Study& study,
                    const std::vector<Contingency>& contingencies);

// contingencies.csv of the farm's own bus: a row per contingency, those that
// bind first, by their N_host (in the list's order where equal), then those
// that do not (screened, radial, base_infeasible, not_followed, each in the
// list's order: N_host_at_least the intact network's for a screened one).
Table n1_contingency_table(const Plant& plant, const N1Study& study, const std::vector<Contingency>& contingencies);

// Without options.hosting.q_limits, the warning of the PV buses (indices of
// `net`, the intact network) beyond their generators' reactive limits at the
// N_host of an outage that binds; empty where there are none.
std::string n1_q_limits_warning(const Network& net, const std::vector<int>& beyond);

// The console's lines of the farm's own bus.
void write_n1_summary(std::ostream& out, const Plant& plant, const N1Study& study,
                      const std::vector<Contingency>& contingencies, const EmergencyLimits& limits);

}  // namespace windflow
