// Where in the network a farm fits, and how large: the hosting capacity of
// each candidate bus for the first farm of the plant, the other farms held at
// their own power.  Three limits, each the largest number of the farm's
// turbines at the strongest wind:
//   stability   the end of the farm's stable branch as it grows (the
//               machines' nose, or a fold of the network);
//   voltage     every bus within v_min .. v_max;
//   thermal     no branch loaded above its rating, where the case gives
//               ratings;
// the buses and branches beyond their limits without the farm held to no
// worse than that (study/network_limits.h).  The smallest of the three is
// the bus's hosting capacity, and the element that binds it is named, with
// its value one turbine beyond.  One trace of the farm's size from 0
// turbines to its end gives all three.
#pragma once

#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "solver/continuation.h"
#include "platform/table.h"
#include "solver/linear_solver.h"
#include "study/plant_input.h"
#include "study/network_limits.h"
#include "study/solving.h"
#include "study/voltage_band.h"

namespace windflow {

struct HostingOptions {
  VoltageBand band;  // every bus's
  BaseViolations base_violations = BaseViolations::kNoWorse;
  // Every trace within the generators' reactive limits (study/limited_branch.h).
  bool q_limits = false;
  Solving solving;   // solving.jobs buses at once, each job with its own solvers
  // The end of the stable branch of the farm of the file at each bus
  // (P_max, its slip and voltage there); a study of the farm's size alone
  // goes without.
  bool file_farm_curve = true;
  // host_farm_below of one bus leaves the network to its trace to solve at
  // its start, one solve fewer; false: solved first, as for several buses,
  // so that a bus's figures are those of the same bus in any list (a map
  // split into parts gives the whole map's bit for bit).
  bool lone_bus_solved_by_trace = true;
};

enum class HostLimit { kStability, kVoltage, kThermal };

struct HostingBus {
  int bus = 0;  // index
  bool solved = false;  // false: no operating point with the other farms at their power
  bool base_solved = false;  // the network had one with the other farms, without this one
  // The farm of the file at this bus: the end of its stable branch.
  double P_max = 0.0;  // per unit
  double slip_at_P_max = 0.0;
  double V_at_P_max = 0.0;
  BranchEnd end = BranchEnd::kNose;
  // The largest farms, in turbines.
  int N_max = 0;  // stability: the end of the branch in the farm's size
  BranchEnd size_end = BranchEnd::kNose;
  int N_max_voltage = 0;
  bool has_ratings = false;
  int N_max_thermal = 0;
  int N_host = 0;
  HostLimit host_limited_by = HostLimit::kStability;
  // The element that binds N_host, with its value at N_host + 1 turbines
  // (binds_element false where the stability limit binds).
  bool binds_element = false;
  LimitValue binding;
  double turbine_MW = 0.0;  // one turbine's power at the strongest wind: P_host_MW is N_host of them
  int buses_outside_band = 0;
  // The network without the farm beyond its limits (NetworkLimits::base_violations).
  std::vector<LimitValue> base_violations;
  // Without q_limits: the PV buses whose generators are beyond their
  // reactive limits at N_host (study/reactive_limits.h).
  std::vector<int> beyond_q_limits;
  // host_farm_below: every point of the size's trace up to its first past the
  // bound within every limit; N_host is the bound, the farm at least so large.
  bool screened = false;
};

// The PQ buses of the network (every candidate), in bus order.
std::vector<int> candidate_buses(const Network& net);

// The hosting capacity of each of `buses` (indices).  `progress` is told of
// each bus done (count, total), from whichever thread solved it.
std::vector<HostingBus> host_farm(const Plant& plant, const std::vector<int>& buses, const HostingOptions& options,
                                  const std::function<void(int, int)>& progress = {});

// The hosting capacity of one bus (an index), solved with `solvers` alone: a
// bus of host_farm's map, for a network of the caller's (after an outage, say).
HostingBus host_bus(const Plant& plant, int bus, const HostingOptions& options, const LinearSolverFactory& solvers);

// For each of `buses`, only whether it hosts fewer than below[k] turbines:
// the farm's size traced to its first point past below[k] (the points up to
// there those of the whole trace); the bus's row as host_farm gives it where
// it hosts fewer, screened with N_host below[k] where the trace passes it
// within every limit.  On one thread, with `solvers`; the other farms' state
// solved once for all the buses.
std::vector<HostingBus> host_farm_below(const Plant& plant, const std::vector<int>& buses,
                                        const std::vector<int>& below, const HostingOptions& options,
                                        const LinearSolverFactory& solvers);

const char* host_limit_name(HostLimit limit);
// How the stable branch ends, as the files say it: nose, fold or q_limit.
const char* branch_end_name(BranchEnd end);

// The limit that binds a bus's hosting capacity as summary.csv names it:
// voltage, thermal, or the stability limit by the end of the branch (nose,
// fold).
const char* host_limit_word(const HostingBus& row);

// The binding element as the files name it ("branch 25-27", empty where the
// stability limit binds), and its value in p.u. (a voltage), MVA or Mvar.
std::string host_element_name(const Network& net, const HostingBus& row);

// hosting.csv: bus,name,P_max_MW,N_max,slip_at_P_max,V_at_P_max_pu,limited_by,
// N_max_voltage,N_max_thermal,N_host,host_limited_by,P_host_MW,host_element,
// host_element_value; a bus without a solution with the other farms has its
// words in limited_by alone.
Table hosting_table(const Plant& plant, const std::vector<HostingBus>& rows);

// The figures whose points a hosting study checks against the generators'
// reactive limits: P_max and N_host of the farm's bus (windflow-limit), the
// N_host of a map's buses, or both (windflow-limit --buses).
enum class HostingFigures { kFarmBus, kMap, kFarmBusAndMap };

// Without options.q_limits, the warning of the PV buses (indices of `net`)
// beyond their generators' reactive limits at those figures; empty where
// there are none.
std::string hosting_q_limits_warning(const Network& net, const std::set<int>& beyond, HostingFigures figures);

}  // namespace windflow
