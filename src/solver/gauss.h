// Solving the correction equations J x = dx in place.
#pragma once

#include <vector>

#include "network/matrix.h"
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

// Solves A x = b of the given order (the leading rows and columns of A) by
// elimination with partial pivoting (rows exchanged in place), for the exact
// Newton steps.  A is destroyed and b left holding x.  False when a pivot is
// zero or not finite: A is singular.
bool pivoting_solve(Matrix& A, std::vector<double>& b, int order);

}  // namespace windflow
