// The smallest network with a farm: bus 1 the wind bus behind one line from
// the slack bus 2 at 1.0 p.u., and the same network in closed form.
#pragma once

#include <complex>

#include "model/farm.h"
#include "model/network.h"
#include "support/test_support.h"

namespace windflow::testing {

extern const char* const kTwoBuses;
constexpr double kLineR = 0.01;
constexpr double kLineX = 0.08;

// The machine circuit, jXm in parallel with R2/s + j(X1 + X2), and a
// capacitor B at the wind bus divide the slack voltage with the line.  Seen
// from the rotor branch z + jXk (z = R2/s), the rest is a Thevenin source
// E_th behind Z_th; with Z' = Z_th + jXk = R' + jX' the farm delivers
//   P(z) = -|E_th|^2 z / ((z + R')^2 + X'^2)
// (the magnetising branch takes no active power), largest at z = -|Z'|.
struct ClosedForm {
  WindFarm farm;
  double B = 0.0;
  std::complex<double> machine(double s) const;
  std::complex<double> Vw(double s) const;
  double P(double s) const;
  // The slip of the nose, s = -R2 / |Z'|, and the power there,
  // P_max = |E_th|^2 / (2 (|Z'| - R')).
  double critical_slip() const;
  double P_max() const;
  // The stable operating point at Pm: the root of
  //   Pm z^2 + (2 Pm R' + |E_th|^2) z + Pm |Z'|^2 = 0
  // of larger |z| (the slip nearer 0); false beyond the nose.
  bool slip_at(double Pm, double& s) const;
  bool voltage_at(double Pm, double& V) const;

 private:
  std::complex<double> E_th() const;
  std::complex<double> Z_prime() const;  // Z_th + j(X1 + X2)
};

// The farm of kFarmText on kTwoBuses, as windflow solves it.
struct TwoBuses {
  WindFarm farm = farm_from(kFarmText);
  Network net = network_from(kTwoBuses, farm);
  Plant plant() const { return plant_of({farm}, network_as_written(kTwoBuses, farm)); }
};

}  // namespace windflow::testing
