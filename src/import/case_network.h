// A published case as the network the exact engine solves, directly, with the
// full branch model: what is in service, the buses in the case's own order and
// numbering with their names, per unit on 100 MVA, a transformer's tap at its
// from end with its phase shift and its charging, several generators per bus
// (their powers and reactive limits added up), every load kept.
#pragma once

#include "import/power_case.h"
#include "model/network.h"

namespace windflow {

// Isolated buses and out-of-service generators and branches are dropped; a
// PV bus without a generator in service becomes PQ.  Throws the bad-input
// Error, at the case's line, for what no power flow can take: not exactly one
// reference bus, disagreeing voltage set points at one bus, a branch of zero
// impedance or to a bus the case does not have, a bus that no branch joins to
// the reference bus.
Network network_of_case(const PowerCase& c);

}  // namespace windflow
