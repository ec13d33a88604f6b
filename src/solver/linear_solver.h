// Solving A x = b for the exact methods, A a SparseMatrix whose pattern stays
// the same from one factorisation to the next.  A small system is solved
// dense; a large one by a sparse LU (KLU, src/sparse), which analyses the
// pattern once and refactorises the values at each step.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "solver/sparse_matrix.h"

namespace windflow {

class LinearSolver {
 public:
  virtual ~LinearSolver() = default;
  // Factorises A; false where it is singular (or a pivot is not finite).
  virtual bool factor(const SparseMatrix& A) = 0;
  // Replaces b by the solution of A x = b with the last factorisation; false
  // where a value of x is not finite.
  virtual bool solve(std::vector<double>& b) = 0;
};

// Makes a solver for systems of the given order.
using LinearSolverFactory = std::function<std::unique_ptr<LinearSolver>(int order)>;

// Elimination with partial pivoting on the dense matrix, for networks of a
// few dozen buses: exactly the operations of pivoting_solve (solver/gauss.h).
std::unique_ptr<LinearSolver> make_dense_solver(int order);

}  // namespace windflow
