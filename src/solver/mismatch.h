// The right-hand side of the correction equations.
#pragma once

#include <vector>

#include "input/records.h"
#include "network/matrix.h"

namespace windflow {

// Layout of dx, shared with the Jacobian and the iteration:
//   1 .. n-1      active power of bus i            (unknown: theta_i)
//   n .. n+m-1    reactive power of PQ bus i-n+1   (unknown: V of that bus)
//   n+m           slip equation Pe - Pm            (unknown: s)
//
// Fills dx[1..n+m] with specified minus computed powers and the slip row, and
// returns the network mismatch of largest magnitude, with its sign.  The slip
// row takes no part in the largest mismatch; of equal magnitudes the first
// stays, and a NaN entry wins when the scan reaches it.
double power_mismatch(const std::vector<double>& Pspec, const std::vector<double>& Qspec, const Matrix& G,
                      const Matrix& B, const std::vector<Bus>& buses, std::vector<double>& dx, int n, int m,
                      double Pe, double Pm);

}  // namespace windflow
