// Solving the correction equations J x = dx in place.
#pragma once

#include <vector>

#include "solver/dense_matrix.h"
#include "solver/simd_level.h"

namespace windflow {

// Gauss elimination in the natural order, without row exchange: J is left
// holding its factors (reciprocal pivots on the diagonal, the unit upper
// triangle above, the eliminated column entries below) and dx the solution.
// A zero pivot is not tested; it gives non-finite values.  J's spare column
// is used for dx on its way through.
void gauss_solve(Matrix& J, std::vector<double>& dx);
// The same with the vectors of `level`, which the processor must run: every
// level gives the same bits.
void gauss_solve(Matrix& J, std::vector<double>& dx, SimdLevel level);

}  // namespace windflow
