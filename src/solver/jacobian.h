// The Jacobian of the correction equations, with the generator's slip as one
// more unknown.
#pragma once

#include <vector>

#include "input/records.h"
#include "network/matrix.h"

namespace windflow {

// Sets every entry of rows and columns 1..n+m of J (layout of dx, see
// power_mismatch).  The network blocks are the derivatives of the mismatches
// by the angles and, as relative changes, the PQ voltages (V_j d/dV_j); at the
// wind bus they include the generator's powers at (Vw, s), and the last row is
// the derivative of F = -(1 - s) Pe.  The wind bus must be a PQ bus.
void form_jacobian(const Matrix& G, const Matrix& B, Matrix& J, const std::vector<Bus>& buses, int n, int m,
                   const WindFarm& farm, double Vw, double s);

}  // namespace windflow
