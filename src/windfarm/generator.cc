/*
 * Evaluates the machine's powers and their slopes in closed form at a given voltage and slip, and
 * inverts the active power for the slip, keeping no state between calls.
 */
#include "windfarm/generator.h"

#include <cmath>

namespace windflow {
namespace {

double leakage_reactance(const WindFarm& farm) { return farm.X1 + farm.X2; }

}  // namespace

GeneratorPower generator_power(double Vw, double s, const WindFarm& farm) {
  const double Xk = leakage_reactance(farm);
  // A nonzero R2 keeps D positive at s = 0, where Qe is still -Vw^2/Xm.
  const double D = farm.R2 * farm.R2 + s * s * Xk * Xk;
  GeneratorPower p;
  p.Pe = -Vw * Vw * farm.R2 * s / D;
  p.Qe = -(Vw * Vw / farm.Xm + Vw * Vw * Xk * s * s / D);
  return p;
}

GeneratorSlopes generator_slopes(double Vw, double s, const WindFarm& farm) {
  const double Xk = leakage_reactance(farm);
  const double R2 = farm.R2;
  const double D = R2 * R2 + s * s * Xk * Xk;
  GeneratorSlopes d;
  d.dPe_ds = -Vw * Vw * R2 * (R2 * R2 - s * s * Xk * Xk) / (D * D);
  d.dQe_ds = -2 * Vw * Vw * Xk * s * R2 * R2 / (D * D);
  d.Vw_dPe_dVw = -2 * Vw * Vw * R2 * s / D;
  d.Vw_dQe_dVw = -(2 * Vw * Vw / farm.Xm + 2 * Vw * Vw * Xk * s * s / D);
  // The product rule on F: Pe - (1 - s) dPe_ds, over the common D^2.
  d.dF_ds = Vw * Vw * R2 * ((1 - 2 * s) * R2 * R2 - s * s * Xk * Xk) / (D * D);
  d.Vw_dF_dVw = 2 * Vw * Vw * R2 * s * (1 - s) / D;
  return d;
}

// With Vw = 1, R2 = 0.01, Xk = 0.2 and Pe = 1 the discriminant is 0.000084 and the slip about
// -0.0104.
double slip_delivering(double Vw, double Pe, const WindFarm& farm) {
  const double Xk = leakage_reactance(farm);
  const double a = Pe * Xk * Xk, b = Vw * Vw * farm.R2, c = Pe * farm.R2 * farm.R2;
  const double discriminant = b * b - 4 * a * c;
  if (!(discriminant >= 0.0)) return std::nan("");
  // -2c / (b + sqrt(.)): the root of small |s| without cancellation.
  return -2 * c / (b + std::sqrt(discriminant));
}

// The negative root of dPe_ds = 0, where s^2 Xk^2 = R2^2.
double critical_slip(const WindFarm& farm) { return -farm.R2 / leakage_reactance(farm); }

}  // namespace windflow
