/*
 * Eliminates below the diagonal column by column, carrying b along, then substitutes backwards so
 * that b ends as the solution.
 */
#include "solver/pivoting_solve.h"

#include <cmath>
#include <utility>

namespace windflow {

bool pivoting_solve(Matrix& A, std::vector<double>& b, int order) {
  for (int k = 0; k < order; ++k) {
    int pivot = k;
    for (int r = k + 1; r < order; ++r)
      if (std::fabs(A(r, k)) > std::fabs(A(pivot, k))) pivot = r;
    // The negated comparison also refuses a NaN pivot, which a plain test for zero would let
    // through.
    if (!(std::fabs(A(pivot, k)) > 0.0) || !std::isfinite(A(pivot, k))) return false;
    if (pivot != k) {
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
  for (int k = order - 1; k >= 0; --k) {
    double sum = b[k];
    for (int c = k + 1; c < order; ++c) sum -= A(k, c) * b[c];
    b[k] = sum / A(k, k);
  }
  // Overflow during elimination can pass the pivot tests; it is caught here, with b already
  // overwritten.
  for (int k = 0; k < order; ++k)
    if (!std::isfinite(b[k])) return false;
  return true;
}

}  // namespace windflow
