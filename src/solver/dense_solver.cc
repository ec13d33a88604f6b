/*
 * Solves linear systems by copying a sparse matrix into a dense one, factorising it in place and
 * substituting right-hand sides through its spare column. The arithmetic is done by a pair of
 * kernel functions, picked from the SIMD level when a solver is made. solve and determinant_sign
 * read the factors and pivots that factor left behind, so factor has to succeed first.
 */
#include <cmath>
#include <utility>

#include "solver/dense_kernel.h"
#include "solver/dense_matrix.h"
#include "solver/linear_solver.h"

namespace windflow {

// The kernels' vectors pass only between inlined functions (solver/lanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// The elimination of pivoting_solve split in two: the factors and row
// exchanges kept, then applied to a right-hand side in the same order, so
// that each value takes the same operations.  The kernels (solver/dense_kernel.h)
// run on the matrix by columns, in the widest vectors the processor has.
struct Kernels {
  bool (*factor)(double* a, int stride, int n, int* pivot);
  void (*solve)(const double* a, int stride, int n, const int* pivot, double* b);
};

bool factor_baseline(double* a, int stride, int n, int* pivot) {
  return dense_kernel::factor<2>(a, stride, n, pivot);
}
void solve_baseline(const double* a, int stride, int n, const int* pivot, double* b) {
  dense_kernel::solve<2>(a, stride, n, pivot, b);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The always_inline kernel is expanded here under this target, so its four-wide vectors become
// AVX2 instructions while the baseline functions stay free of them. Only a processor with AVX2 can
// run it.
__attribute__((target("avx2"))) bool factor_avx2(double* a, int stride, int n, int* pivot) {
  return dense_kernel::factor<4>(a, stride, n, pivot);
}
__attribute__((target("avx2"))) void solve_avx2(const double* a, int stride, int n, const int* pivot, double* b) {
  dense_kernel::solve<4>(a, stride, n, pivot, b);
}
__attribute__((target("avx512f"))) bool factor_avx512(double* a, int stride, int n, int* pivot) {
  return dense_kernel::factor<8>(a, stride, n, pivot);
}
__attribute__((target("avx512f"))) void solve_avx512(const double* a, int stride, int n, const int* pivot,
                                                     double* b) {
  dense_kernel::solve<8>(a, stride, n, pivot, b);
}
#endif

Kernels kernels_for(SimdLevel level) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  switch (level) {
    case SimdLevel::kAvx512: return {factor_avx512, solve_avx512};
    case SimdLevel::kAvx2: return {factor_avx2, solve_avx2};
    case SimdLevel::kBaseline: break;
  }
#else
  (void)level;
#endif
  return {factor_baseline, solve_baseline};
}

class DenseSolver : public LinearSolver {
 public:
  DenseSolver(int order, SimdLevel level) : A_(order), pivot_(order, 0), kernels_(kernels_for(level)) {}

  bool factor(const SparseMatrix& S) override {
    const int n = A_.order();
    // The last factorisation left multipliers and fill-in at places S may not hold, so everything
    // is cleared first. The padding rows must be zero as well, because the kernels work on whole
    // vectors.
    A_.set_zero();
    for (int j = 0; j < n; ++j)
      for (int k = S.column_start()[j]; k < S.column_start()[j + 1]; ++k) A_(S.row()[k], j) = S.values()[k];
    return kernels_.factor(A_.column(0), A_.stride(), n, pivot_.data());
  }

  bool solve(std::vector<double>& b) override {
    const int n = A_.order();
    // The spare column has the alignment and padding the kernels need, which b need not have: with
    // n = 5 and four-wide vectors, rows 0 to 7 are touched.
    double* x = A_.column(n);
    for (int k = 0; k < n; ++k) x[k] = b[k];
    kernels_.solve(A_.column(0), A_.stride(), n, pivot_.data(), x);
    for (int k = 0; k < n; ++k) b[k] = x[k];
    // By now b is overwritten, so a false return does not leave the caller's right-hand side
    // intact.
    for (int k = 0; k < n; ++k)
      if (!std::isfinite(b[k])) return false;
    return true;
  }

  // Each real row exchange and each negative diagonal entry flips the sign. With pivots {1, 1} and
  // diagonal 4, -3 there is one of each, so the result is +1.
  int determinant_sign() const override {
    int sign = 1;
    for (int k = 0; k < A_.order(); ++k) {
      if (pivot_[k] != k) sign = -sign;
      if (A_(k, k) < 0) sign = -sign;
    }
    return sign;
  }

 private:
  Matrix A_;  // the factors; its spare column holds a right-hand side
  std::vector<int> pivot_;
  Kernels kernels_;
};

}  // namespace

std::unique_ptr<LinearSolver> make_dense_solver(int order, SimdLevel level) {
  return std::make_unique<DenseSolver>(order, level);
}

std::unique_ptr<LinearSolver> make_dense_solver(int order) { return make_dense_solver(order, cpu_simd_level()); }

// Walks each cycle once; a cycle of even length is an odd permutation and flips the sign. {1, 2,
// 0} is one cycle of three and gives +1, {1, 0, 2} has a cycle of two and gives -1. image must
// hold each index from 0 once, unlike pivot_, which lists successive exchanges.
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

LinearSolverFactory dense_solvers() {
  return [](int order) { return make_dense_solver(order); };
}

}  // namespace windflow
