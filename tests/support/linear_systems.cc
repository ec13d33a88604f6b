/*
 * Generates sparse test matrices and computes dense, brute-force figures to hold a solver against.
 * The pattern is fixed before any value is drawn, so the numbers can be redrawn later while the
 * structure stays.
 */
#include "support/linear_systems.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace windflow::testing {

SparseMatrix random_system(int order, std::mt19937& random, double per_column) {
  std::vector<int> image(order);
  std::iota(image.begin(), image.end(), 0);
  std::shuffle(image.begin(), image.end(), random);
  // A probability cannot exceed 1: order 2 with 3.0 per column would give 1.5 and is capped to a
  // full column.
  std::bernoulli_distribution present(std::min(1.0, per_column / order));
  std::vector<std::pair<int, int>> entries;
  for (int j = 0; j < order; ++j) {
    // A pair can repeat, for instance when image[j] equals j, so the list handed to SparseMatrix
    // may hold duplicates.
    entries.emplace_back(image[j], j);
    entries.emplace_back(j, j);
    for (int i = 0; i < order; ++i)
      if (present(random)) entries.emplace_back(i, j);
  }
  SparseMatrix M(order, entries);
  refill(M, random);
  return M;
}

void refill(SparseMatrix& M, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (double& v : M.values()) v = value(random);
}

Matrix dense_of(const SparseMatrix& M) {
  Matrix A(M.order());
  for (int j = 0; j < M.order(); ++j)
    for (int k = M.column_start()[j]; k < M.column_start()[j + 1]; ++k) A(M.row()[k], j) = M.values()[k];
  return A;
}

double leibniz_determinant(const Matrix& A) {
  const int n = A.order();
  std::vector<int> p(n);
  // next_permutation stops after the last permutation in lexicographic order, so the start must be
  // ascending for all to be visited.
  std::iota(p.begin(), p.end(), 0);
  double det = 0.0;
  do {
    // The sign by counting inversions.
    int inversions = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (p[i] > p[j]) ++inversions;
    double term = inversions % 2 ? -1.0 : 1.0;
    for (int i = 0; i < n; ++i) term *= A(i, p[i]);
    det += term;
  } while (std::next_permutation(p.begin(), p.end()));
  return det;
}

}  // namespace windflow::testing
