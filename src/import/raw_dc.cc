#include "import/raw_dc.h"

#include <cmath>
#include <cstdio>

#include "model/units.h"

namespace windflow {
namespace {

// Units of the DC side: kV, kA, ohms and MW (kV kA = MW, ohm kA = kV).
constexpr double kAmperesPerKiloampere = 1000.0;
constexpr double kKilowattsPerMW = 1000.0;

std::string kV(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f kV", value);
  return text;
}

// The positive root I of a I^2 + b I = c for b > 0, in the form that keeps
// its digits where a is small; NaN where there is none.
double positive_root(double a, double b, double c) {
  const double discriminant = b * b + 4 * a * c;
  if (!(discriminant >= 0)) return NAN;
  return 2 * c / (b + std::sqrt(discriminant));
}

// A line-commutated converter's reactive power: its fundamental power factor
// is cos(phi) = Vd/Vd0 (the mean of cos(alpha) and cos(alpha + mu), the
// commutation overlap mu included), with the ideal no-load DC voltage
//   Vd0 = NB (3 sqrt(2)/pi) E,   E = VM EBAS TR/TAP
// the valve-side voltage of its transformer at the bus voltage of the file.
// Q = P tan(phi) is drawn at either end.  Returns the Q.
double converter_Q(const RawRecord& r, double P, double Vd, double VM, const char* end) {
  const long long bridges = r.integer(2, "NB", 0);
  if (bridges < 1) r.fail(std::string("the ") + end + " has no bridges (NB), which it needs to carry the link's power");
  const double EBAS = r.required_real(7, "EBAS");
  const double TR = r.real(8, "TR", 1.0);
  const double TAP = r.real(9, "TAP", 1.0);
  if (!(EBAS > 0) || !(TR > 0) || !(TAP > 0))
    r.fail(std::string("the ") + end + "'s base voltage EBAS, ratio TR and tap TAP must be above 0");
  const double E = VM * EBAS * TR / TAP;
  const double Vd0 = static_cast<double>(bridges) * 3 * std::sqrt(2.0) / kPi * E;
  const double cos_phi = Vd / Vd0;
  if (!(cos_phi > 0 && cos_phi <= 1))
    r.fail(std::string("the ") + end + " cannot give its DC voltage of " + kV(Vd) + " from its AC side: " +
           "at the bus voltage of the file its ideal no-load DC voltage is " + kV(Vd0));
  return P * std::sqrt(1 - cos_phi * cos_phi) / cos_phi;
}

}  // namespace

// Line 1: 'NAME', MDC, RDC, SETVL, VSCHD, VCMOD, RCOMP, DELTI, METER, ...
// Lines 2 and 3, the rectifier and the inverter: IP, NB, ANMX, ANMN, RC, XC,
// EBAS, TR, TAP, ...
DcLink two_terminal_dc(const std::vector<RawRecord>& lines, const std::function<double(long long)>& VM) {
  const RawRecord& head = lines[0];
  DcLink link;
  link.name = head.text(1);
  const long long mode = head.integer(2, "MDC", 0);
  if (mode < 0 || mode > 2) head.fail("MDC must be 0 (blocked), 1 (power) or 2 (current), not " + head.text(2));
  const long long rectifier = lines[1].bus(1, "IP");
  const long long inverter = lines[2].bus(1, "IP");
  if (mode == 0) {
    link.blocked = true;
    link.why_blocked = "blocked (MDC 0)";
    return link;
  }
  const double R = head.required_real(3, "RDC");
  const double setting = head.required_real(4, "SETVL");
  const double V_sched = head.required_real(5, "VSCHD");
  const double R_comp = head.real(7, "RCOMP", 0.0);
  if (!(V_sched > 0)) head.fail("the scheduled DC voltage VSCHD must be above 0, not " + head.text(5));
  if (R < 0 || R_comp < 0) head.fail("the resistances RDC and RCOMP may not be negative");
  // The circuit: Vr = Vi + R I, and VSCHD = Vi + RCOMP I is held (the
  // inverter's own voltage where RCOMP is 0).  MDC 1 schedules the power at
  // the rectifier (SETVL > 0) or the inverter (SETVL < 0), MDC 2 the current.
  double I = 0.0;
  if (mode == 2) {
    I = std::fabs(setting) / kAmperesPerKiloampere;
  } else if (setting >= 0) {
    I = positive_root(R - R_comp, V_sched, setting);  // Pr = (VSCHD + (R - RCOMP) I) I
  } else {
    I = positive_root(-R_comp, V_sched, -setting);  // Pi = (VSCHD - RCOMP I) I
  }
  const double Vi = V_sched - R_comp * I;
  const double Vr = Vi + R * I;
  if (!std::isfinite(I) || !(Vi > 0))
    head.fail("the link cannot carry its schedule SETVL = " + head.text(4) + " at VSCHD = " + head.text(5) +
              " kV through RDC and RCOMP");
  const double Pr = Vr * I;
  const double Pi = Vi * I;
  link.converters.push_back(
      {rectifier, -Pr, -converter_Q(lines[1], Pr, Vr, VM(rectifier), "rectifier"), false, 1.0, 0.0, 0.0, lines[1].line()});
  link.converters.push_back(
      {inverter, Pi, -converter_Q(lines[2], Pi, Vi, VM(inverter), "inverter"), false, 1.0, 0.0, 0.0, lines[2].line()});
  return link;
}

// Line 1: 'NAME', MDC, RDC, O1, F1, ...
// Lines 2 and 3: IBUS, TYPE, MODE, DCSET, ACSET, ALOSS, BLOSS, MINLOSS, SMAX,
// IMAX, PWF, MAXQ, MINQ, REMOT (v35 VSREG), ...
DcLink vsc_dc(const std::vector<RawRecord>& lines) {
  const RawRecord& head = lines[0];
  DcLink link;
  link.name = head.text(1);
  const long long in_service = head.integer(2, "MDC", 1);
  if (in_service < 0 || in_service > 1) head.fail("MDC must be 0 (out of service) or 1, not " + head.text(2));
  struct Converter {
    const RawRecord* r;
    long long bus, type, mode;
    double setting;
  };
  Converter c[2];
  for (int k = 0; k < 2; ++k) {
    const RawRecord& r = lines[1 + k];
    c[k] = {&r, r.bus(1, "IBUS"), r.integer(2, "TYPE", 0), r.integer(3, "MODE", 1), 0.0};
    if (c[k].type < 0 || c[k].type > 2) r.fail("TYPE must be 0 (out), 1 (DC voltage) or 2 (MW), not " + r.text(2));
    if (c[k].mode < 0 || c[k].mode > 2) r.fail("MODE must be 0 (out), 1 (AC voltage) or 2 (power factor), not " + r.text(3));
  }
  if (in_service == 0 || c[0].type == 0 || c[1].type == 0 || c[0].mode == 0 || c[1].mode == 0) {
    link.blocked = true;
    link.why_blocked = in_service == 0 ? "out of service (MDC 0)" : "out of service at a converter (TYPE or MODE 0)";
    return link;
  }
  if (c[0].type == c[1].type)
    lines[2].fail("the VSC line needs one converter holding the DC voltage (TYPE 1) and one its power (TYPE 2), not two of TYPE " +
                  std::to_string(c[0].type));
  const double R = head.real(3, "RDC", 0.0);
  if (R < 0) head.fail("the resistance RDC may not be negative");
  const int power = c[0].type == 2 ? 0 : 1;  // the MW converter; the other holds the DC voltage
  const int voltage = 1 - power;
  const RawRecord& rp = *c[power].r;
  const RawRecord& rv = *c[voltage].r;
  // DCSET of the MW converter: a positive value feeds the AC network.
  const double P_set = rp.required_real(4, "DCSET");
  const double V_dc = rv.required_real(4, "DCSET");
  if (!(V_dc > 0)) rv.fail("the DC voltage DCSET must be above 0 kV, not " + rv.text(4));
  // Each converter loses ALOSS + BLOSS I kW (I in A), at least MINLOSS.
  auto loss_MW = [](const RawRecord& r, double I_kA) {
    const double kW = r.real(6, "ALOSS", 0.0) + r.real(7, "BLOSS", 0.0) * std::fabs(I_kA) * kAmperesPerKiloampere;
    return std::fmax(kW, r.real(8, "MINLOSS", 0.0)) / kKilowattsPerMW;
  };
  // The MW converter sends Pdc = -P_set - loss into the line, at Vp with
  // Vp = V_dc + R I and I = Pdc/Vp: Vp^2 - V_dc Vp - R Pdc = 0.  The losses
  // move I by a small fraction of itself: a few rounds settle it.
  constexpr int kRounds = 60;
  double I = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    const double P_dc = -P_set - loss_MW(rp, I);
    const double discriminant = V_dc * V_dc + 4 * R * P_dc;
    if (!(discriminant >= 0))
      rp.fail("the VSC line cannot carry DCSET = " + rp.text(4) + " MW at " + kV(V_dc) + " through RDC");
    const double Vp = (V_dc + std::sqrt(discriminant)) / 2;
    const double next = P_dc / Vp;
    if (next == I) break;
    I = next;
  }
  const double P_other = V_dc * I - loss_MW(rv, I);
  const double P[2] = {power == 0 ? P_set : P_other, power == 0 ? P_other : P_set};
  for (int k = 0; k < 2; ++k) {
    const RawRecord& r = *c[k].r;
    DcConverter out;
    out.bus = c[k].bus;
    out.P_MW = P[k];
    out.line = r.line();
    const double ACSET = r.real(5, "ACSET", 1.0);
    if (c[k].mode == 1) {
      const long long remote = r.integer(14, "REMOT", 0);
      if (remote != 0 && remote != c[k].bus)
        r.fail("the converter holds the voltage of bus " + std::to_string(remote) + " (REMOT), not its own; set it to 0 "
               "for the converter to hold bus " + std::to_string(c[k].bus) + " at ACSET");
      if (!(ACSET > 0)) r.fail("the converter's voltage ACSET must be above 0, not " + r.text(5));
      out.holds_voltage = true;
      out.V = ACSET;
      out.Qmax_Mvar = r.real(12, "MAXQ", 9999.0);
      out.Qmin_Mvar = r.real(13, "MINQ", -9999.0);
    } else {
      if (!(std::fabs(ACSET) > 0 && std::fabs(ACSET) <= 1))
        r.fail("the converter's power factor ACSET must be within -1 to 1 and not 0, not " + r.text(5));
      out.Q_Mvar = P[k] * std::tan(std::acos(ACSET));  // Q = P tan(acos ACSET)
    }
    link.converters.push_back(out);
  }
  return link;
}

}  // namespace windflow
