// The right-hand side of the correction equations.
#pragma once

#include <vector>

#include "input/records.h"
#include "network/admittance.h"
#include "solver/workspace.h"

namespace windflow {

// Fills ws.dx (layout ws.at) with the specified injections ws.Pspec, ws.Qspec
// minus the powers computed at the buses' state, whose angle differences
// ws.angles must hold, and the slip row Pe - Pm.  Returns the network mismatch
// of largest magnitude, with its sign.  The slip row takes no part in the
// largest mismatch; of equal magnitudes the first stays, and a NaN entry wins
// when the scan reaches it.
double power_mismatch(const std::vector<Bus>& buses, const Admittance& Y, SolverWorkspace& ws, double Pe, double Pm);

}  // namespace windflow
