/*
 * Solves the two-bus network by circuit algebra, without iteration. Voltage and power at a given
 * slip come from dividing admittances at the wind bus; the nose and the slip for a given power
 * come from the Thevenin equivalent. voltage_at chains the two, slip first.
 */
#include "support/two_buses.h"

#include <cmath>

namespace windflow::testing {
namespace {

using Complex = std::complex<double>;
const Complex j(0, 1);
constexpr double kSlackVoltage = 1.0;

}  // namespace

// The line row repeats kLineR and kLineX, so change them together.
const char* const kTwoBuses = "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n";

Complex ClosedForm::machine(double s) const {
  const Complex magnetising = 1.0 / (j * farm.Xm);
  if (s == 0.0) return magnetising;  // the rotor branch open
  return magnetising + 1.0 / (farm.R2 / s + j * (farm.X1 + farm.X2));
}

Complex ClosedForm::Vw(double s) const {
  const Complex line = 1.0 / Complex(kLineR, kLineX);
  return kSlackVoltage * line / (line + machine(s) + j * B);
}

// A small negative slip makes the machine's real part negative; the minus sign turns delivered
// power positive.
double ClosedForm::P(double s) const { return -std::norm(Vw(s)) * machine(s).real(); }

// The line Z from the slack bus, the capacitor and the magnetising branch
// Y_sh across the wind bus: E_th = E / (1 + Z Y_sh), Z_th = Z / (1 + Z Y_sh).
Complex ClosedForm::E_th() const {
  const Complex Z(kLineR, kLineX);
  const Complex Y_sh = j * B + 1.0 / (j * farm.Xm);
  return kSlackVoltage / (1.0 + Z * Y_sh);
}

Complex ClosedForm::Z_prime() const {
  const Complex Z(kLineR, kLineX);
  const Complex Y_sh = j * B + 1.0 / (j * farm.Xm);
  return Z / (1.0 + Z * Y_sh) + j * (farm.X1 + farm.X2);
}

double ClosedForm::critical_slip() const { return -farm.R2 / std::abs(Z_prime()); }

double ClosedForm::P_max() const {
  return std::norm(E_th()) / (2 * (std::abs(Z_prime()) - Z_prime().real()));
}

bool ClosedForm::slip_at(double Pm, double& s) const {
  // Returning here also keeps the division by 2 * Pm below from seeing zero.
  if (Pm <= 0.0) {
    s = 0.0;
    return true;
  }
  const double b = 2 * Pm * Z_prime().real() + std::norm(E_th());
  const double discriminant = b * b - 4 * Pm * Pm * std::norm(Z_prime());
  if (discriminant < 0.0) return false;
  // With b positive both roots are negative; subtracting the square root picks the one farther
  // from zero, hence the smaller slip.
  const double z = (-b - std::sqrt(discriminant)) / (2 * Pm);
  s = farm.R2 / z;
  return true;
}

bool ClosedForm::voltage_at(double Pm, double& V) const {
  double s = 0.0;
  if (!slip_at(Pm, s)) return false;
  V = std::abs(Vw(s));
  return true;
}

}  // namespace windflow::testing
