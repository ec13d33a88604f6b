#include "sparse/klu_solver.h"

#include <klu.h>

#include <cmath>
#include <vector>

namespace windflow {
namespace {

// At and below this many unknowns elimination on the dense matrix is faster
// than the sparse factorisation (bench/engine_bench.cc).
constexpr int kLargestDenseOrder = 60;

class KluSolver : public LinearSolver {
 public:
  explicit KluSolver(int order) : order_(order) { klu_defaults(&common_); }
  ~KluSolver() override {
    if (numeric_) klu_free_numeric(&numeric_, &common_);
    if (symbolic_) klu_free_symbolic(&symbolic_, &common_);
  }
  KluSolver(const KluSolver&) = delete;
  KluSolver& operator=(const KluSolver&) = delete;

  bool factor(const SparseMatrix& A) override {
    // KLU keeps pointers to neither: the pattern is copied once.
    if (!symbolic_) {
      start_ = A.column_start();
      row_ = A.row();
      symbolic_ = klu_analyze(order_, start_.data(), row_.data(), &common_);
      if (!symbolic_) return false;
    }
    const double* values = A.values().data();
    if (numeric_ && klu_refactor(start_.data(), row_.data(), const_cast<double*>(values), symbolic_, numeric_,
                                 &common_) == 1 && pivots_fine()) {
      return true;
    }
    // The first factorisation, or a refactorisation whose pivots went bad:
    // factorise afresh, choosing the pivots again.
    if (numeric_) klu_free_numeric(&numeric_, &common_);
    numeric_ = klu_factor(start_.data(), row_.data(), const_cast<double*>(values), symbolic_, &common_);
    return numeric_ != nullptr && common_.status == KLU_OK && pivots_fine();
  }

  // P R A Q = L U with R the positive row scales and L unit lower
  // triangular: the sign of det A is that of the two permutations and of the
  // diagonal of U.
  int determinant_sign() const override {
    if (!numeric_) return 1;
    const double* U = static_cast<const double*>(numeric_->Udiag);
    int sign = permutation_sign(std::vector<int>(numeric_->Pnum, numeric_->Pnum + order_)) *
               permutation_sign(std::vector<int>(symbolic_->Q, symbolic_->Q + order_));
    for (int k = 0; k < order_; ++k)
      if (U[k] < 0) sign = -sign;
    return sign;
  }

  bool solve(std::vector<double>& b) override {
    if (!numeric_ || klu_solve(symbolic_, numeric_, order_, 1, b.data(), &common_) != 1) return false;
    for (double x : b)
      if (!std::isfinite(x)) return false;
    return true;
  }

 private:
  // A refactorisation keeps the pivots the first factorisation chose; where
  // one of them has become tiny against the others, those choices are stale.
  bool pivots_fine() {
    if (klu_rcond(symbolic_, numeric_, &common_) != 1) return false;
    return common_.rcond > 1e-14;
  }

  int order_;
  klu_common common_;
  klu_symbolic* symbolic_ = nullptr;
  klu_numeric* numeric_ = nullptr;
  std::vector<int> start_;
  std::vector<int> row_;
};

}  // namespace

std::unique_ptr<LinearSolver> make_klu_solver(int order) { return std::make_unique<KluSolver>(order); }

LinearSolverFactory best_solvers() {
  return [](int order) -> std::unique_ptr<LinearSolver> {
    if (order <= kLargestDenseOrder) return make_dense_solver(order);
    return make_klu_solver(order);
  };
}

}  // namespace windflow
