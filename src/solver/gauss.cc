#include "solver/gauss.h"

#include <cmath>
#include <utility>

namespace windflow {

void gauss_solve(Matrix& J, std::vector<double>& dx, int order) {
  for (int i = 1; i <= order; ++i) {
    J(i, i) = 1.0 / J(i, i);
    for (int j = i + 1; j <= order; ++j) J(i, j) = J(i, j) * J(i, i);
    for (int k = i + 1; k <= order; ++k)
      for (int l = i + 1; l <= order; ++l) J(k, l) = J(k, l) - J(k, i) * J(i, l);
  }
  // Forward: L y = dx, with the pivots' reciprocals on the diagonal.
  for (int i = 1; i <= order; ++i) {
    dx[i] = dx[i] * J(i, i);
    for (int j = i + 1; j <= order; ++j) dx[j] = dx[j] - J(j, i) * dx[i];
  }
  // Backward: U x = y, column by column.
  for (int c = order; c >= 2; --c)
    for (int r = c - 1; r >= 1; --r) dx[r] = dx[r] - J(r, c) * dx[c];
}

bool pivoting_solve(Matrix& A, std::vector<double>& b, int order) {
  for (int k = 1; k <= order; ++k) {
    int pivot = k;
    for (int r = k + 1; r <= order; ++r)
      if (std::fabs(A(r, k)) > std::fabs(A(pivot, k))) pivot = r;
    if (!(std::fabs(A(pivot, k)) > 0.0) || !std::isfinite(A(pivot, k))) return false;
    if (pivot != k) {
      for (int c = k; c <= order; ++c) std::swap(A(k, c), A(pivot, c));
      std::swap(b[k], b[pivot]);
    }
    const double inverse = 1.0 / A(k, k);
    for (int r = k + 1; r <= order; ++r) {
      const double factor = A(r, k) * inverse;
      if (factor == 0.0) continue;
      for (int c = k + 1; c <= order; ++c) A(r, c) -= factor * A(k, c);
      b[r] -= factor * b[k];
    }
  }
  for (int k = order; k >= 1; --k) {
    double sum = b[k];
    for (int c = k + 1; c <= order; ++c) sum -= A(k, c) * b[c];
    b[k] = sum / A(k, k);
  }
  for (int k = 1; k <= order; ++k)
    if (!std::isfinite(b[k])) return false;
  return true;
}

}  // namespace windflow
