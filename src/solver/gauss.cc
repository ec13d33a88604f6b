#include "solver/gauss.h"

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

}  // namespace windflow
