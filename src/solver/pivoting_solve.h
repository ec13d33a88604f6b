// Solving a small dense system once, for the exact Newton steps.
#pragma once

#include <vector>

#include "solver/dense_matrix.h"

namespace windflow {

// Solves A x = b of the given order (the leading rows and columns of A) by
// elimination with partial pivoting (rows exchanged in place), for the exact
// Newton steps.  A is destroyed and b left holding x.  False when a pivot is
// zero or not finite: A is singular.
bool pivoting_solve(Matrix& A, std::vector<double>& b, int order);

}  // namespace windflow
