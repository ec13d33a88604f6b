#include "study/hosting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "model/units.h"
#include "network/admittance.h"
#include "network/branch_model.h"
#include "platform/number_text.h"
#include "solver/exact_newton.h"
#include "solver/flow_equations.h"
#include "solver/continuation.h"
#include "study/jobs.h"
#include "study/reactive_limits.h"
#include "study/limited_branch.h"
#include "study/network_limits.h"
#include "study/size_limit.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// A state of the network; with the reactive limits, the network as its
// buses' switching left it, and where each bus stands.
struct Solved {
  bool ok = false;
  FlowState x;
  // Not solved first: the trace of the first farm's size solves it at 0
  // turbines (without other farms, the same system with the farm's row),
  // and settles the reactive limits there.
  bool left_to_the_trace = false;
  Network net;
  std::vector<HeldAt> held;
};

// The network with the other farms at their power (or alone, without any).
Solved others_at_power(const Network& net, const Admittance& Y, const std::vector<PlacedFarm>& others,
                       const LinearSolverFactory& solvers, bool q_limits) {
  FlowEquations eq(net, Y, others);
  Solved s;
  if (others.empty()) {
    ExactNewton newton(eq, solvers);
    s.x = eq.start_state();
    s.ok = newton.solve(s.x, 0.0).converged;
    if (s.ok && q_limits) {
      s.net = net;
      s.held = hold_fixed_generators(s.net);
      s.ok = hold_reactive_limits(net, others, solvers, s.net, s.x, s.held, 0.0).solved;
    }
    return s;
  }
  BranchOptions options;
  options.stops = {1.0};
  if (q_limits) {
    LimitedBranch limited(net, Y, others, Scaling::kFarmPower, solvers);
    const StableBranch branch = limited.follow(eq.start_state(), options);
    s.ok = branch.reached(1);
    if (s.ok) {
      s.x = branch.stops[0].x;
      s.net = limited.network_at_end();
      s.held = limited.held_at_end();
    }
    return s;
  }
  const StableBranch branch = follow_stable_branch(eq, solvers, options, eq.start_state());
  s.ok = branch.reached(1);
  if (s.ok) s.x = branch.stops[0].x;
  return s;
}

// The network that the farms other than the first see, each its factor on
// the shunts at its bus, and its state with them at their power: the same
// for every candidate bus where the first farm's factor leaves the shunts at
// its bus as they are.
struct Surroundings {
  Network net;
  Admittance Y;
  std::vector<PlacedFarm> others;
  Solved base;
};

// With `trace_solves`, a network without other farms is left for the
// trace of the farm's size to solve at its start (one bus of a network's,
// where a solve first is work done twice).
Surroundings surroundings_of(const Plant& plant, const Network& net, const LinearSolverFactory& solvers,
                             bool q_limits, bool trace_solves = false) {
  const std::vector<WindFarm> others(plant.farms.begin() + 1, plant.farms.end());
  Surroundings s{net, build_admittance(net), place_farms(others, net, strongest_wind().speed), {}};
  if (trace_solves && s.others.empty()) {
    s.base.ok = s.base.left_to_the_trace = true;
    return s;
  }
  s.base = others_at_power(s.net, s.Y, s.others, solvers, q_limits);
  return s;
}

// Starts from the network as written and applies the farms from index 1 on, so the first farm
// leaves no trace at the bus its file names.
Network without_first_farm(const Plant& plant) {
  Network net = plant.as_written;
  for (std::size_t k = 1; k < plant.farms.size(); ++k) net = with_farm(net, plant.farms[k]);
  return net;
}

// Compares slot by slot and exactly, since a factor of 1 leaves B and G unchanged to the last bit.
bool same_shunts(const Network& a, const Network& b) {
  if (a.shunts.size() != b.shunts.size()) return false;
  for (std::size_t k = 0; k < a.shunts.size(); ++k)
    if (a.shunts[k].B != b.shunts[k].B || a.shunts[k].G != b.shunts[k].G) return false;
  return true;
}

HostingBus host_at(const Plant& plant, int b, const HostingOptions& o, const LinearSolverFactory& solvers,
                   const Surroundings& shared, double below = HUGE_VAL) {
  HostingBus row;
  row.bus = b;
  row.turbine_MW = turbine_power(strongest_wind().speed) * kBaseMVA;
  WindFarm farm = plant.farms[0];
  farm.bus = plant.net.buses[b].number;
  // The network the farms see: each farm's factor on the shunts at its bus.
  const Network with_this = with_farm(shared.net, farm);
  Surroundings own;
  if (!same_shunts(with_this, shared.net))
    own = surroundings_of(plant, with_this, solvers, o.q_limits, shared.base.left_to_the_trace);
  const Surroundings& around = same_shunts(with_this, shared.net) ? shared : own;
  const Network& net = around.net;
  const Admittance& Y = around.Y;
  const std::vector<PlacedFarm>& others = around.others;
  const Solved& base = around.base;
  if (!base.ok) return row;
  row.solved = row.base_solved = true;
  // Any farm, none at all, hosts at least no turbine.
  if (below <= 0.0 && !base.left_to_the_trace) {
    row.screened = true;
    return row;
  }

  // The farms with this one first, the others unscaled, at their power.
  std::vector<PlacedFarm> farms = place_farms({farm}, net, strongest_wind().speed);
  for (PlacedFarm f : others) {
    f.unscaled = true;
    farms.push_back(f);
  }
  FlowState start = base.x;
  start.slip.insert(start.slip.begin(), 0.0);

  // With the reactive limits, each trace within them from the base's
  // switching (or settling them at its start, where the trace solves it).
  auto limited = [&](Scaling scaling) {
    auto trace = std::make_unique<LimitedBranch>(net, Y, farms, scaling, solvers);
    if (!base.left_to_the_trace) trace->start_from(base.net, base.held);
    return trace;
  };

  // The farm's size from 0 turbines to the end of its branch.
  FlowEquations eq(net, Y, farms, Scaling::kFarmSize);
  if (base.left_to_the_trace) start = eq.start_state();
  EndOptions whole_turbines;
  whole_turbines.lambda_cell = 1.0;
  whole_turbines.keep_path = true;
  whole_turbines.until = below;
  // The size trace holds lambda at the file's N where it passes it: the
  // farm of the file at its power, where the trace of its power may start.
  if (o.file_farm_curve && !o.q_limits) whole_turbines.stop = farm.N;
  TraceToEnd trace(eq, solvers);
  const std::unique_ptr<LimitedBranch> within = o.q_limits ? limited(Scaling::kFarmSize) : nullptr;
  const StableBranch branch = within ? within->follow_to_end(start, whole_turbines) : trace.follow(start, whole_turbines);
  // Past `below` the trace ends at its first point beyond it, the largest
  // farm then at least that point's.
  const bool passed = branch.end == BranchEnd::kNone && branch.lambda_max > below;
  if (base.left_to_the_trace && branch.end == BranchEnd::kNoBaseSolution) {
    row.solved = row.base_solved = false;
    return row;
  }
  if (!ends_stable_branch(branch.end) && !passed) {
    row.solved = false;
    return row;
  }
  row.size_end = branch.end;
  row.N_max = static_cast<int>(std::floor(branch.lambda_max));

  // The farm of the file: the end of its stable branch.  The size trace's
  // point at the file's N, on the stable branch of the farm's size, is the
  // farm of the file at lambda = 1 of its power: where it lies on the
  // rising stable side of the power's branch (its slip between the
  // critical and 0 and falling as the power rises, the network's
  // determinant at fixed slip signed as at 0 turbines, as the size trace
  // kept it), the power's trace goes on from there; else from 0.
  if (o.file_farm_curve) {
    FlowEquations power(net, Y, farms);
    StableBranch curve;
    const bool at_file_N = !branch.stops.empty() && branch.stops[0].lambda == farm.N;
    if (at_file_N && !o.q_limits) {
      EndOptions from_file;
      from_file.from_lambda = 1.0;
      curve = follow_to_end(power, solvers, from_file, branch.stops[0].x);
    }
    if (!ends_stable_branch(curve.end) || !(curve.lambda_max >= 1.0))
      curve = o.q_limits ? limited(Scaling::kFarmPower)->follow_to_end(start, {}) : follow_to_end(power, solvers, {}, start);
    if (ends_stable_branch(curve.end)) {
      row.end = curve.end;
      row.P_max = curve.lambda_max * farms[0].Pm;
      row.slip_at_P_max = curve.at_end.slip[0];
      row.V_at_P_max = curve.at_end.V[b];
    }
  }

  // The limits about the network without the farm: as the farm sees it, its
  // turbines at 0 (where windsystem.txt leaves the farm bus's own load and
  // generation out of the flow, without them too).
  const NetworkLimits limits(net, branch.path.front().x, o.band, o.base_violations);
  row.buses_outside_band = limits.buses_outside_band();
  row.has_ratings = limits.has_ratings();
  row.base_violations = limits.base_violations();
  // The trace's parts: one, or each network between two switches.
  std::vector<SizePart> parts{{&eq, 0.0}};
  if (within) {
    parts.clear();
    for (int k = 0; k < within->parts(); ++k) parts.push_back({&within->equations(k), within->part_from(k)});
  }
  SizeLimits sizes(
      parts,
      [&](int part, double size, FlowState& x, std::vector<double>& slope) {
        return within ? within->solve_at(part, size, x, slope) : trace.solve_at(size, x, slope);
      },
      branch.path, within ? within->path_parts() : std::vector<int>{}, row.N_max);
  auto largest_within = [&](LimitKind kind) {
    return sizes.largest_within([&](const FlowState& x) { return limits.excess(kind, x); });
  };
  row.N_max_voltage = largest_within(LimitKind::kVoltage);
  row.N_max_thermal = row.has_ratings ? largest_within(LimitKind::kThermal) : row.N_max;
  row.N_host = row.N_max;
  row.host_limited_by = HostLimit::kStability;
  if (row.N_max_voltage < row.N_host) {
    row.N_host = row.N_max_voltage;
    row.host_limited_by = HostLimit::kVoltage;
  }
  if (row.has_ratings && row.N_max_thermal < row.N_host) {
    row.N_host = row.N_max_thermal;
    row.host_limited_by = HostLimit::kThermal;
  }
  // Within every limit up to the first point past `below` (or, where the
  // trace went to its end, up to `below`): the farm is at least as large.
  if (row.N_host >= below) {
    row.screened = true;
    row.N_host = static_cast<int>(below);
    return row;
  }
  // The element that binds: the furthest beyond its limit one turbine on,
  // or the generators whose limit ends the branch.
  FlowState beyond;
  if (row.host_limited_by != HostLimit::kStability && sizes.farm_of(row.N_host + 1, beyond)) {
    row.binding = limits.worst(row.host_limited_by == HostLimit::kVoltage ? LimitKind::kVoltage : LimitKind::kThermal,
                               beyond);
    row.binds_element = row.binding.index >= 0;
  }
  if (row.host_limited_by == HostLimit::kStability && within && within->switched_at_end() >= 0) {
    const LimitSwitch& last = within->events().back().change;
    row.binding = {LimitKind::kReactive, last.bus, last.to_value, last.to_value, 0.0, false};
    row.binds_element = true;
  }
  // Without the limits held, the generators beyond them at N_host.
  FlowState hosted;
  if (!o.q_limits && sizes.farm_of(row.N_host, hosted)) row.beyond_q_limits = buses_beyond_reactive_limits(net, Y, hosted);
  return row;
}

}  // namespace

// Returns indices into net.buses, as host_farm expects, not bus numbers.
std::vector<int> candidate_buses(const Network& net) {
  std::vector<int> buses;
  for (int i = 0; i < net.bus_count(); ++i)
    if (net.buses[i].type == BusType::kPQ) buses.push_back(i);
  return buses;
}

std::vector<HostingBus> host_farm_below(const Plant& plant, const std::vector<int>& buses,
                                        const std::vector<int>& below, const HostingOptions& options,
                                        const LinearSolverFactory& solvers) {
  std::vector<HostingBus> rows;
  if (buses.empty()) return rows;
  // One bus whose trace is asked for is left to solve the network at its
  // start; one asked only whether it hosts fewer than no turbine solves the
  // network alone, which is all it needs.
  const bool trace_solves = options.lone_bus_solved_by_trace && buses.size() == 1 && below[0] > 0;
  const Surroundings shared = surroundings_of(plant, without_first_farm(plant), solvers, options.q_limits, trace_solves);
  for (std::size_t k = 0; k < buses.size(); ++k) rows.push_back(host_at(plant, buses[k], options, solvers, shared, below[k]));
  return rows;
}

std::vector<HostingBus> host_farm(const Plant& plant, const std::vector<int>& buses, const HostingOptions& options,
                                  const std::function<void(int, int)>& progress) {
  std::vector<HostingBus> rows(buses.size());
  const Surroundings shared =
      surroundings_of(plant, without_first_farm(plant), options.solving.solvers, options.q_limits);
  std::atomic<int> done{0};
  std::mutex telling;
  const int workers = std::max(1, options.solving.jobs);
  // Each worker's own solvers, made at its first bus.
  std::vector<LinearSolverFactory> own(workers);
  run_jobs(buses.size(), workers, [&](std::size_t k, int worker) {
    if (!own[worker]) own[worker] = options.solving.for_one_job();
    rows[k] = host_at(plant, buses[k], options, own[worker], shared);
    const int count = ++done;
    if (progress) {
      std::lock_guard<std::mutex> lock(telling);
      progress(count, static_cast<int>(buses.size()));
    }
  });
  return rows;
}

HostingBus host_bus(const Plant& plant, int bus, const HostingOptions& options, const LinearSolverFactory& solvers) {
  return host_at(plant, bus, options, solvers,
                 surroundings_of(plant, without_first_farm(plant), solvers, options.q_limits));
}

std::string host_element_name(const Network& net, const HostingBus& row) {
  return row.binds_element ? element_name(net, row.binding.kind, row.binding.index) : std::string();
}

const char* host_limit_word(const HostingBus& row) {
  switch (row.host_limited_by) {
    case HostLimit::kVoltage: return "voltage";
    case HostLimit::kThermal: return "thermal";
    case HostLimit::kStability: break;
  }
  return branch_end_name(row.size_end);
}

const char* branch_end_name(BranchEnd end) {
  return end == BranchEnd::kNetworkFold ? "fold" : end == BranchEnd::kLimitSwitch ? "q_limit" : "nose";
}

const char* host_limit_name(HostLimit limit) {
  switch (limit) {
    case HostLimit::kVoltage: return "voltage";
    case HostLimit::kThermal: return "thermal";
    case HostLimit::kStability: break;
  }
  return "stability";
}

Table hosting_table(const Plant& plant, const std::vector<HostingBus>& rows) {
  Table table{{"bus", "name", "P_max_MW", "N_max", "slip_at_P_max", "V_at_P_max_pu", "limited_by", "N_max_voltage",
               "N_max_thermal", "N_host", "host_limited_by", "P_host_MW", "host_element", "host_element_value"},
              {}};
  const Network& net = plant.net;
  for (const HostingBus& r : rows) {
    TableRow cells{Cell::integer(net.buses[r.bus].number), Cell::text(net.names.empty() ? "" : net.names[r.bus])};
    if (!r.solved) {
      cells.resize(6);
      cells.push_back(Cell::text("no solution with the other farms"));
    } else {
      cells.insert(cells.end(), {Cell::number(r.P_max * kBaseMVA), Cell::integer(r.N_max), Cell::number(r.slip_at_P_max),
                                 Cell::number(r.V_at_P_max),
                                 Cell::text(branch_end_name(r.size_end)),
                                 Cell::integer(r.N_max_voltage), r.has_ratings ? Cell::integer(r.N_max_thermal) : Cell(),
                                 Cell::integer(r.N_host), Cell::text(host_limit_name(r.host_limited_by)),
                                 Cell::number(r.N_host * r.turbine_MW), Cell::text(host_element_name(net, r)),
                                 r.binds_element ? Cell::number(value_in_file_units(r.binding.kind, r.binding.value))
                                                 : Cell()});
    }
    cells.resize(table.columns.size());
    table.rows.push_back(cells);
  }
  return table;
}

std::string hosting_q_limits_warning(const Network& net, const std::set<int>& beyond, HostingFigures figures) {
  const char* where = figures == HostingFigures::kFarmBus ? "at P_max or N_host"
                      : figures == HostingFigures::kMap   ? "at an N_host"
                                                          : "at P_max or an N_host";
  return reactive_limits_warning(net, {beyond.begin(), beyond.end()}, where);
}

}  // namespace windflow
