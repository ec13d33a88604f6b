#include "import/raw_transformer.h"

#include <cmath>
#include <complex>

namespace windflow {
namespace {

using Complex = std::complex<double>;

constexpr double kWattsPerMW = 1e6;

// Where a winding line (lines 3 to 5) keeps its fields: ratings grew from 3
// to 12 in version 34, which moved the control fields.
struct WindingLayout {
  std::size_t rating;  // the first rating, the second and third after it
  std::size_t cod;
  std::size_t tab;
};
WindingLayout winding_layout(int version) {
  if (version <= 33) return {4, 7, 14};
  if (version == 34) return {4, 16, 23};
  return {4, 16, 24};  // 35: NOD moved before RMA
}

// One winding: its bus, ratio in per unit of the bus base voltage, phase
// shift, ratings (A, B, C: RATA, RATB, RATC or RATE1..3), and its nominal
// voltage NOMV against the bus base.
struct Winding {
  long long bus = 0;
  double ratio = 1.0;
  double angle_deg = 0.0;
  double rating[3] = {0.0, 0.0, 0.0};
  double nominal_over_base = 1.0;  // NOMV/BASKV, 1 for NOMV = 0 (the bus base)
  long long table = 0;
  bool controlled = false;
};

// NOMV/BASKV, where a code needs it: the ratio of CW 3 and the magnetising
// admittance of CM 2 are on the winding's nominal voltage.
double nominal_over_base(const RawRecord& line, long long bus, double V) {
  const double nominal = line.real(2, "NOMV", 0.0);
  if (nominal == 0.0) return 1.0;
  if (!(V > 0))
    line.fail("the winding's nominal voltage NOMV is " + std::to_string(nominal) + " kV, but bus " +
              std::to_string(bus) + " has no base voltage (BASKV) to refer it to");
  return nominal / V;
}

// `magnetising`: the winding carries a magnetising admittance of code CM 2.
Winding winding(const RawRecord& line, long long bus, int cw, bool magnetising, int version,
                const std::function<double(long long)>& base_kV, bool full) {
  Winding w;
  w.bus = bus;
  const double V = base_kV(bus);
  if (cw == 3 || magnetising) w.nominal_over_base = nominal_over_base(line, bus, V);
  switch (cw) {
    case 1:  // per unit of the bus base voltage
      w.ratio = line.real(1, "WINDV", 1.0);
      break;
    case 2:  // kV
      if (!(V > 0))
        line.fail("the ratio is given in kV (CW = 2), but bus " + std::to_string(bus) +
                  " has no base voltage (BASKV) to make it per unit");
      w.ratio = line.real(1, "WINDV", V) / V;
      break;
    default:  // per unit of the nominal winding voltage
      w.ratio = line.real(1, "WINDV", 1.0) * w.nominal_over_base;
      break;
  }
  if (!(w.ratio > 0) || !std::isfinite(w.ratio))
    line.fail("the winding's ratio must be above 0, not " + std::to_string(w.ratio));
  if (!full) return w;  // a two-winding record's line 4: WINDV2, NOMV2 only
  const WindingLayout layout = winding_layout(version);
  w.angle_deg = line.real(3, "ANG", 0.0);
  for (std::size_t k = 0; k < 3; ++k) w.rating[k] = line.real(layout.rating + k, "rating", 0.0);
  w.controlled = line.integer(layout.cod, "COD", 0) > 0;
  w.table = line.integer(layout.tab, "TAB", 0);
  return w;
}

// R and X of a pair of windings on the system base.  Every code gives them
// on the winding voltage base (CZ 1 "pu on system MVA base and winding
// voltage base", CZ 2 and 3 "on a specified MVA base and winding voltage
// base"): the codes differ in the MVA base alone, so one transformer written
// in any of them is one branch.
Complex pair_impedance(const RawRecord& line, std::size_t r_field, int cz, double system_base) {
  const double R = line.real(r_field, "R", 0.0);
  const double X = line.required_real(r_field + 1, "X");
  const double S = line.real(r_field + 2, "SBASE", system_base);
  if (cz == 1) return {R, X};
  if (!(S > 0)) line.fail("the winding MVA base must be above 0, not " + std::to_string(S));
  Complex z{R, X};
  if (cz == 3) {  // load loss in W and the impedance's magnitude
    const double r = R / kWattsPerMW / S;
    if (!(std::fabs(X) >= r))
      line.fail("the impedance magnitude " + std::to_string(X) + " is below the resistance of the load loss (" +
                std::to_string(r) + " per unit)");
    z = {r, std::sqrt(X * X - r * r)};
  }
  return z * (system_base / S);
}

}  // namespace

RawTransformer raw_transformer(const std::vector<RawRecord>& lines, int version, double system_base,
                               const std::function<double(long long)>& base_kV, long long star_number) {
  const RawRecord& head = lines[0];
  const long long I = head.bus(1, "I");
  const long long J = head.bus(2, "J");
  const long long K = head.integer(3, "K", 0);
  const bool three = K != 0;
  const int cw = static_cast<int>(head.integer(5, "CW", 1));
  const int cz = static_cast<int>(head.integer(6, "CZ", 1));
  const int cm = static_cast<int>(head.integer(7, "CM", 1));
  if (cw < 1 || cw > 3) head.fail("CW must be 1, 2 or 3, not " + std::to_string(cw));
  if (cz < 1 || cz > 3) head.fail("CZ must be 1, 2 or 3, not " + std::to_string(cz));
  if (cm < 1 || cm > 2) head.fail("CM must be 1 or 2, not " + std::to_string(cm));
  const int status = static_cast<int>(head.integer(12, "STAT", 1));
  if (status < 0 || status > (three ? 4 : 1))
    head.fail("STAT must be " + std::string(three ? "0 to 4" : "0 or 1") + ", not " + std::to_string(status));

  RawTransformer out;
  std::vector<Winding> w;
  const double mag1 = head.real(8, "MAG1", 0.0);
  const double mag2 = head.real(9, "MAG2", 0.0);
  const bool cm2 = cm == 2 && (mag1 != 0.0 || mag2 != 0.0);
  w.push_back(winding(lines[2], I, cw, cm2, version, base_kV, true));
  w.push_back(winding(lines[3], J, cw, false, version, base_kV, three));
  if (three) w.push_back(winding(lines[4], head.bus(3, "K"), cw, false, version, base_kV, true));
  for (const Winding& x : w) {
    if (x.table != 0) out.tables.push_back(x.table);
    out.controlled = out.controlled || x.controlled;
  }

  // The magnetising branch, at bus I.
  if (cm == 1) {
    out.mag_g = mag1;
    out.mag_b = mag2;
  } else if (cm2) {  // no-load loss in W, exciting current in p.u. of SBASE1-2
    const double S12 = lines[1].real(3, "SBASE1-2", system_base);
    const double base_over_nominal_squared = 1 / (w[0].nominal_over_base * w[0].nominal_over_base);
    out.mag_g = mag1 / kWattsPerMW / system_base * base_over_nominal_squared;
    const double y = mag2 * (S12 / system_base) * base_over_nominal_squared;
    if (!(y >= out.mag_g)) head.fail("the exciting current MAG2 is below the no-load loss MAG1");
    out.mag_b = -std::sqrt(y * y - out.mag_g * out.mag_g);
  }
  const bool winding1_in = three ? status != 0 && status != 4 : status == 1;
  if (winding1_in && (out.mag_g != 0.0 || out.mag_b != 0.0)) out.mag_bus = I;

  const RawRecord& z = lines[1];
  auto branch = [&](long long from, long long to, Complex zb, double tap, double shift, const double (&rating)[3],
                    bool in) {
    CaseBranch br;
    br.from = from;
    br.to = to;
    br.r = zb.real();
    br.x = zb.imag();
    br.tap = tap;
    br.shift_deg = shift;
    br.rate_MVA = rating[0];
    br.rate_B_MVA = rating[1];
    br.rate_C_MVA = rating[2];
    br.in_service = in;
    br.line = head.line();
    out.branches.push_back(br);
  };
  if (!three) {
    // I -- t1:1 -- z -- 1:t2 -- J is t = t1/t2 at I with z t2².
    const Complex z12 = pair_impedance(z, 1, cz, system_base);
    branch(I, J, z12 * (w[1].ratio * w[1].ratio), w[0].ratio / w[1].ratio, w[0].angle_deg, w[0].rating, status == 1);
    return out;
  }
  const Complex z12 = pair_impedance(z, 1, cz, system_base);
  const Complex z23 = pair_impedance(z, 4, cz, system_base);
  const Complex z31 = pair_impedance(z, 7, cz, system_base);
  const Complex star[3] = {(z12 + z31 - z23) / 2.0, (z12 + z23 - z31) / 2.0, (z23 + z31 - z12) / 2.0};
  const bool in[3] = {status == 1 || status == 2 || status == 3, status == 1 || status == 3 || status == 4,
                      status == 1 || status == 2 || status == 4};
  for (int k = 0; k < 3; ++k) branch(w[k].bus, star_number, star[k], w[k].ratio, w[k].angle_deg, w[k].rating, in[k]);
  out.has_star = true;
  out.star.number = star_number;
  out.star.type = status == 0 ? kCaseIsolated : kCasePQ;
  out.star.Vm = z.real(10, "VMSTAR", 1.0);
  out.star.Va_deg = z.real(11, "ANSTAR", 0.0);
  const std::string name = head.text(11);
  out.star.name = "star of " + (name.empty() ? std::to_string(I) + "-" + std::to_string(J) + "-" + std::to_string(K) : name);
  out.star.line = head.line();
  return out;
}

}  // namespace windflow
