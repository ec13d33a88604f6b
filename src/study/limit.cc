#include "study/limit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>

#include "model/units.h"
#include "network/admittance.h"
#include "windfarm/power_table.h"

namespace windflow {
namespace {

// The curve: 40 points on the stable branch and 20 beyond it, both closer
// together towards the nose, out to twice the critical slip.
constexpr int kStablePoints = 40;
constexpr int kUnstablePoints = 20;
// The capacitor search: sizes doubled from this until the limit is met, then
// halved down to the resolution.
constexpr double kFirstCapacitorMvar = 1.0;
constexpr double kLargestCapacitorMvar = 1e5;
constexpr int kLargestFarm = 1 << 24;

Admittance with_capacitor(const Admittance& Y, int bus, double mvar) {
  Admittance with = Y;
  with.B(bus, bus) += mvar / kBaseMVA;
  return with;
}

bool can_deliver(const WindFarm& farm, const Network& net, const Admittance& Y, double Pm) {
  Nose nose;
  return farm_limit(farm, net, Y, nose) && nose.P >= Pm;
}

// The largest number of machines that still deliver the strongest wind's power.
int largest_farm(const WindFarm& farm, const Network& net, const Admittance& Y, const Progress& progress) {
  const double per_turbine = strongest_wind().per_unit;
  auto feasible = [&](int N) {
    if (progress) progress("N_max: trying " + std::to_string(N) + " turbines");
    return can_deliver(with_machines(farm, N), net, Y, N * per_turbine);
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

bool farm_limit(const WindFarm& farm, const Network& net, const Admittance& Y, Nose& nose) {
  FarmCurve curve(net, Y, farm);
  if (!curve.ok()) return false;
  nose = curve.nose();
  return true;
}

bool wind_bus_voltage_range(const WindFarm& farm, const Network& net, double added_mvar, double& V_low,
                            double& V_high) {
  const Admittance Y = with_capacitor(build_admittance(net), net.index_of(farm.bus), added_mvar);
  FarmCurve curve(net, Y, farm);
  if (!curve.ok()) return false;
  V_low = std::numeric_limits<double>::infinity();
  V_high = -V_low;
  for (const TurbinePower& entry : kPowerTable) {
    CurvePoint p;
    if (!curve.operating_point(mechanical_power(entry.speed, farm), p)) return false;
    V_low = std::min(V_low, p.V);
    V_high = std::max(V_high, p.V);
  }
  return true;
}

bool study_limit(const WindFarm& farm, const Network& net, const LimitOptions& options, LimitStudy& study,
                 const Progress& progress) {
  const Admittance Y = build_admittance(net);
  FarmCurve curve(net, Y, farm);
  if (!curve.ok()) return false;
  study.N = farm.N;
  study.bus = farm.bus;
  study.options = options;
  study.P_strongest = mechanical_power(strongest_wind().speed, farm);
  study.nose = curve.nose();
  study.margin = study.nose.P / study.P_strongest;

  const double sc = study.nose.s;
  auto sample = [&](double s, bool stable) {
    CurvePoint p;
    if (curve.at(s, p)) study.curve.push_back({p, stable});
  };
  for (int k = 0; k < kStablePoints; ++k) {
    const double t = static_cast<double>(k) / kStablePoints;
    sample(sc * (1 - (1 - t) * (1 - t)) + 0.0, true);  // + 0.0: slip 0, not -0
  }
  study.curve.push_back({{sc, study.nose.P, 0.0, study.nose.V, 0.0}, true});
  CurvePoint top;
  if (curve.at(sc, top)) study.curve.back().point = top;
  for (int k = 1; k <= kUnstablePoints; ++k) {
    const double u = static_cast<double>(k) / kUnstablePoints;
    sample(sc * (1 + u * u), false);
  }

  for (const TurbinePower& entry : kPowerTable) {
    const double Pm = mechanical_power(entry.speed, farm);
    study.speed_powers.push_back({entry.speed, Pm});
    if (Pm > study.nose.P) study.undeliverable_speeds.push_back(entry.speed);
  }

  study.N_max = largest_farm(farm, net, Y, progress);

  auto range = [&](double mvar, bool low) {
    if (progress) progress(std::string(low ? "Q_cap_min" : "Q_cap_max") + ": trying " + number(mvar) + " Mvar");
    double V_low = 0.0;
    double V_high = 0.0;
    if (!wind_bus_voltage_range(farm, net, mvar, V_low, V_high)) return false;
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
  for (const std::string& note : notes) out << "note," << csv_field(note) << "\n";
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
  script << "set terminal svg size 960,900 dynamic enhanced font 'sans,13' background rgb 'white'\n"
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
  script << "EOD\n";
  script << "set multiplot layout 2,1 title 'P-V curve of the wind farm at bus " << study.bus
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
            "'$unstable' using 1:2 with lines lw 2 dt 2 lc rgb '#1f77b4' title 'unstable'\n"
            "unset multiplot\n";
  return script.str();
}

}  // namespace windflow
