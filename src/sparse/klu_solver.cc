#include "sparse/klu_solver.h"

#include <klu.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace windflow {
namespace {

// At and below this many unknowns elimination on the dense matrix is faster
// than the sparse factorisation (bench/engine_bench.cc).
constexpr int kLargestDenseOrder = 60;
// Rows left unscaled (and the pattern unchecked: SparseMatrix keeps its rows
// sorted and unique).  Scaling costs an eighth of each refactorisation; the
// Jacobians' pivots are their diagonals either way, and each solution is
// judged by its own mismatch.
constexpr int kNoScaling = -1;
// Solvers that reuse: the patterns whose analyses are kept.
constexpr std::size_t kPatternsKept = 6;

// One pattern's analysis and its latest factorisation.
class KluFactors {
 public:
  explicit KluFactors(const SparseMatrix& A)
      : order_(A.order()), start_(A.column_start()), row_(A.row()) {
    set_klu_settings(common_);
    symbolic_ = klu_analyze(order_, start_.data(), row_.data(), &common_);
  }
  ~KluFactors() {
    if (numeric_) klu_free_numeric(&numeric_, &common_);
    if (symbolic_) klu_free_symbolic(&symbolic_, &common_);
  }
  KluFactors(const KluFactors&) = delete;
  KluFactors& operator=(const KluFactors&) = delete;

  bool same_pattern(const SparseMatrix& A) const {
    return A.order() == order_ && A.column_start() == start_ && A.row() == row_;
  }

  bool factor(const double* values) {
    if (!symbolic_) return false;
    double* v = const_cast<double*>(values);
    if (numeric_ && klu_refactor(start_.data(), row_.data(), v, symbolic_, numeric_, &common_) == 1 &&
        pivots_fine()) {
      return true;
    }
    // The first factorisation, or a refactorisation whose pivots went bad:
    // factorise afresh, choosing the pivots again.
    if (numeric_) klu_free_numeric(&numeric_, &common_);
    ++pivot_choices_;
    numeric_ = klu_factor(start_.data(), row_.data(), v, symbolic_, &common_);
    if (numeric_)
      permutations_sign_ = permutation_sign(std::vector<int>(numeric_->Pnum, numeric_->Pnum + order_)) *
                           permutation_sign(std::vector<int>(symbolic_->Q, symbolic_->Q + order_));
    return numeric_ != nullptr && common_.status == KLU_OK && pivots_fine();
  }

  // P R A Q = L U with R the positive row scales (none here) and L unit
  // lower triangular: the sign of det A is that of the two permutations and
  // of the diagonal of U.
  // The permutations are those of the last klu_factor: a refactorisation
  // keeps its pivots.
  int determinant_sign() const {
    if (!numeric_) return 1;
    const double* U = static_cast<const double*>(numeric_->Udiag);
    int sign = permutations_sign_;
    for (int k = 0; k < order_; ++k)
      if (U[k] < 0) sign = -sign;
    return sign;
  }

  bool solve(std::vector<double>& b, int count = 1) {
    if (!numeric_ || klu_solve(symbolic_, numeric_, order_, count, b.data(), &common_) != 1) return false;
    for (double x : b)
      if (!std::isfinite(x)) return false;
    return true;
  }

  int pivot_choices() const { return pivot_choices_; }

  const void* holder = nullptr;  // the solver whose values are factorised

 private:
  // A refactorisation keeps the pivots the first factorisation chose; where
  // one of them has become tiny against the others, those choices are stale.
  bool pivots_fine() {
    if (klu_rcond(symbolic_, numeric_, &common_) != 1) return false;
    return common_.rcond > 1e-14;
  }

  int order_;
  std::vector<int> start_;
  std::vector<int> row_;
  klu_common common_;
  klu_symbolic* symbolic_ = nullptr;
  klu_numeric* numeric_ = nullptr;
  int permutations_sign_ = 1;  // of P and Q, where P R A Q = L U
  int pivot_choices_ = 0;      // klu_factor's, each choosing the pivots afresh
};

// The factors of the patterns seen last, for solvers that reuse them.
class KluPatterns {
 public:
  std::shared_ptr<KluFactors> factors_for(const SparseMatrix& A) {
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (!kept_[k]->same_pattern(A)) continue;
      std::shared_ptr<KluFactors> found = kept_[k];
      kept_.erase(kept_.begin() + k);
      kept_.insert(kept_.begin(), found);
      return found;
    }
    kept_.insert(kept_.begin(), std::make_shared<KluFactors>(A));
    if (kept_.size() > kPatternsKept) kept_.pop_back();
    return kept_.front();
  }

 private:
  std::vector<std::shared_ptr<KluFactors>> kept_;  // the latest first
};

class KluSolver : public LinearSolver {
 public:
  // Without `patterns` the solver analyses its pattern itself.
  explicit KluSolver(std::shared_ptr<KluPatterns> patterns = nullptr) : patterns_(std::move(patterns)) {}

  bool factor(const SparseMatrix& A) override {
    // KLU keeps pointers to neither: the pattern is copied once.
    if (!factors_) factors_ = patterns_ ? patterns_->factors_for(A) : std::make_shared<KluFactors>(A);
    if (patterns_) values_ = A.values();  // to factorise again where another solver took the factors
    factors_->holder = this;
    factored_ = factors_->factor(A.values().data());
    return factored_;
  }

  int determinant_sign() const override { return held() ? factors_->determinant_sign() : 1; }

  bool solve(std::vector<double>& b) override { return held() && factors_->solve(b); }
  bool solve_columns(std::vector<double>& B, int count) override { return held() && factors_->solve(B, count); }

  int pivot_choices() const override { return factors_ ? factors_->pivot_choices() : 0; }

 private:
  // The factors hold this solver's last factorisation.
  bool held() const {
    if (!factors_ || !factored_) return false;
    if (factors_->holder != this) {
      factors_->holder = this;
      factored_ = factors_->factor(values_.data());
    }
    return factored_;
  }

  std::shared_ptr<KluPatterns> patterns_;
  std::shared_ptr<KluFactors> factors_;
  std::vector<double> values_;
  mutable bool factored_ = false;
};

}  // namespace

void set_klu_settings(klu_common& common) {
  klu_defaults(&common);
  common.scale = kNoScaling;
}

std::unique_ptr<LinearSolver> make_klu_solver(int) { return std::make_unique<KluSolver>(); }

LinearSolverFactory best_solvers() {
  return [](int order) -> std::unique_ptr<LinearSolver> {
    if (order <= kLargestDenseOrder) return make_dense_solver(order);
    return make_klu_solver(order);
  };
}

LinearSolverFactory best_solvers_reusing() {
  auto patterns = std::make_shared<KluPatterns>();
  return [patterns](int order) -> std::unique_ptr<LinearSolver> {
    if (order <= kLargestDenseOrder) return make_dense_solver(order);
    return std::make_unique<KluSolver>(patterns);
  };
}

}  // namespace windflow
