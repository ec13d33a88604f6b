// The powers that the solution fixes at the buses whose injection was not
// given: the reactive power of every PV bus and both powers of the slack bus.
#pragma once

#include "input/network_file.h"
#include "network/admittance.h"

namespace windflow {

// At the solved state: Qg of every PV bus and Pg, Qg of the slack bus n, each
// its injection plus its load.
void complete_bus_powers(Network& net, const Admittance& Y);

}  // namespace windflow
