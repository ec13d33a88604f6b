#include "solver/gauss.h"

#include <cmath>
#include <utility>

namespace windflow {

// The pivot row, the pivot and the entry being eliminated are held in locals:
// the rows are distinct storage, so no store can change them.  The forward
// substitution L y = dx runs inside the elimination: the entry J(k, i) that
// eliminates row k is the one the substitution multiplies, and y_i is final
// once row i is the pivot row.  Each value takes the same operations in the
// same order as in a separate sweep.
void gauss_solve(Matrix& J, std::vector<double>& dx) {
  const int order = J.order();
  double* __restrict x = dx.data();
  for (int i = 0; i < order; ++i) {
    double* __restrict pivot_row = J.row(i);
    const double pivot = 1.0 / pivot_row[i];
    pivot_row[i] = pivot;
    for (int j = i + 1; j < order; ++j) pivot_row[j] = pivot_row[j] * pivot;
    const double xi = x[i] * pivot;
    x[i] = xi;
    for (int k = i + 1; k < order; ++k) {
      double* __restrict row = J.row(k);
      const double factor = row[i];
      for (int l = i + 1; l < order; ++l) row[l] = row[l] - factor * pivot_row[l];
      x[k] = x[k] - factor * xi;
    }
  }
  // Backward: U x = y, column by column.
  for (int c = order - 1; c >= 1; --c) {
    const double xc = x[c];
    for (int r = c - 1; r >= 0; --r) x[r] = x[r] - J(r, c) * xc;
  }
}

bool pivoting_solve(Matrix& A, std::vector<double>& b, int order) {
  for (int k = 0; k < order; ++k) {
    int pivot = k;
    for (int r = k + 1; r < order; ++r)
      if (std::fabs(A(r, k)) > std::fabs(A(pivot, k))) pivot = r;
    // The negated comparison also rejects a NaN pivot, which compares false with everything.
    if (!(std::fabs(A(pivot, k)) > 0.0) || !std::isfinite(A(pivot, k))) return false;
    if (pivot != k) {
      // Columns left of k are not read again, so their entries stay unexchanged.
      for (int c = k; c < order; ++c) std::swap(A(k, c), A(pivot, c));
      std::swap(b[k], b[pivot]);
    }
    const double inverse = 1.0 / A(k, k);
    for (int r = k + 1; r < order; ++r) {
      const double factor = A(r, k) * inverse;
      if (factor == 0.0) continue;
      for (int c = k + 1; c < order; ++c) A(r, c) -= factor * A(k, c);
      b[r] -= factor * b[k];
    }
  }
  // Rows (2 1 | 5) and (0 4 | 4) give b[1] = 1, then b[0] = (5 - 1) / 2 = 2.
  for (int k = order - 1; k >= 0; --k) {
    double sum = b[k];
    for (int c = k + 1; c < order; ++c) sum -= A(k, c) * b[c];
    b[k] = sum / A(k, k);
  }
  // Finite pivots can still lead to overflow, so the solution is tested too; b is already
  // overwritten when this fails.
  for (int k = 0; k < order; ++k)
    if (!std::isfinite(b[k])) return false;
  return true;
}

}  // namespace windflow
