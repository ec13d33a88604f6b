#include <cmath>
#include <utility>

#include "network/matrix.h"
#include "solver/linear_solver.h"

namespace windflow {
namespace {

// The elimination of pivoting_solve split in two: the factors and row
// exchanges kept, then applied to a right-hand side in the same order, so
// that each value takes the same operations.
class DenseSolver : public LinearSolver {
 public:
  explicit DenseSolver(int order) : A_(order), pivot_(order, 0) {}

  bool factor(const SparseMatrix& S) override {
    const int n = A_.order();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) A_(i, j) = 0.0;
    for (int j = 0; j < n; ++j)
      for (int k = S.column_start()[j]; k < S.column_start()[j + 1]; ++k) A_(S.row()[k], j) = S.values()[k];
    for (int k = 0; k < n; ++k) {
      int pivot = k;
      for (int r = k + 1; r < n; ++r)
        if (std::fabs(A_(r, k)) > std::fabs(A_(pivot, k))) pivot = r;
      pivot_[k] = pivot;
      if (!(std::fabs(A_(pivot, k)) > 0.0) || !std::isfinite(A_(pivot, k))) return false;
      // The factors already stored left of column k stay where they were
      // made, as the right-hand side meets them in that order.
      if (pivot != k)
        for (int c = k; c < n; ++c) std::swap(A_(k, c), A_(pivot, c));
      const double inverse = 1.0 / A_(k, k);
      for (int r = k + 1; r < n; ++r) {
        const double factor = A_(r, k) * inverse;
        A_(r, k) = factor;  // kept for the right-hand side
        if (factor == 0.0) continue;
        for (int c = k + 1; c < n; ++c) A_(r, c) -= factor * A_(k, c);
      }
    }
    return true;
  }

  bool solve(std::vector<double>& b) override {
    const int n = A_.order();
    for (int k = 0; k < n; ++k) {
      if (pivot_[k] != k) std::swap(b[k], b[pivot_[k]]);
      for (int r = k + 1; r < n; ++r) {
        const double factor = A_(r, k);
        if (factor == 0.0) continue;
        b[r] -= factor * b[k];
      }
    }
    for (int k = n - 1; k >= 0; --k) {
      double sum = b[k];
      for (int c = k + 1; c < n; ++c) sum -= A_(k, c) * b[c];
      b[k] = sum / A_(k, k);
    }
    for (int k = 0; k < n; ++k)
      if (!std::isfinite(b[k])) return false;
    return true;
  }

  int determinant_sign() const override {
    int sign = 1;
    for (int k = 0; k < A_.order(); ++k) {
      if (pivot_[k] != k) sign = -sign;
      if (A_(k, k) < 0) sign = -sign;
    }
    return sign;
  }

 private:
  Matrix A_;
  std::vector<int> pivot_;
};

}  // namespace

std::unique_ptr<LinearSolver> make_dense_solver(int order) { return std::make_unique<DenseSolver>(order); }

int permutation_sign(const std::vector<int>& image) {
  std::vector<bool> seen(image.size(), false);
  int sign = 1;
  for (std::size_t start = 0; start < image.size(); ++start) {
    if (seen[start]) continue;
    std::size_t length = 0;
    for (std::size_t k = start; !seen[k]; k = static_cast<std::size_t>(image[k])) {
      seen[k] = true;
      ++length;
    }
    if (length % 2 == 0) sign = -sign;
  }
  return sign;
}

}  // namespace windflow
