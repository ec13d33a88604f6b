#include "study/limit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "platform/csv.h"
#include "platform/number_text.h"
#include "platform/wrap.h"
#include "study/plot_axes.h"
#include "study/plot_title.h"
#include "solver/flow_equations.h"
#include "solver/solved_state.h"
#include "solver/continuation.h"
#include "study/capacitor_search.h"
#include "study/jobs.h"
#include "study/limited_branch.h"
#include "study/reactive_limits.h"
#include "study/limit_causes.h"
#include "windfarm/generator.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The curve: 40 points on the stable branch, closer together towards its end,
// and about 20 beyond it.
constexpr int kStablePoints = 40;
constexpr int kUnstablePoints = 20;
// Beyond the end the curve is followed this far, in the trace's arclength (a
// slip counted in units of the machine's critical slip).
constexpr double kBeyondEnd = 1.0;
constexpr int kLargestFarm = 1 << 24;

Admittance with_capacitor(const Admittance& Y, int bus, double mvar) {
  Admittance with = Y;
  with.add_shunt(bus, 0.0, mvar / kBaseMVA);
  return with;
}

// The farms at their buses with their power at the strongest wind.
FlowEquations equations_of(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y,
                           Scaling scaling = Scaling::kFarmPower) {
  return FlowEquations(net, Y, place_farms(farms, net, strongest_wind().speed), scaling);
}

// Whether the farms' stable branch reaches the strongest wind's power.  A
// branch that ends short of it needs its end located only until its lambda
// is known to lie below 1 (in the cell [0, 1)).
bool can_deliver(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y,
                 const LinearSolverFactory& solvers, bool q_limits) {
  FlowEquations eq = equations_of(farms, net, Y);
  BranchOptions options;
  options.stops = {1.0};
  options.nose_lambda_cell = 1.0;
  options.fold_lambda_cell = 1.0;
  return follow_branch(eq, Y, solvers, options, q_limits).reached(1);
}

// The first farm's slip and bus, every farm's power together.
CurvePoint curve_point(const FlowEquations& eq, const FlowState& x) {
  CurvePoint point;
  for (const GeneratorPower& gen : farm_powers(eq.farms(), x)) {
    point.P += gen.Pe;
    point.Q += gen.Qe;
  }
  const int w = eq.farms()[0].bus;
  point.s = x.slip[0];
  point.V = x.V[w];
  point.theta = x.theta[w];
  return point;
}

// The largest number of the first farm's machines that still deliver the
// strongest wind's power, the other farms at theirs: the farm's size doubled
// from its N until it cannot, then the bracket halved down to one turbine.
int searched_largest_farm(const std::function<bool(int)>& feasible, int N) {
  if (!feasible(1)) return 0;
  int lo = 1;
  int hi = std::max(2, N);
  while (feasible(hi)) {
    lo = hi;
    if (hi >= kLargestFarm) return hi;
    hi *= 2;
  }
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (feasible(mid) ? lo : hi) = mid;
  }
  return lo;
}

// The whole part of the end of one farm's stable branch in its size, at the
// strongest wind's power (one trace from 0 turbines), or -1 where the trace
// does not reach an end.
int end_of_size_trace(const WindFarm& farm, const Network& net, const Admittance& Y,
                      const LinearSolverFactory& solvers, bool q_limits) {
  FlowEquations eq = equations_of({farm}, net, Y, Scaling::kFarmSize);
  EndOptions options;
  options.lambda_cell = 1.0;  // whole turbines
  const StableBranch branch = follow_branch_to_end(eq, Y, solvers, options, q_limits);
  if (!ends_stable_branch(branch.end)) return -1;
  return static_cast<int>(std::floor(branch.lambda_max));
}

// Whether one farm's stable branch reaches the strongest wind's power, its
// end located to the cell of lambda that holds it: 1 it does, 0 it does
// not, -1 where no trace reaches an end.
int delivers_by_its_end(const WindFarm& farm, const Network& net, const Admittance& Y,
                        const LinearSolverFactory& solvers, bool q_limits) {
  FlowEquations eq = equations_of({farm}, net, Y);
  EndOptions options;
  options.lambda_cell = 1.0;
  const StableBranch branch = follow_branch_to_end(eq, Y, solvers, options, q_limits);
  if (!ends_stable_branch(branch.end)) return -1;
  return branch.lambda_max >= 1.0 ? 1 : 0;
}

// The search's answer is the farm K that delivers where K + 1 does not.  One
// farm's size trace foretells K; where the farm of K delivers and that of
// K + 1 does not (each farm's own branch followed to the strongest wind's
// power), K is the search's answer (the farms that deliver are those below a
// bound), and the search is left out; elsewhere, and with several farms, it
// runs.
int largest_farm(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y, const Progress& progress,
                 const LinearSolverFactory& solvers, bool q_limits) {
  const WindFarm& farm = farms[0];
  auto feasible = [&](int N) {
    if (progress) progress("N_max: trying " + std::to_string(N) + " turbines");
    std::vector<WindFarm> resized = farms;
    resized[0] = with_machines(farm, N);
    return can_deliver(resized, net, Y, solvers, q_limits);
  };
  if (farms.size() == 1) {
    if (progress) progress("N_max: tracing the farm's size");
    const int K = end_of_size_trace(farm, net, Y, solvers, q_limits);
    // Each farm asked by the end of its branch, or as the search asks where
    // no trace reaches an end.
    auto delivers = [&](int N) {
      if (progress) progress("N_max: trying " + std::to_string(N) + " turbines");
      const int by_end = delivers_by_its_end(with_machines(farm, N), net, Y, solvers, q_limits);
      return by_end >= 0 ? by_end == 1 : feasible(N);
    };
    if (K >= 0 && K < kLargestFarm / 2 && (K == 0 || delivers(K)) && !delivers(K + 1)) return K;
  }
  return searched_largest_farm(feasible, farm.N);
}

// How the study's jobs are shared: with more than one, the Q-V curve, the
// longest part, is solved beside the nose, its two walks at once where there
// are jobs for both, and the other parts after the nose jobs - 1 at a time.
struct LimitJobs {
  bool qv_beside = false;
  int qv_walks = 1;
  int parts = 1;
};

LimitJobs split_jobs(int jobs) {
  if (jobs <= 1) return {};
  return {true, jobs > 2 ? 2 : 1, jobs - 1};
}

// The study's farm (the first) and every farm's power at the strongest wind.
void name_the_farms(const std::vector<WindFarm>& farms, LimitStudy& study) {
  study.N = farms[0].N;
  study.bus = farms[0].bus;
  study.P_strongest = 0.0;
  for (const WindFarm& f : farms) study.P_strongest += mechanical_power(strongest_wind().speed, f);
}

// The farms' P-V curve at the first farm's bus, from the study's nose:
// stops on the stable branch closer together towards its end, then the trace
// on beyond it; the nose becomes the curve's own end, and the listed speeds'
// powers are placed on it.
void trace_curve(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y,
                 const LinearSolverFactory& solvers, LimitStudy& study) {
  const bool q_limits = study.options.q_limits;
  FlowEquations eq = equations_of(farms, net, Y);
  const double lambda_end = study.nose.P / study.P_strongest;
  BranchOptions curve;
  curve.stops.clear();
  for (int k = 0; k < kStablePoints; ++k) {
    const double t = static_cast<double>(k) / kStablePoints;
    curve.stops.push_back(lambda_end * (1 - (1 - t) * (1 - t)));
  }
  curve.to_end = true;
  curve.keep_path = true;
  curve.beyond_end = kBeyondEnd;
  const StableBranch traced = follow_branch(eq, Y, solvers, curve, q_limits);
  for (const BranchPoint& stop : traced.stops) study.curve.push_back({curve_point(eq, stop.x), true});
  // The curve's own end is the nose the study reports, so that no sample
  // lies above it.
  if (ends_stable_branch(traced.end)) {
    const CurvePoint end = curve_point(eq, traced.at_end);
    study.nose = {end.s, end.P, end.V, traced.end};
    study.margin = study.nose.P / study.P_strongest;
    if (!q_limits) study.beyond_q_limits_at_nose = buses_beyond_reactive_limits(net, Y, traced.at_end);
  }
  study.curve.push_back({curve_point(eq, traced.at_end), true});
  std::vector<CurveSample> beyond;
  for (const BranchPoint& p : traced.path)
    if (!p.stable) beyond.push_back({curve_point(eq, p.x), false});
  // About kUnstablePoints of them, evenly through the trace.
  const std::size_t every = std::max<std::size_t>(1, beyond.size() / kUnstablePoints);
  for (std::size_t k = every - 1; k < beyond.size(); k += every) study.curve.push_back(beyond[k]);

  for (const TurbinePower& entry : kPowerTable) {
    const double Pm = study.P_strongest * entry.per_unit / strongest_wind().per_unit;
    study.speed_powers.push_back({entry.speed, Pm});
    if (Pm > study.nose.P) study.undeliverable_speeds.push_back(entry.speed);
  }
}

}  // namespace

std::optional<Nose> farms_limit(const std::vector<WindFarm>& farms, const Network& net,
                                const LinearSolverFactory& solvers, bool q_limits) {
  const Admittance Y = build_admittance(net);
  FlowEquations eq = equations_of(farms, net, Y);
  BranchOptions options;
  options.stops = {};
  options.to_end = true;
  const StableBranch branch = follow_branch(eq, Y, solvers, options, q_limits);
  if (branch.end == BranchEnd::kNoBaseSolution || branch.end == BranchEnd::kStalled) return std::nullopt;
  const CurvePoint end = curve_point(eq, branch.at_end);
  return Nose{end.s, end.P, end.V, branch.end};
}

std::optional<VoltageRange> farms_voltage_range(const std::vector<WindFarm>& farms, const Network& net,
                                                double added_mvar, const LinearSolverFactory& solvers,
                                                bool q_limits) {
  const int w = net.index_of(farms[0].bus);
  const Admittance Y = with_capacitor(build_admittance(net), w, added_mvar);
  FlowEquations eq = equations_of(farms, net, Y);
  // One trace through every listed speed's power, in increasing order: each
  // speed's share of the strongest wind's power is the same for every farm.
  BranchOptions options;
  options.stops.clear();
  for (const TurbinePower& entry : kPowerTable) options.stops.push_back(entry.per_unit / strongest_wind().per_unit);
  std::sort(options.stops.begin(), options.stops.end());
  const StableBranch branch = follow_branch(eq, Y, solvers, options, q_limits);
  if (!branch.reached(options.stops.size())) return std::nullopt;
  VoltageRange range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const BranchPoint& stop : branch.stops) {
    range.low = std::min(range.low, stop.x.V[w]);
    range.high = std::max(range.high, stop.x.V[w]);
  }
  return range;
}

LimitStudy study_curve(const Plant& plant, const LimitOptions& options) {
  LimitStudy study;
  const LinearSolverFactory& solvers = options.solving.solvers;
  name_the_farms(plant.farms, study);
  study.options = options;
  const std::optional<Nose> nose = farms_limit(plant.farms, plant.net, solvers, options.q_limits);
  if (!nose) {
    study.no_solution = no_solution_cause(plant.farms, plant.net, solvers);
    return study;
  }
  study.solved = true;
  study.nose = *nose;
  study.margin = study.nose.P / study.P_strongest;
  trace_curve(plant.farms, plant.net, build_admittance(plant.net), solvers, study);
  return study;
}

HostingOptions hosting_options(const LimitOptions& options) {
  HostingOptions hosting;
  hosting.band = options.band;
  hosting.base_violations = options.base_violations;
  hosting.q_limits = options.q_limits;
  hosting.solving = options.solving;
  return hosting;
}

LimitStudy study_limit(const Plant& plant, const LimitOptions& options, const Progress& progress) {
  LimitStudy study;
  const std::vector<WindFarm>& farms = plant.farms;
  const Network& net = plant.net;
  const LinearSolverFactory& solvers = options.solving.solvers;
  const WindFarm& farm = farms[0];
  const Admittance Y = build_admittance(net);
  // The study's parts are independent of one another but for the curve,
  // which needs the nose; each has its own equations and solvers.
  std::mutex telling;
  const Progress told = !progress ? Progress() : Progress([&](const std::string& what) {
    const std::lock_guard<std::mutex> lock(telling);
    progress(what);
  });
  name_the_farms(farms, study);
  study.options = options;

  const LimitJobs split = split_jobs(options.solving.jobs);
  auto qv = [&] {
    if (told) told("Q-V curve of bus " + std::to_string(farm.bus));
    study.qv = qv_curve(farms, net, solvers, split.qv_walks, options.q_limits);
  };
  auto N_max = [&] { study.N_max = largest_farm(farms, net, Y, told, solvers, options.q_limits); };
  auto curve_of_the_farm = [&] { trace_curve(farms, net, Y, solvers, study); };
  auto hosting_capacity = [&] {
    if (told) told("hosting capacity of bus " + std::to_string(farm.bus));
    study.host = host_bus(plant, net.index_of(farm.bus), hosting_options(options), solvers);
    study.host_element = host_element_name(net, study.host);
    for (const LimitValue& v : study.host.base_violations)
      study.base_violation_elements.push_back(element_name(net, v.kind, v.index));
  };
  auto capacitors = [&] {
    // How far the wind bus is beyond a limit with a capacitor: more
    // capacitance, higher voltages, so that the lower limit holds above its
    // size and the upper one below.  Each size's voltage range is solved
    // once for both limits.
    std::vector<std::pair<double, std::optional<VoltageRange>>> ranges;  // by size
    auto excess = [&](double mvar, bool low) {
      auto known = std::find_if(ranges.begin(), ranges.end(), [&](const auto& r) { return r.first == mvar; });
      if (known == ranges.end()) {
        if (told) told(std::string(low ? "Q_cap_min" : "Q_cap_max") + ": trying " + significant(mvar) + " Mvar");
        known = ranges.insert(ranges.end(), {mvar, farms_voltage_range(farms, net, mvar, solvers, options.q_limits)});
      }
      if (!known->second) return std::numeric_limits<double>::quiet_NaN();
      return low ? options.band.v_min - known->second->low : known->second->high - options.band.v_max;
    };
    const double low_at_zero = excess(0.0, true);
    study.Q_cap_min_mvar = !std::isnan(low_at_zero) && low_at_zero <= 0.0
                               ? 0.0
                               : capacitor_boundary([&](double mvar) { return excess(mvar, true); }, true);
    study.Q_cap_max_mvar = capacitor_boundary([&](double mvar) { return excess(mvar, false); }, false);
  };
  auto nose_and_parts = [&] {
    const std::optional<Nose> nose = farms_limit(farms, net, solvers, options.q_limits);
    if (!nose) return;
    study.solved = true;
    study.nose = *nose;
    study.margin = study.nose.P / study.P_strongest;
    std::vector<std::function<void()>> parts{N_max, curve_of_the_farm, capacitors, hosting_capacity};
    if (!split.qv_beside) parts.insert(parts.begin(), qv);
    run_jobs(parts.size(), split.parts, [&](std::size_t k, int) { parts[k](); });
  };
  if (split.qv_beside)
    run_jobs(2, 2, [&](std::size_t k, int) { k == 0 ? qv() : nose_and_parts(); });
  else
    nose_and_parts();
  if (!study.solved) {
    study.no_solution = no_solution_cause(farms, net, solvers);
    return study;
  }
  explain_capacitor_limits(farms, net, study, solvers);

  double shunts = 0.0;
  const int w = net.index_of(farm.bus);
  for (const Shunt& shunt : net.shunts)
    if (shunt.bus == w) shunts += shunt.B;
  study.wind_bus_capacitance = shunts + (std::isnan(study.Q_cap_min_mvar) ? 0.0 : study.Q_cap_min_mvar / kBaseMVA);
  study.magnetising_susceptance = 1.0 / farm.Xm;
  return study;
}

namespace {

// The largest size the capacitor search tries: doubled from the first.
double largest_size_searched() {
  double size = kFirstCapacitorMvar;
  while (size * 2 <= kLargestCapacitorMvar) size *= 2;
  return size;
}

// Why a capacitor figure is absent, or what bounds it where that is not the
// voltage limit itself; empty where nothing needs saying.  An absent Q_cap_min
// was searched among capacitors, an absent Q_cap_max among reactors (the
// limit did not hold without one), an unbounded one among capacitors.
std::string capacitor_note(double mvar, CapacitorBound bound, bool lower, const LimitOptions& options) {
  const std::string limit = lower ? "at or above v_min = " + significant(options.band.v_min, 6) + " p.u."
                                  : "at or below v_max = " + significant(options.band.v_max, 6) + " p.u.";
  const std::string searched = std::string(lower ? "capacitor" : "reactor") + " up to " +
                               significant(largest_size_searched()) + " Mvar";
  if (std::isnan(mvar)) {
    if (bound == CapacitorBound::kNoFlow)
      return "without a capacitor some listed speed has no operating point, and no " + searched +
             " gives every listed speed one with the wind bus " + limit;
    return "no " + searched + " keeps the wind bus " + limit + " at every listed speed";
  }
  if (std::isinf(mvar))
    return "every capacitor up to " + significant(largest_size_searched()) + " Mvar keeps the wind bus " + limit +
           " at every listed speed: the search found no bound";
  if (bound == CapacitorBound::kNoFlow)
    return lower ? "a smaller one leaves some listed speed without an operating point; the flow ends the range, "
                   "not the voltage limit"
                 : "a larger one leaves some listed speed without an operating point; the flow ends the range, "
                   "not the voltage limit (up to it the wind bus stays " + limit + ")";
  return "";
}

// "bus 30 hosts 41 turbines (26.0 MW at the strongest wind): thermal,
// branch 25-27 (16 MVA); voltage 78, stability 148": the binding limit with
// what its element is held to, then the other limits.
std::string host_line(const LimitStudy& study) {
  const HostingBus& host = study.host;
  const std::string bus = "bus " + std::to_string(study.bus);
  if (!host.solved) return bus + ": no hosting capacity (no operating point with the other farms at their power)";
  std::string line = bus + " hosts " + std::to_string(host.N_host) + " turbine" + (host.N_host == 1 ? "" : "s") +
                     " (" + fixed(host.N_host * host.turbine_MW, 1) + " MW at the strongest wind): " +
                     host_limit_word(host);
  if (host.binds_element)
    line += ", " + study.host_element + " (" + with_unit(host.binding.kind, host.binding.limit) +
            (host.binding.held_to_base ? " without the farm)" : ")");
  std::vector<std::string> others;
  if (host.host_limited_by != HostLimit::kVoltage) others.push_back("voltage " + std::to_string(host.N_max_voltage));
  if (host.has_ratings && host.host_limited_by != HostLimit::kThermal)
    others.push_back("thermal " + std::to_string(host.N_max_thermal));
  if (host.host_limited_by != HostLimit::kStability) others.push_back("stability " + std::to_string(host.N_max));
  for (std::size_t k = 0; k < others.size(); ++k) line += (k == 0 ? "; " : ", ") + others[k];
  return line;
}

// The base case's violations in a sentence, the worst few named; empty
// where there are none.
constexpr std::size_t kViolationsNamed = 3;
std::string base_violations_line(const LimitStudy& study) {
  const std::vector<LimitValue>& broken = study.host.base_violations;
  if (broken.empty()) return "";
  const std::size_t n = broken.size();
  std::string line = "without the farm " + std::to_string(n) + (n == 1 ? " limit is" : " limits are") +
                     " broken (base_violations.csv)" + (n > kViolationsNamed ? ", the worst: " : ": ");
  std::vector<std::string> named;
  for (std::size_t k = 0; k < n && k < kViolationsNamed; ++k) {
    const LimitValue& v = broken[k];
    const std::string limit = v.kind == LimitKind::kThermal
                                  ? "rating " + with_unit(v.kind, v.limit)
                                  : std::string(v.value < v.limit ? "v_min " : "v_max ") + significant(v.limit, 6);
    named.push_back(study.base_violation_elements[k] + " at " + with_unit(v.kind, v.value) + " (" + limit + ")");
  }
  if (n > kViolationsNamed) named.push_back(std::to_string(n - kViolationsNamed) + " more");
  for (std::size_t k = 0; k < named.size(); ++k)
    line += (k == 0 ? "" : k + 1 == named.size() ? " and " : ", ") + named[k];
  return line + (study.options.base_violations == BaseViolations::kIgnore
                     ? "; left out of the limits (--base-violations ignore)"
                     : std::string(n == 1 ? "; the farm may not make it worse" : "; the farm may make none of them worse"));
}

const char* bound_name(CapacitorBound bound, bool lower) {
  switch (bound) {
    case CapacitorBound::kNoneNeeded: return "none_needed";
    case CapacitorBound::kVoltage: return lower ? "v_min" : "v_max";
    case CapacitorBound::kNoFlow: return "no_flow";
    case CapacitorBound::kUnbounded: return "unbounded";
    case CapacitorBound::kNotExplained: break;
  }
  return "";
}

}  // namespace

void write_limit_summary(std::ostream& out, const LimitStudy& study) {
  // Label, value and unit in columns; the longest row stays within a console
  // of 100 columns.
  constexpr int kLabelWidth = 48;
  constexpr int kValueWidth = 14;
  auto row = [&out](const std::string& what, const std::string& value, const std::string& unit = "") {
    out << "  " << std::left << std::setw(kLabelWidth) << what << std::right << std::setw(kValueWidth) << value
        << (unit.empty() ? "" : "  " + unit) << "\n";
  };
  auto shown = [](double value, int decimals) { return std::isfinite(value) ? fixed(value, decimals) : "none"; };
  out << host_line(study) << "\n";
  const std::string broken = base_violations_line(study);
  if (!broken.empty()) out << wrapped(broken, "  ") << "\n";
  // A size with its unit; "none" (no size keeps the limit) has none.
  out << "Wind farm of " << study.N << " turbines at bus " << study.bus << "\n";
  row("turbines in the farm (N)", std::to_string(study.N));
  row("power at the strongest wind (P_strongest)", shown(study.P_strongest, 6), "p.u.");
  row("largest power into the network (P_max)", shown(study.nose.P, 6), "p.u.");
  row("  critical slip", shown(study.nose.s, 6));
  row("  wind bus voltage there", shown(study.nose.V, 6), "p.u.");
  row("margin (P_max / P_strongest)", shown(study.margin, 4));
  // By the speed shown: the rated speed (code 0) is 13.5 m/s.
  std::vector<int> beyond = study.undeliverable_speeds;
  std::sort(beyond.begin(), beyond.end(), [](int a, int b) { return shown_speed(a) < shown_speed(b); });
  std::string speeds;
  for (int code : beyond) speeds += (speeds.empty() ? "" : ", ") + significant(shown_speed(code));
  row("listed speeds beyond the limit", speeds.empty() ? "none" : speeds, speeds.empty() ? "" : "m/s");
  row("largest farm at the strongest wind (N_max)", std::to_string(study.N_max), "turbines");
  if (study.qv.has_margin) {
    row("reactive margin at the strongest wind (Q_margin)", shown(study.qv.margin.Q * kBaseMVA, 2),
        study.qv.margin.Q < 0 ? "Mvar (negative: to spare)" : "Mvar (positive: lacking)");
    row("  wind bus voltage there", shown(study.qv.margin.V, 6), "p.u.");
    row("  machines' pull-out voltage (V_pull_out)", shown(study.qv.V_pull_out, 6), "p.u.");
    row("  bounded by (Q_margin_limited_by)", qv_bound_name(study.qv.limited_by),
        study.qv.limited_by == QvBound::kPullOut ? "(the curve ends at the pull-out)" : "(the network's bottom)");
  }
  const double low = study.Q_cap_min_mvar;
  const double high = study.Q_cap_max_mvar;
  // A note under its row, broken to stay within the console's columns.
  auto note = [&out](const std::string& text) {
    if (!text.empty()) out << wrapped("    " + text, "    ") << "\n";
  };
  // Q_cap_min is exactly 0 where the wind bus keeps v_min without a capacitor.
  if (low == 0.0)
    row("smallest capacitor for V >= " + significant(study.options.band.v_min, 6) + " (Q_cap_min)", "none needed");
  else
    row("smallest capacitor for V >= " + significant(study.options.band.v_min, 6) + " (Q_cap_min)", shown(low, 2),
        std::isfinite(low) ? "Mvar" : "");
  note(capacitor_note(low, study.Q_cap_min_bound, true, study.options));
  row("largest capacitor for V <= " + significant(study.options.band.v_max, 6) + " (Q_cap_max)", shown(high, 2),
      !std::isfinite(high) ? "" : high < 0 ? "Mvar (negative: a reactor)" : "Mvar");
  note(capacitor_note(high, study.Q_cap_max_bound, false, study.options));
  if (low > 0.0 && !(low <= high))
    out << "  no capacitor keeps the wind bus within both limits at every listed speed\n";
  if (study.wind_bus_capacitance > study.magnetising_susceptance)
    out << "  warning: the wind bus's capacitance (" << shown(study.wind_bus_capacitance, 4)
        << " p.u.) exceeds the machines' magnetising\n"
           "           susceptance ("
        << shown(study.magnetising_susceptance, 4) << " p.u.): the machines may self-excite if the farm is islanded\n";
}

Table limit_summary_table(const LimitStudy& study) {
  Table table{{"quantity", "value"}, {}};
  std::vector<std::string> notes;
  auto row = [&table](const char* quantity, Cell value) { table.rows.push_back({Cell::text(quantity), value}); };
  // A figure that is not a number is an empty value, and a note says why.
  auto figure = [&](const char* name, double value, const std::string& why_absent) {
    row(name, std::isfinite(value) ? Cell::number(value) : Cell());
    if (!std::isfinite(value))
      notes.push_back(std::string(name) + ": " + (why_absent.empty() ? "not a finite number" : why_absent));
  };
  // The hosting capacity of the farm's bus first.
  const HostingBus& host = study.host;
  if (host.solved) {
    row("N_host", Cell::integer(host.N_host));
    row("P_host_MW", Cell::number(host.N_host * host.turbine_MW));
    row("host_limited_by", Cell::text(host_limit_word(host)));
    row("host_element", Cell::text(study.host_element));
    row("host_element_value",
        host.binds_element ? Cell::number(value_in_file_units(host.binding.kind, host.binding.value)) : Cell());
    row("N_max_voltage", Cell::integer(host.N_max_voltage));
    row("P_max_voltage_MW", Cell::number(host.N_max_voltage * host.turbine_MW));
    row("N_max_thermal", host.has_ratings ? Cell::integer(host.N_max_thermal) : Cell());
    row("P_max_thermal_MW", host.has_ratings ? Cell::number(host.N_max_thermal * host.turbine_MW) : Cell());
    if (!host.has_ratings) {
      notes.push_back("N_max_thermal: no branch of the network has a rating");
      notes.push_back("P_max_thermal_MW: no branch of the network has a rating");
    }
  } else {
    for (const char* name : {"N_host", "P_host_MW", "host_limited_by", "host_element", "host_element_value",
                             "N_max_voltage", "P_max_voltage_MW", "N_max_thermal", "P_max_thermal_MW"})
      row(name, Cell());
    for (const char* name : {"N_host", "P_host_MW", "N_max_voltage", "P_max_voltage_MW", "N_max_thermal",
                             "P_max_thermal_MW"})
      notes.push_back(std::string(name) + ": no operating point with the other farms at their power");
  }
  row("base_violations", Cell::integer(static_cast<long long>(host.base_violations.size())));
  row("N", Cell::integer(study.N));
  figure("P_strongest_pu", study.P_strongest, "");
  figure("P_max_pu", study.nose.P, "");
  figure("slip_at_P_max", study.nose.s, "");
  figure("V_wind_at_P_max_pu", study.nose.V, "");
  figure("margin", study.margin, "");
  row("N_max", Cell::integer(study.N_max));
  row("v_min", Cell::number(study.options.band.v_min, 6));
  row("v_max", Cell::number(study.options.band.v_max, 6));
  const double low = study.Q_cap_min_mvar;
  const double high = study.Q_cap_max_mvar;
  const std::string low_note = capacitor_note(low, study.Q_cap_min_bound, true, study.options);
  const std::string high_note = capacitor_note(high, study.Q_cap_max_bound, false, study.options);
  figure("Q_cap_min_mvar", low, low_note);
  row("Q_cap_min_limited_by", Cell::text(bound_name(study.Q_cap_min_bound, true)));
  if (std::isfinite(low) && !low_note.empty()) notes.push_back("Q_cap_min_mvar: " + low_note);
  figure("Q_cap_max_mvar", high, high_note);
  row("Q_cap_max_limited_by", Cell::text(bound_name(study.Q_cap_max_bound, false)));
  if (std::isfinite(high) && !high_note.empty()) notes.push_back("Q_cap_max_mvar: " + high_note);
  // Empty where the farm's bus holds no voltage (the slack bus).
  row("Q_margin_Mvar", study.qv.has_margin ? Cell::number(study.qv.margin.Q * kBaseMVA) : Cell());
  row("V_at_Q_margin_pu", study.qv.has_margin ? Cell::number(study.qv.margin.V) : Cell());
  row("V_pull_out_pu", Cell::number(study.qv.V_pull_out));
  row("Q_margin_limited_by", study.qv.has_margin ? Cell::text(qv_bound_name(study.qv.limited_by)) : Cell());
  for (const std::string& note : notes) row("note", Cell::text(note));
  return table;
}

Table base_violations_table(const LimitStudy& study) {
  Table table{{"kind", "element", "value", "limit"}, {}};
  const std::vector<LimitValue>& broken = study.host.base_violations;
  for (std::size_t k = 0; k < broken.size(); ++k) {
    const LimitValue& v = broken[k];
    table.rows.push_back({Cell::text(v.kind == LimitKind::kVoltage ? "voltage" : "thermal"),
                          Cell::text(study.base_violation_elements[k]),
                          Cell::number(value_in_file_units(v.kind, v.value)),
                          Cell::number(value_in_file_units(v.kind, v.limit))});
  }
  return table;
}

Table qv_table(const LimitStudy& study) {
  Table table{{"V_pu", "Q_Mvar"}, {}};
  for (const QvPoint& p : study.qv.points) table.rows.push_back({Cell::number(p.V), Cell::number(p.Q * kBaseMVA)});
  return table;
}

Table limit_curve_table(const LimitStudy& study) {
  Table table{{"slip", "P_farm_pu", "Q_farm_pu", "V_wind_pu", "theta_wind_deg", "stable"}, {}};
  for (const CurveSample& c : study.curve)
    table.rows.push_back({Cell::number(c.point.s), Cell::number(c.point.P), Cell::number(c.point.Q),
                          Cell::number(c.point.V), Cell::number(degrees(c.point.theta)),
                          Cell::integer(c.stable ? 1 : 0)});
  return table;
}

std::string limit_plot_script(const LimitStudy& study, const std::string& title) {
  // The page: three panels whose plot areas share their left and right
  // edges, the first with room above it for the speeds' labels (fractions
  // of the page, from its bottom).
  constexpr double kLeft = 0.11, kRight = 0.70;
  constexpr double kPanelTop[] = {0.905, 0.605, 0.305};
  constexpr double kPanelBottom[] = {0.685, 0.385, 0.085};
  // The speeds' labels: a row above the first panel, spread apart where
  // they crowd, each joined to its speed's line; a label is about this wide
  // per character (a fraction of the axis), with this gap beside it.
  constexpr double kCharacterWidth = 0.011;
  constexpr double kLabelGap = 0.012;
  const char* const kBand = "#cc0000";
  const char* const kBeyond = "#d95f02";  // the speeds the farm cannot deliver
  constexpr int kQvTicks = 7;             // 0.5 to 1.2 p.u. by 0.1

  std::ostringstream script;
  script.precision(12);
  script << "set terminal svg size 960,1320 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  // The dashed branch starts where the solid one ends.
  const CurveSample* last_stable = nullptr;
  double V_low = std::min(study.options.band.v_min, study.nose.V), V_high = study.options.band.v_max;
  double s_low = 0.0;
  script << "$stable << EOD\n";
  for (const CurveSample& c : study.curve) {
    V_low = std::min(V_low, c.point.V), V_high = std::max(V_high, c.point.V);
    s_low = std::min(s_low, c.point.s);
    if (!c.stable) continue;
    last_stable = &c;
    script << c.point.s << " " << c.point.P << " " << c.point.V << "\n";
  }
  script << "EOD\n$unstable << EOD\n";
  if (last_stable) script << last_stable->point.s << " " << last_stable->point.P << " " << last_stable->point.V << "\n";
  for (const CurveSample& c : study.curve)
    if (!c.stable) script << c.point.s << " " << c.point.P << " " << c.point.V << "\n";
  script << "EOD\n$qv << EOD\n";
  double Q_low = 0.0, Q_high = 0.0;
  for (const QvPoint& p : study.qv.points) {
    script << p.V << " " << p.Q * kBaseMVA << "\n";
    Q_low = std::min(Q_low, p.Q * kBaseMVA), Q_high = std::max(Q_high, p.Q * kBaseMVA);
  }
  script << "EOD\n";
  script << "set multiplot title " << gnuplot_string(title) << " noenhanced font 'sans,15'\n"
         << "set lmargin at screen " << kLeft << "\nset rmargin at screen " << kRight << "\n"
         << "set grid\nset key outside right center\n";
  auto panel = [&](int k) {
    script << "set tmargin at screen " << kPanelTop[k] << "\nset bmargin at screen " << kPanelBottom[k] << "\n";
  };
  // The band's limits across a panel: horizontal where V is the y axis,
  // vertical where it is the x axis.
  auto band_lines = [&](bool vertical) {
    for (double limit : {study.options.band.v_min, study.options.band.v_max}) {
      const std::string at = significant(limit);
      script << "set arrow from " << (vertical ? "first " + at + ", graph 0" : "graph 0, first " + at) << " to "
             << (vertical ? "first " + at + ", graph 1" : "graph 1, first " + at) << " nohead dt 2 lw 1.5 lc rgb '"
             << kBand << "'\n";
    }
  };
  const std::string band_key = "NaN with lines dt 2 lw 1.5 lc rgb '" + std::string(kBand) + "' title sprintf('band " +
                               "%.3f to %.3f', " + significant(study.options.band.v_min) + ", " + significant(study.options.band.v_max) +
                               ")";

  // P-V: the farm's voltage against its power, a line at each listed speed's
  // power with its label, the speeds beyond P_max on a shaded ground.
  std::vector<std::pair<double, int>> by_power;
  for (const auto& [code, Pm] : study.speed_powers) by_power.push_back({Pm, code});
  std::sort(by_power.begin(), by_power.end());
  const double P_right = std::max(study.nose.P, by_power.empty() ? 0.0 : by_power.back().first);
  const AxisTicks P_axis = round_ticks(0.0, P_right * 1.02);
  panel(0);
  script << "set xlabel 'farm power P (p.u.)'\nset ylabel 'wind bus voltage V (p.u.)'\n"
         << gnuplot_axis("x", P_axis) << gnuplot_axis("y", round_ticks(V_low, V_high));
  std::vector<double> wanted, widths;
  const double P_span = P_axis.high - P_axis.low;
  for (const auto& [Pm, code] : by_power) {
    wanted.push_back((Pm - P_axis.low) / P_span);
    widths.push_back(kCharacterWidth * significant(shown_speed(code)).size() + kLabelGap);
  }
  const std::vector<double> centres = spread_labels(wanted, widths);
  if (P_right > study.nose.P)
    script << "set object 1 rect from " << study.nose.P << ", graph 0 to " << P_right
           << ", graph 1 behind fc rgb '#fdd0a2' fs solid 0.35 noborder\n";
  for (std::size_t k = 0; k < by_power.size(); ++k) {
    const auto& [Pm, code] = by_power[k];
    const bool beyond = Pm > study.nose.P;
    const char* colour = beyond ? kBeyond : "#888888";
    const double at = P_axis.low + centres[k] * P_span;
    script << "set arrow from " << Pm << ", graph 0 to " << Pm << ", graph 1 nohead dt 3 lc rgb '" << colour << "'\n"
           << "set arrow from " << Pm << ", graph 1 to " << at << ", graph 1.05 nohead lw 0.8 lc rgb '" << colour
           << "'\n"
           << "set label '" << significant(shown_speed(code)) << "' at " << at
           << ", graph 1.085 center font 'sans,11' tc rgb '" << (beyond ? kBeyond : "#333333") << "'\n";
  }
  script << "set arrow from " << study.nose.P << ", graph 0 to " << study.nose.P
         << ", graph 1 nohead lw 2 lc rgb '#cc0000'\n";
  band_lines(false);
  script << "plot '$stable' using 2:3 with lines lw 2 lc rgb '#1f77b4' title 'stable', "
            "'$unstable' using 2:3 with lines lw 2 dt 2 lc rgb '#1f77b4' title 'unstable', "
            "NaN with lines lw 2 lc rgb '#cc0000' title sprintf('P_{max}: %.4f p.u.', "
         << study.nose.P << "), " << band_key
         << ", NaN with lines dt 3 lc rgb '#888888' title 'listed speeds (m/s)'";
  if (P_right > study.nose.P)
    script << ", NaN with boxes fs solid 0.35 noborder fc rgb '#fdd0a2' title 'beyond P_{max}'";
  script << "\nunset arrow\nunset label\nunset object\n";

  // P-s: the farm's power against its slip, the nose at the critical slip.
  panel(1);
  script << "set xlabel 'slip s'\nset ylabel 'farm power P (p.u.)'\n"
         << gnuplot_axis("x", round_ticks(s_low, 0.0)) << gnuplot_axis("y", round_ticks(0.0, study.nose.P * 1.02))
         << "set arrow 1 from " << study.nose.s << ", graph 0 to " << study.nose.s
         << ", graph 1 nohead dt 2 lw 1.5 lc rgb '#cc0000'\n"
         << "plot '$stable' using 1:2 with lines lw 2 lc rgb '#1f77b4' title 'stable', "
            "'$unstable' using 1:2 with lines lw 2 dt 2 lc rgb '#1f77b4' title 'unstable', "
            "'-' using 1:2 with points pt 7 ps 1.2 lc rgb '#cc0000' title sprintf('critical slip %.6f', "
         << study.nose.s << ")\n"
         << study.nose.s << " " << study.nose.P << "\ne\n"
         << "unset arrow\n";

  // Q-V: the source's reactive power holding each voltage, its lowest point
  // the margin.
  panel(2);
  script << "set xlabel 'wind bus voltage V (p.u.), held'\n"
            "set ylabel 'reactive power of the source Q (Mvar)'\n"
            "set xzeroaxis lt -1\n"
         << gnuplot_axis("x", round_ticks(kQvLowest, kQvHighest, kQvTicks)) << gnuplot_axis("y", round_ticks(Q_low, Q_high));
  band_lines(true);
  if (study.qv.has_margin) {
    script << "set label 1 sprintf('Q_{margin}: %.2f Mvar at %.3f p.u.', " << study.qv.margin.Q * kBaseMVA << ", "
           << study.qv.margin.V << ") at " << study.qv.margin.V << ", " << study.qv.margin.Q * kBaseMVA
           << " offset 1,1 font 'sans,10'\n";
    script << "plot '$qv' using 1:2 with lines lw 2 lc rgb '#2ca02c' title 'Q-V at the strongest wind', '-' using "
              "1:2 with points pt 7 ps 1 lc rgb '#cc0000' title 'Q_{margin}'\n"
           << study.qv.margin.V << " " << study.qv.margin.Q * kBaseMVA << "\ne\n";
  } else {
    script << "set label 1 'no voltage of the wind bus can be held' at graph 0.5, graph 0.5 center\n"
              "plot NaN notitle\n";
  }
  script << "unset multiplot\n";
  return script.str();
}

std::set<int> beyond_q_limits(const LimitStudy& study) {
  std::set<int> beyond(study.beyond_q_limits_at_nose.begin(), study.beyond_q_limits_at_nose.end());
  beyond.insert(study.host.beyond_q_limits.begin(), study.host.beyond_q_limits.end());
  return beyond;
}

}  // namespace windflow
