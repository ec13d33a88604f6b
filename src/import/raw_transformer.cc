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
  std::size_t rating;  // the first rating
  std::size_t cod;
  std::size_t tab;
};
WindingLayout winding_layout(int version) {
  if (version <= 33) return {4, 7, 14};
  if (version == 34) return {4, 16, 23};
  return {4, 16, 24};  // 35: NOD moved before RMA
}

// One winding: its bus, ratio in per unit of the bus base voltage, phase
// shift, and the factor (NOMV/BASKV)² that brings an impedance on the
// winding's nominal voltage to the bus base.
struct Winding {
  long long bus = 0;
  double ratio = 1.0;
  double angle_deg = 0.0;
  double rating = 0.0;
  double nominal_squared = 1.0;
  long long table = 0;
  bool controlled = false;
};

Winding winding(const RawRecord& line, long long bus, int cw, int version,
                const std::function<double(long long)>& base_kV, bool full) {
  Winding w;
  w.bus = bus;
  const double V = base_kV(bus);
  const double nominal = line.real(2, "NOMV", 0.0);
  if (nominal != 0.0) {
    if (!(V > 0))
      line.fail("the winding's nominal voltage NOMV is " + std::to_string(nominal) + " kV, but bus " +
                std::to_string(bus) + " has no base voltage (BASKV) to refer it to");
    w.nominal_squared = (nominal / V) * (nominal / V);
  }
  const double N_over_V = nominal != 0.0 ? nominal / V : 1.0;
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
      w.ratio = line.real(1, "WINDV", 1.0) * N_over_V;
      break;
  }
  if (!(w.ratio > 0) || !std::isfinite(w.ratio))
    line.fail("the winding's ratio must be above 0, not " + std::to_string(w.ratio));
  if (!full) return w;  // a two-winding record's line 4: WINDV2, NOMV2 only
  const WindingLayout layout = winding_layout(version);
  w.angle_deg = line.real(3, "ANG", 0.0);
  w.rating = line.real(layout.rating, "rating", 0.0);
  w.controlled = line.integer(layout.cod, "COD", 0) > 0;
  w.table = line.integer(layout.tab, "TAB", 0);
  return w;
}

// R and X of a pair of windings on the system base, referred to the bus base
// voltage of the pair's first winding.
Complex pair_impedance(const RawRecord& line, std::size_t r_field, int cz, double system_base, double nominal_squared) {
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
  return z * (system_base / S) * nominal_squared;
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
  w.push_back(winding(lines[2], I, cw, version, base_kV, true));
  w.push_back(winding(lines[3], J, cw, version, base_kV, three));
  if (three) w.push_back(winding(lines[4], head.bus(3, "K"), cw, version, base_kV, true));
  for (const Winding& x : w) {
    if (x.table != 0) out.tables.push_back(x.table);
    out.controlled = out.controlled || x.controlled;
  }

  // The magnetising branch, at bus I.
  const double mag1 = head.real(8, "MAG1", 0.0);
  const double mag2 = head.real(9, "MAG2", 0.0);
  if (cm == 1) {
    out.mag_g = mag1;
    out.mag_b = mag2;
  } else if (mag1 != 0.0 || mag2 != 0.0) {  // no-load loss in W, exciting current in p.u. of SBASE1-2
    const double S12 = lines[1].real(3, "SBASE1-2", system_base);
    out.mag_g = mag1 / kWattsPerMW / system_base / w[0].nominal_squared;
    const double y = mag2 * (S12 / system_base) / w[0].nominal_squared;
    if (!(y >= out.mag_g)) head.fail("the exciting current MAG2 is below the no-load loss MAG1");
    out.mag_b = -std::sqrt(y * y - out.mag_g * out.mag_g);
  }
  const bool winding1_in = three ? status != 0 && status != 4 : status == 1;
  if (winding1_in && (out.mag_g != 0.0 || out.mag_b != 0.0)) out.mag_bus = I;

  const RawRecord& z = lines[1];
  auto branch = [&](long long from, long long to, Complex zb, double tap, double shift, double rating, bool in) {
    CaseBranch br;
    br.from = from;
    br.to = to;
    br.r = zb.real();
    br.x = zb.imag();
    br.tap = tap;
    br.shift_deg = shift;
    br.rate_MVA = rating;
    br.in_service = in;
    br.line = head.line();
    out.branches.push_back(br);
  };
  if (!three) {
    // I -- t1:1 -- z -- 1:t2 -- J is t = t1/t2 at I with z t2².
    const Complex z12 = pair_impedance(z, 1, cz, system_base, w[0].nominal_squared);
    branch(I, J, z12 * (w[1].ratio * w[1].ratio), w[0].ratio / w[1].ratio, w[0].angle_deg, w[0].rating, status == 1);
    return out;
  }
  const Complex z12 = pair_impedance(z, 1, cz, system_base, w[0].nominal_squared);
  const Complex z23 = pair_impedance(z, 4, cz, system_base, w[1].nominal_squared);
  const Complex z31 = pair_impedance(z, 7, cz, system_base, w[2].nominal_squared);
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
