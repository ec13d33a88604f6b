// The Jacobian of the correction equations, with the generator's slip as one
// more unknown.
#pragma once

#include <vector>

#include "input/records.h"
#include "network/admittance.h"
#include "solver/workspace.h"

namespace windflow {

// Sets every entry of rows and columns 1..n+m of ws.J (layout ws.at) at the
// buses' state, whose angle differences ws.angles must hold.  The network
// blocks are the derivatives of the mismatches by the angles and, as relative
// changes, the PQ voltages (V_j d/dV_j); at the wind bus they include the
// generator's powers at (Vw, s), and the last row is the derivative of
// F = -(1 - s) Pe.  The wind bus must be a PQ bus.
void form_jacobian(const std::vector<Bus>& buses, const Admittance& Y, const WindFarm& farm, double Vw, double s,
                   SolverWorkspace& ws);

}  // namespace windflow
