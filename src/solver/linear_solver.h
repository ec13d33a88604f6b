// Solving A x = b for the exact methods, A a SparseMatrix whose pattern stays
// the same from one factorisation to the next.  A small system is solved
// dense; a large one by a sparse LU (KLU, src/sparse), which analyses the
// pattern once and refactorises the values at each step.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "solver/simd_level.h"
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
  // The same for `count` right-hand sides, one after the other in B (each
  // of the system's order): a sparse solver reads its factors once for all.
  virtual bool solve_columns(std::vector<double>& B, int count) {
    const std::size_t n = B.size() / static_cast<std::size_t>(count);
    std::vector<double> b(n);
    for (int c = 0; c < count; ++c) {
      std::copy(B.begin() + c * n, B.begin() + (c + 1) * n, b.begin());
      if (!solve(b)) return false;
      std::copy(b.begin(), b.end(), B.begin() + c * n);
    }
    return true;
  }
  // The sign of det A (+1 or -1) of the last factorisation: where it turns
  // between two points of a branch, the matrix was singular between them.
  virtual int determinant_sign() const = 0;
  // How many times the pivots were chosen: a solver that refactorises in
  // the pivots it chose first, until they go bad, computes the same bits
  // from the same matrices only from the same choices.  0 for one that
  // chooses them at each factorisation, whose bits depend on the matrix
  // alone.
  virtual int pivot_choices() const { return 0; }
};

// The sign of a permutation given as the image of each index: (-1) to the
// number of its even cycles.
int permutation_sign(const std::vector<int>& image);

// Makes a solver for systems of the given order.
using LinearSolverFactory = std::function<std::unique_ptr<LinearSolver>(int order)>;

// Elimination with partial pivoting on the dense matrix, for networks of a
// few dozen buses: exactly the operations of pivoting_solve (solver/pivoting_solve.h),
// in the widest machine vectors the processor has.
std::unique_ptr<LinearSolver> make_dense_solver(int order);
// The same with the vectors of `level`, which the processor must run: every
// level gives the same bits.
std::unique_ptr<LinearSolver> make_dense_solver(int order, SimdLevel level);

// A dense solver for every system: windflow's own networks, and the tests'.
LinearSolverFactory dense_solvers();

}  // namespace windflow
