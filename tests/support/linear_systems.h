// Random sparse systems for the linear solvers, and the independent figures
// they are checked against.
#pragma once

#include <random>

#include "solver/dense_matrix.h"
#include "solver/sparse_matrix.h"

namespace windflow::testing {

// A random sparse matrix that is structurally nonsingular: the entries of a
// random permutation (so that the pivots need not lie on the diagonal), the
// diagonal, and about `per_column` others in each column, values uniform in
// (-2, 2).
SparseMatrix random_system(int order, std::mt19937& random, double per_column = 3.0);

// New values in the same pattern.
void refill(SparseMatrix& M, std::mt19937& random);

Matrix dense_of(const SparseMatrix& M);

// det A as the sum over every permutation (Leibniz), for orders up to 8.
double leibniz_determinant(const Matrix& A);

}  // namespace windflow::testing
