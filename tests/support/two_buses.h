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
// capacitor B at the wind bus divide the slack voltage with the line.
struct ClosedForm {
  WindFarm farm;
  double B = 0.0;
  std::complex<double> machine(double s) const;
  std::complex<double> Vw(double s) const;
  double P(double s) const;
  // Golden section on the closed form, from a bracket found by a scan.
  double critical_slip() const;
  // The stable operating point at Pm: P rises from s = 0 to the nose.
  bool voltage_at(double Pm, double& V) const;
};

// The farm of kFarmText on kTwoBuses, as windflow solves it.
struct TwoBuses {
  WindFarm farm = farm_from(kFarmText);
  Network net = network_from(kTwoBuses, farm);
};

}  // namespace windflow::testing
