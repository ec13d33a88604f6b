// The farm as one equivalent induction machine: the magnetising reactance Xm
// across the terminals, in parallel with R2/s in series with X1 + X2 (the
// stator resistance is neglected).  The machine's equations and their slopes
// live here alone.
#pragma once

#include "model/farm.h"

namespace windflow {

// Active and reactive power delivered into the wind bus at terminal voltage Vw
// and slip s (negative while generating).  Qe is never positive: the machine
// always draws reactive power.
//   Pe = -Vw^2 R2 s / D,  Qe = -(Vw^2/Xm + Vw^2 Xk s^2 / D),
// with Xk = X1 + X2 and D = R2^2 + s^2 Xk^2.
struct GeneratorPower {
  double Pe = 0.0;
  double Qe = 0.0;
};

GeneratorPower generator_power(double Vw, double s, const WindFarm& farm);

// The slopes of the powers at (Vw, s): by the slip, and by the voltage as a
// relative change (Vw d/dVw, as the voltage columns of the Jacobian take it).
// F = -(1 - s) Pe is the mechanical-power balance that the joint iteration
// uses as its slip row; dF_ds and Vw_dF_dVw are its slopes.
struct GeneratorSlopes {
  double dPe_ds = 0.0;
  double dQe_ds = 0.0;
  double Vw_dPe_dVw = 0.0;
  double Vw_dQe_dVw = 0.0;
  double dF_ds = 0.0;
  double Vw_dF_dVw = 0.0;
};

GeneratorSlopes generator_slopes(double Vw, double s, const WindFarm& farm);

// The slip between critical_slip and 0 at which the machine delivers Pe >= 0
// at terminal voltage Vw: the smaller root of Pe Xk^2 s^2 + Vw^2 R2 s +
// Pe R2^2 = 0 (Pe D = -Vw^2 R2 s); NaN where Pe is beyond the largest,
// Vw^2 / (2 Xk).
double slip_delivering(double Vw, double Pe, const WindFarm& farm);

// The slip of the largest electrical power at a fixed terminal voltage,
// s = -R2 / (X1 + X2): beyond it the machine's power falls as it speeds up.
double critical_slip(const WindFarm& farm);

}  // namespace windflow
