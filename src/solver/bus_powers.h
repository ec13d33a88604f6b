// The powers that the solution fixes at the buses whose injection was not
// given: the reactive power of every PV bus and both powers of the slack bus.
#pragma once

#include "model/network.h"
#include "model/operating_point.h"
#include "network/admittance.h"

namespace windflow {

// At the point's state: Qg of every PV bus and Pg, Qg of the slack bus, each
// its injection plus its load.
void complete_bus_powers(const Network& net, const Admittance& Y, OperatingPoint& point);

}  // namespace windflow
