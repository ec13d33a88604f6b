// A wind farm: N identical fixed-speed induction generators at one bus, seen
// as one equivalent machine whose impedances are per unit of the whole farm.
#pragma once

#include "model/network.h"

namespace windflow {

struct WindFarm {
  int N = 0;    // number of generators
  int bus = 0;  // the wind bus, by its number in reports
  long long bus_line = 0;  // the line of its farm file that gives the bus (0: none)
  double spare = 0.0;
  double shunt_scale = 0.0;  // factor on the susceptance of the shunts at the wind bus
  double VN = 0.0;           // rated voltage, kV
  long long VN_line = 0;     // the line of its farm file that gives VN (0: none)
  double R1 = 0.0;           // stator resistance, ohm (neglected by the model)
  double X1 = 0.0;           // stator leakage reactance
  double R2 = 0.0;           // rotor resistance
  double X2 = 0.0;           // rotor leakage reactance
  double Xm = 0.0;           // magnetising reactance
};

// The same farm with N machines instead of farm.N: the per-unit impedances of
// the equivalent machine scale with 1/N.
WindFarm with_machines(const WindFarm& farm, int N);

// The network as the farm sees it: the susceptance of every shunt at the wind
// bus multiplied by the farm's shunt_scale.  Every program applies its farm
// to the network read from the file through this one function.
Network with_farm(const Network& net, const WindFarm& farm);
// The same in place.
void apply_farm(Network& net, const WindFarm& farm);

}  // namespace windflow
