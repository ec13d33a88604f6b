#include "support/two_buses.h"

#include <cmath>

namespace windflow::testing {
namespace {

using Complex = std::complex<double>;
const Complex j(0, 1);

}  // namespace

const char* const kTwoBuses = "2\n1 0 0 0 0 0 0 0\n2 3 0 0 0 0 0 1.0\n1\n1 2 0.01 0.08 0\n0\n";

Complex ClosedForm::machine(double s) const {
  return 1.0 / (j * farm.Xm) + 1.0 / (farm.R2 / s + j * (farm.X1 + farm.X2));
}

Complex ClosedForm::Vw(double s) const {
  const Complex line = 1.0 / Complex(kLineR, kLineX);
  return line / (line + machine(s) + j * B);
}

double ClosedForm::P(double s) const { return -std::norm(Vw(s)) * machine(s).real(); }

double ClosedForm::critical_slip() const {
  double best = 0.0;
  for (double s = -1e-4; s > -1.0; s -= 1e-4)
    if (P(s) > P(best)) best = s;
  double a = best - 1e-4, b = best + 1e-4;
  const double r = (std::sqrt(5.0) - 1) / 2;
  for (int k = 0; k < 200; ++k) {
    const double c = b - r * (b - a), d = a + r * (b - a);
    (P(c) > P(d) ? b : a) = (P(c) > P(d) ? d : c);
  }
  return (a + b) / 2;
}

bool ClosedForm::voltage_at(double Pm, double& V) const {
  double lo = critical_slip(), hi = 0.0;
  if (P(lo) < Pm) return false;
  for (int k = 0; k < 200; ++k) {
    const double mid = (lo + hi) / 2;
    (P(mid) > Pm ? lo : hi) = mid;
  }
  V = std::abs(Vw((lo + hi) / 2));
  return true;
}

}  // namespace windflow::testing
