#include "study/limit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "solver/flow_equations.h"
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
// The capacitor search: sizes doubled from this until the limit is met, then
// halved down to the resolution.
constexpr double kFirstCapacitorMvar = 1.0;
constexpr double kLargestCapacitorMvar = 1e5;
constexpr int kLargestFarm = 1 << 24;

Admittance with_capacitor(const Admittance& Y, int bus, double mvar) {
  Admittance with = Y;
  with.add_shunt(bus, 0.0, mvar / kBaseMVA);
  return with;
}

LinearSolverFactory or_dense(const LinearSolverFactory& solvers) {
  if (solvers) return solvers;
  return [](int order) { return make_dense_solver(order); };
}

// The farms at their buses with their power at the strongest wind.
FlowEquations equations_of(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y) {
  std::vector<PlacedFarm> placed;
  for (const WindFarm& farm : farms)
    placed.push_back({farm, net.index_of(farm.bus), mechanical_power(strongest_wind().speed, farm)});
  return FlowEquations(net, Y, placed);
}

// Whether the farms' stable branch reaches the strongest wind's power.
bool can_deliver(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y,
                 const LinearSolverFactory& solvers) {
  FlowEquations eq = equations_of(farms, net, Y);
  BranchOptions options;
  options.stops = {1.0};
  return follow_stable_branch(eq, solvers, options, eq.start_state()).reached(1);
}

// The first farm's slip and bus, every farm's power together.
CurvePoint curve_point(const FlowEquations& eq, const FlowState& x) {
  CurvePoint point;
  for (std::size_t f = 0; f < eq.farms().size(); ++f) {
    const PlacedFarm& farm = eq.farms()[f];
    const GeneratorPower gen = generator_power(x.V[farm.bus], x.slip[f], farm.farm);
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
// strongest wind's power, the other farms at theirs.
int largest_farm(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y, const Progress& progress,
                 const LinearSolverFactory& solvers) {
  const WindFarm& farm = farms[0];
  auto feasible = [&](int N) {
    if (progress) progress("N_max: trying " + std::to_string(N) + " turbines");
    std::vector<WindFarm> resized = farms;
    resized[0] = with_machines(farm, N);
    return can_deliver(resized, net, Y, solvers);
  };
  if (!feasible(1)) return 0;
  int lo = 1;
  int hi = std::max(2, farm.N);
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

// The boundary of a condition that holds on one side of it in capacitor size:
// `holds_above` true when it holds for every size above the boundary.  Starts
// from 0 and doubles outwards; NaN when no size up to the largest meets it.
double boundary(const std::function<bool(double)>& holds, bool holds_above) {
  const bool at_zero = holds(0.0);
  // Search towards the side where the condition changes.
  const double direction = (at_zero == holds_above) ? -1.0 : 1.0;
  double inside = 0.0;   // the last size on the side of at_zero
  double outside = std::numeric_limits<double>::quiet_NaN();
  for (double size = kFirstCapacitorMvar; size <= kLargestCapacitorMvar; size *= 2) {
    if (holds(direction * size) != at_zero) {
      outside = direction * size;
      break;
    }
    inside = direction * size;
  }
  if (std::isnan(outside)) return at_zero ? direction * std::numeric_limits<double>::infinity()
                                          : std::numeric_limits<double>::quiet_NaN();
  while (std::fabs(outside - inside) > kCapacitorResolutionMvar) {
    const double mid = (inside + outside) / 2;
    (holds(mid) == at_zero ? inside : outside) = mid;
  }
  // The size returned is one that holds.
  return at_zero ? inside : outside;
}

std::string number(double value) {
  if (value == 0.0) value = 0.0;  // no "-0"
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

}  // namespace

bool farm_limit(const WindFarm& farm, const Network& net, const Admittance& Y, Nose& nose,
                const LinearSolverFactory& solvers) {
  return farms_limit({farm}, net, Y, nose, solvers);
}

bool farms_limit(const std::vector<WindFarm>& farms, const Network& net, const Admittance& Y, Nose& nose,
                 const LinearSolverFactory& solvers) {
  FlowEquations eq = equations_of(farms, net, Y);
  BranchOptions options;
  options.stops = {};
  options.to_end = true;
  const StableBranch branch = follow_stable_branch(eq, or_dense(solvers), options, eq.start_state());
  if (branch.end == BranchEnd::kNoBaseSolution || branch.end == BranchEnd::kStalled) return false;
  const CurvePoint end = curve_point(eq, branch.at_end);
  nose = {end.s, end.P, end.V, branch.end};
  return true;
}

bool wind_bus_voltage_range(const WindFarm& farm, const Network& net, double added_mvar, double& V_low,
                            double& V_high, const LinearSolverFactory& solvers) {
  return farms_voltage_range({farm}, net, added_mvar, V_low, V_high, solvers);
}

bool farms_voltage_range(const std::vector<WindFarm>& farms, const Network& net, double added_mvar, double& V_low,
                         double& V_high, const LinearSolverFactory& solvers) {
  const int w = net.index_of(farms[0].bus);
  const Admittance Y = with_capacitor(build_admittance(net), w, added_mvar);
  FlowEquations eq = equations_of(farms, net, Y);
  // One trace through every listed speed's power, in increasing order: each
  // speed's share of the strongest wind's power is the same for every farm.
  BranchOptions options;
  options.stops.clear();
  for (const TurbinePower& entry : kPowerTable) options.stops.push_back(entry.per_unit / strongest_wind().per_unit);
  std::sort(options.stops.begin(), options.stops.end());
  const StableBranch branch = follow_stable_branch(eq, or_dense(solvers), options, eq.start_state());
  if (!branch.reached(options.stops.size())) return false;
  V_low = std::numeric_limits<double>::infinity();
  V_high = -V_low;
  for (const BranchPoint& stop : branch.stops) {
    V_low = std::min(V_low, stop.x.V[w]);
    V_high = std::max(V_high, stop.x.V[w]);
  }
  return true;
}

bool study_limit(const WindFarm& farm, const Network& net, const LimitOptions& options, LimitStudy& study,
                 const Progress& progress, const LinearSolverFactory& solvers) {
  return study_farms_limit({farm}, net, options, study, progress, solvers);
}

bool study_farms_limit(const std::vector<WindFarm>& farms, const Network& net, const LimitOptions& options,
                       LimitStudy& study, const Progress& progress, const LinearSolverFactory& given_solvers) {
  const LinearSolverFactory solvers = or_dense(given_solvers);
  const WindFarm& farm = farms[0];
  const Admittance Y = build_admittance(net);
  if (!farms_limit(farms, net, Y, study.nose, solvers)) return false;
  study.N = farm.N;
  study.bus = farm.bus;
  study.options = options;
  study.P_strongest = 0.0;
  for (const WindFarm& f : farms) study.P_strongest += mechanical_power(strongest_wind().speed, f);
  study.margin = study.nose.P / study.P_strongest;

  // The curve: stops on the stable branch closer together towards its end,
  // then the trace on beyond it.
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
  const StableBranch traced = follow_stable_branch(eq, solvers, curve, eq.start_state());
  for (const BranchPoint& stop : traced.stops) study.curve.push_back({curve_point(eq, stop.x), true});
  // The curve's own end is the nose the study reports, so that no sample
  // lies above it.
  if (traced.end == BranchEnd::kNose || traced.end == BranchEnd::kNetworkFold) {
    const CurvePoint end = curve_point(eq, traced.at_end);
    study.nose = {end.s, end.P, end.V, traced.end};
    study.margin = study.nose.P / study.P_strongest;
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

  study.N_max = largest_farm(farms, net, Y, progress, solvers);
  if (progress) progress("Q-V curve of bus " + std::to_string(farm.bus));
  study.qv = qv_curve(farms, net, solvers);

  auto range = [&](double mvar, bool low) {
    if (progress) progress(std::string(low ? "Q_cap_min" : "Q_cap_max") + ": trying " + number(mvar) + " Mvar");
    double V_low = 0.0;
    double V_high = 0.0;
    if (!farms_voltage_range(farms, net, mvar, V_low, V_high, solvers)) return false;
    return low ? V_low >= options.v_min : V_high <= options.v_max;
  };
  // More capacitance, higher voltages: the lower limit holds above its size,
  // the upper one below.
  study.Q_cap_min_mvar = range(0.0, true) ? 0.0 : boundary([&](double mvar) { return range(mvar, true); }, true);
  study.Q_cap_max_mvar = boundary([&](double mvar) { return range(mvar, false); }, false);

  double shunts = 0.0;
  const int w = net.index_of(farm.bus);
  for (const Shunt& shunt : net.shunts)
    if (shunt.bus == w) shunts += shunt.B;
  study.wind_bus_capacitance = shunts + (std::isnan(study.Q_cap_min_mvar) ? 0.0 : study.Q_cap_min_mvar / kBaseMVA);
  study.magnetising_susceptance = 1.0 / farm.Xm;
  return true;
}

namespace {

// The largest size the capacitor search tries: doubled from the first.
double largest_size_searched() {
  double size = kFirstCapacitorMvar;
  while (size * 2 <= kLargestCapacitorMvar) size *= 2;
  return size;
}

std::string option_value(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Why a capacitor figure is absent, or what bounds it where that is not the
// voltage limit itself; empty where nothing needs saying.  An absent Q_cap_min
// was searched among capacitors, an absent Q_cap_max among reactors (the
// limit did not hold without one), an unbounded one among capacitors.
std::string capacitor_note(double mvar, CapacitorBound bound, bool lower, const LimitOptions& options) {
  const std::string limit = lower ? "at or above v_min = " + option_value(options.v_min) + " p.u."
                                  : "at or below v_max = " + option_value(options.v_max) + " p.u.";
  const std::string searched = std::string(lower ? "capacitor" : "reactor") + " up to " +
                               number(largest_size_searched()) + " Mvar";
  if (std::isnan(mvar)) {
    if (bound == CapacitorBound::kNoFlow)
      return "without a capacitor some listed speed has no operating point, and no " + searched +
             " gives every listed speed one with the wind bus " + limit;
    return "no " + searched + " keeps the wind bus " + limit + " at every listed speed";
  }
  if (std::isinf(mvar))
    return "every capacitor up to " + number(largest_size_searched()) + " Mvar keeps the wind bus " + limit +
           " at every listed speed: the search found no bound";
  if (bound == CapacitorBound::kNoFlow)
    return lower ? "a smaller one leaves some listed speed without an operating point; the flow ends the range, "
                   "not the voltage limit"
                 : "a larger one leaves some listed speed without an operating point; the flow ends the range, "
                   "not the voltage limit (up to it the wind bus stays " + limit + ")";
  return "";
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

// A CSV field as RFC 4180 quotes it.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void write_limit_summary(std::ostream& out, const LimitStudy& study) {
  auto row = [&out](const std::string& what, const std::string& value, const std::string& unit = "") {
    out << "  " << std::left << std::setw(44) << what << std::right << std::setw(14) << value
        << (unit.empty() ? "" : "  " + unit) << "\n";
  };
  auto fixed = [](double value, int digits) {
    if (!std::isfinite(value)) return std::string("none");
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
  };
  out << "Wind farm of " << study.N << " turbines at bus " << study.bus << "\n";
  row("turbines in the farm (N)", std::to_string(study.N));
  row("power at the strongest wind (P_strongest)", fixed(study.P_strongest, 6), "p.u.");
  row("largest power into the network (P_max)", fixed(study.nose.P, 6), "p.u.");
  row("  critical slip", fixed(study.nose.s, 6));
  row("  wind bus voltage there", fixed(study.nose.V, 6), "p.u.");
  row("margin (P_max / P_strongest)", fixed(study.margin, 4));
  std::string speeds;
  for (int code : study.undeliverable_speeds) speeds += (speeds.empty() ? "" : ", ") + number(shown_speed(code));
  row("listed speeds beyond the limit", speeds.empty() ? "none" : speeds, speeds.empty() ? "" : "m/s");
  row("largest farm at the strongest wind (N_max)", std::to_string(study.N_max), "turbines");
  if (study.qv.has_margin) {
    row("reactive margin at the strongest wind (Q_margin)", fixed(study.qv.margin.Q * kBaseMVA, 2),
        study.qv.margin.Q < 0 ? "Mvar (negative: to spare)" : "Mvar (positive: lacking)");
    row("  wind bus voltage there", fixed(study.qv.margin.V, 6), "p.u.");
  }
  const double low = study.Q_cap_min_mvar;
  const double high = study.Q_cap_max_mvar;
  row("smallest capacitor for V >= " + option_value(study.options.v_min) + " (Q_cap_min)", fixed(low, 2),
      std::isfinite(low) ? "Mvar" : "");
  if (const std::string note = capacitor_note(low, study.Q_cap_min_bound, true, study.options); !note.empty())
    out << "    " << note << "\n";
  row("largest capacitor for V <= " + option_value(study.options.v_max) + " (Q_cap_max)", fixed(high, 2),
      !std::isfinite(high) ? "" : high < 0 ? "Mvar (negative: a reactor)" : "Mvar");
  if (const std::string note = capacitor_note(high, study.Q_cap_max_bound, false, study.options); !note.empty())
    out << "    " << note << "\n";
  if (low > 0.0 && !(low <= high))
    out << "  no capacitor keeps the wind bus within both limits at every listed speed\n";
  if (study.wind_bus_capacitance > study.magnetising_susceptance)
    out << "  warning: the wind bus's capacitance (" << fixed(study.wind_bus_capacitance, 4)
        << " p.u.) exceeds the machines' magnetising susceptance (" << fixed(study.magnetising_susceptance, 4)
        << " p.u.): the machines may self-excite if the farm is islanded\n";
}

void write_summary_csv(std::ostream& out, const LimitStudy& study) {
  std::vector<std::string> notes;
  // A figure that is not a number is an empty value, and a note says why.
  auto figure = [&](const char* name, double value, const std::string& why_absent) {
    out << name << "," << (std::isfinite(value) ? number(value) : "") << "\n";
    if (!std::isfinite(value))
      notes.push_back(std::string(name) + ": " + (why_absent.empty() ? "not a finite number" : why_absent));
  };
  out << "quantity,value\n";
  out << "N," << study.N << "\n";
  figure("P_strongest_pu", study.P_strongest, "");
  figure("P_max_pu", study.nose.P, "");
  figure("slip_at_P_max", study.nose.s, "");
  figure("V_wind_at_P_max_pu", study.nose.V, "");
  figure("margin", study.margin, "");
  out << "N_max," << study.N_max << "\n";
  out << "v_min," << option_value(study.options.v_min) << "\n";
  out << "v_max," << option_value(study.options.v_max) << "\n";
  const double low = study.Q_cap_min_mvar;
  const double high = study.Q_cap_max_mvar;
  const std::string low_note = capacitor_note(low, study.Q_cap_min_bound, true, study.options);
  const std::string high_note = capacitor_note(high, study.Q_cap_max_bound, false, study.options);
  figure("Q_cap_min_mvar", low, low_note);
  out << "Q_cap_min_limited_by," << bound_name(study.Q_cap_min_bound, true) << "\n";
  if (std::isfinite(low) && !low_note.empty()) notes.push_back("Q_cap_min_mvar: " + low_note);
  figure("Q_cap_max_mvar", high, high_note);
  out << "Q_cap_max_limited_by," << bound_name(study.Q_cap_max_bound, false) << "\n";
  if (std::isfinite(high) && !high_note.empty()) notes.push_back("Q_cap_max_mvar: " + high_note);
  // Empty where the farm's bus holds no voltage (the slack bus).
  out << "Q_margin_Mvar," << (study.qv.has_margin ? number(study.qv.margin.Q * kBaseMVA) : "") << "\n";
  out << "V_at_Q_margin_pu," << (study.qv.has_margin ? number(study.qv.margin.V) : "") << "\n";
  for (const std::string& note : notes) out << "note," << csv_field(note) << "\n";
}

void write_qv_csv(std::ostream& out, const LimitStudy& study) {
  out << "V_pu,Q_Mvar\n";
  for (const QvPoint& p : study.qv.points) out << number(p.V) << "," << number(p.Q * kBaseMVA) << "\n";
}

void write_limit_csv(std::ostream& out, const LimitStudy& study) {
  out << "slip,P_farm_pu,Q_farm_pu,V_wind_pu,theta_wind_deg,stable\n";
  for (const CurveSample& c : study.curve)
    out << number(c.point.s) << "," << number(c.point.P) << "," << number(c.point.Q) << "," << number(c.point.V)
        << "," << number(degrees(c.point.theta)) << "," << (c.stable ? 1 : 0) << "\n";
}

std::string limit_plot_script(const LimitStudy& study) {
  std::ostringstream script;
  script.precision(12);
  script << "set terminal svg size 960,1320 dynamic enhanced font 'sans,13' background rgb 'white'\n"
            "set encoding utf8\n";
  // The dashed branch starts where the solid one ends.
  const CurveSample* last_stable = nullptr;
  script << "$stable << EOD\n";
  for (const CurveSample& c : study.curve) {
    if (!c.stable) continue;
    last_stable = &c;
    script << c.point.s << " " << c.point.P << " " << c.point.V << "\n";
  }
  script << "EOD\n$unstable << EOD\n";
  if (last_stable) script << last_stable->point.s << " " << last_stable->point.P << " " << last_stable->point.V << "\n";
  for (const CurveSample& c : study.curve)
    if (!c.stable) script << c.point.s << " " << c.point.P << " " << c.point.V << "\n";
  script << "EOD\n$qv << EOD\n";
  for (const QvPoint& p : study.qv.points) script << p.V << " " << p.Q * kBaseMVA << "\n";
  script << "EOD\n";
  script << "set multiplot layout 3,1 title 'P-V curve of the wind farm at bus " << study.bus
         << "' font 'sans,15'\n"
            "set grid\nset key outside right center\n"
            "set xlabel 'farm power P (p.u.)'\nset ylabel 'wind bus voltage V (p.u.)'\n";
  // A line at each listed speed's power; a label where it has room.
  std::vector<std::pair<double, int>> by_power;
  for (const auto& [code, Pm] : study.speed_powers) by_power.push_back({Pm, code});
  std::sort(by_power.begin(), by_power.end());
  int label = 1;
  double last_label = -1.0;
  for (const auto& [Pm, code] : by_power) {
    script << "set arrow " << label << " from " << Pm << ", graph 0 to " << Pm
           << ", graph 1 nohead dt 3 lc rgb '#999999'\n";
    if (Pm - last_label > 0.04 * study.nose.P || code == strongest_wind().speed) {
      script << "set label " << label << " '" << shown_speed(code) << "' at " << Pm
             << ", graph 1.03 center font 'sans,9'\n";
      last_label = Pm;
    }
    ++label;
  }
  script << "set arrow " << label << " from " << study.nose.P << ", graph 0 to " << study.nose.P
         << ", graph 1 nohead lw 2 lc rgb '#cc0000'\n";
  script << "plot '$stable' using 2:3 with lines lw 2 lc rgb '#1f77b4' title 'stable', "
            "'$unstable' using 2:3 with lines lw 2 dt 2 lc rgb '#1f77b4' title 'unstable', "
            "NaN with lines lw 2 lc rgb '#cc0000' title 'P_{max}', "
            "NaN with lines dt 3 lc rgb '#999999' title 'listed speeds (m/s)'\n";
  script << "unset arrow\nunset label\n"
            "set xlabel 'slip s'\nset ylabel 'farm power P (p.u.)'\n"
            "plot '$stable' using 1:2 with lines lw 2 lc rgb '#1f77b4' title 'stable', "
            "'$unstable' using 1:2 with lines lw 2 dt 2 lc rgb '#1f77b4' title 'unstable'\n";
  // The Q-V curve: the source's reactive power holding each voltage, its
  // lowest point the margin.
  script << "set xlabel 'wind bus voltage V (p.u.), held'\n"
            "set ylabel 'reactive power of the source Q (Mvar)'\n"
            "set xzeroaxis lt -1\nset xrange [" << kQvLowest << ":" << kQvHighest << "]\n";
  if (study.qv.has_margin) {
    script << "set label 1 sprintf('Q_{margin} = %.2f Mvar at %.3f p.u.', " << study.qv.margin.Q * kBaseMVA << ", "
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

}  // namespace windflow
