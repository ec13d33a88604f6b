#include "sparse/klu_solver.h"

#include <klu.h>

#include <cmath>
#include <memory>
#include <mutex>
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
// Solvers that reuse: the patterns whose factors are kept.
constexpr std::size_t kPatternsKept = 6;
// The patterns whose analyses are kept for the solvers of a study: a trace
// within reactive limits has a pattern for each set of buses held at a
// limit, its bordered system another.
constexpr std::size_t kAnalysesKept = 32;

}  // namespace

// One pattern's analysis: the order of its elimination, which depends on
// the pattern alone.  Read only once made, by the factorisations of any
// thread (KLU writes a symbolic object in its analysis alone).
class KluAnalysis {
 public:
  explicit KluAnalysis(const SparseMatrix& A) : order_(A.order()), pattern_(A.pattern()) {
    set_klu_settings(common_);
    symbolic_ = klu_analyze(order_, start(), row(), &common_);
  }
  ~KluAnalysis() {
    if (symbolic_) klu_free_symbolic(&symbolic_, &common_);
  }
  KluAnalysis(const KluAnalysis&) = delete;
  KluAnalysis& operator=(const KluAnalysis&) = delete;

  bool same_pattern(const SparseMatrix& A) const {
    return A.order() == order_ &&
           (A.pattern() == pattern_ || (A.column_start() == pattern_->column_start && A.row() == pattern_->row));
  }
  int order() const { return order_; }
  // KLU reads them only.
  int* start() const { return const_cast<int*>(pattern_->column_start.data()); }
  int* row() const { return const_cast<int*>(pattern_->row.data()); }
  klu_symbolic* symbolic() const { return symbolic_; }

 private:
  const int order_;
  const std::shared_ptr<const SparseMatrix::Pattern> pattern_;  // KLU keeps pointers to it
  klu_common common_;
  klu_symbolic* symbolic_ = nullptr;
};

// The analyses of the patterns factorised last, for the solvers of
// several threads.
class KluAnalyses {
 public:
  std::shared_ptr<const KluAnalysis> analysis_of(const SparseMatrix& A) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t k = 0; k < kept_.size(); ++k) {
        if (!kept_[k]->same_pattern(A)) continue;
        std::shared_ptr<const KluAnalysis> found = kept_[k];
        kept_.erase(kept_.begin() + k);
        kept_.insert(kept_.begin(), found);
        return found;
      }
    }
    // Analysed outside the lock: another thread may analyse the same
    // pattern meanwhile, to the same order.
    auto made = std::make_shared<const KluAnalysis>(A);
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.insert(kept_.begin(), made);
    if (kept_.size() > kAnalysesKept) kept_.pop_back();
    return made;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const KluAnalysis>> kept_;  // the latest first
};

namespace {

// One pattern's analysis and its latest factorisation.
class KluFactors {
 public:
  explicit KluFactors(std::shared_ptr<const KluAnalysis> analysis)
      : analysis_(std::move(analysis)), order_(analysis_->order()), symbolic_(analysis_->symbolic()) {
    set_klu_settings(common_);
  }
  ~KluFactors() {
    if (numeric_) klu_free_numeric(&numeric_, &common_);
  }
  KluFactors(const KluFactors&) = delete;
  KluFactors& operator=(const KluFactors&) = delete;

  bool same_pattern(const SparseMatrix& A) const { return analysis_->same_pattern(A); }

  bool factor(const double* values) {
    if (!symbolic_) return false;
    double* v = const_cast<double*>(values);
    int* start = analysis_->start();
    int* row = analysis_->row();
    if (numeric_ && klu_refactor(start, row, v, symbolic_, numeric_, &common_) == 1 &&
        pivots_fine()) {
      return true;
    }
    // The first factorisation, or a refactorisation whose pivots went bad:
    // factorise afresh, choosing the pivots again.
    if (numeric_) klu_free_numeric(&numeric_, &common_);
    ++pivot_choices_;
    numeric_ = klu_factor(start, row, v, symbolic_, &common_);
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

  std::shared_ptr<const KluAnalysis> analysis_;
  int order_;
  klu_symbolic* symbolic_;
  klu_common common_;
  klu_numeric* numeric_ = nullptr;
  int permutations_sign_ = 1;  // of P and Q, where P R A Q = L U
  int pivot_choices_ = 0;      // klu_factor's, each choosing the pivots afresh
};

// An analysis of its own, or one of the analyses shared.
std::shared_ptr<const KluAnalysis> analysis_for(const SparseMatrix& A, const std::shared_ptr<KluAnalyses>& shared) {
  return shared ? shared->analysis_of(A) : std::make_shared<const KluAnalysis>(A);
}

// The factors of the patterns seen last, for solvers that reuse them.
class KluPatterns {
 public:
  explicit KluPatterns(std::shared_ptr<KluAnalyses> analyses) : analyses_(std::move(analyses)) {}

  std::shared_ptr<KluFactors> factors_for(const SparseMatrix& A) {
    for (std::size_t k = 0; k < kept_.size(); ++k) {
      if (!kept_[k]->same_pattern(A)) continue;
      std::shared_ptr<KluFactors> found = kept_[k];
      kept_.erase(kept_.begin() + k);
      kept_.insert(kept_.begin(), found);
      return found;
    }
    kept_.insert(kept_.begin(), std::make_shared<KluFactors>(analysis_for(A, analyses_)));
    if (kept_.size() > kPatternsKept) kept_.pop_back();
    return kept_.front();
  }

 private:
  std::shared_ptr<KluAnalyses> analyses_;
  std::vector<std::shared_ptr<KluFactors>> kept_;  // the latest first
};

class KluSolver : public LinearSolver {
 public:
  // Without `patterns` the solver has factors of its own, on an analysis
  // taken from `analyses` (without them, its own).
  explicit KluSolver(std::shared_ptr<KluPatterns> patterns = nullptr, std::shared_ptr<KluAnalyses> analyses = nullptr)
      : patterns_(std::move(patterns)), analyses_(std::move(analyses)) {}

  bool factor(const SparseMatrix& A) override {
    // KLU keeps pointers to the pattern: its analysis holds it, shared with A.
    if (!factors_)
      factors_ = patterns_ ? patterns_->factors_for(A) : std::make_shared<KluFactors>(analysis_for(A, analyses_));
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
  std::shared_ptr<KluAnalyses> analyses_;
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

std::shared_ptr<KluAnalyses> shared_klu_analyses() { return std::make_shared<KluAnalyses>(); }

LinearSolverFactory best_solvers_of_analyses(std::shared_ptr<KluAnalyses> analyses) {
  return [analyses = std::move(analyses)](int order) -> std::unique_ptr<LinearSolver> {
    if (order <= kLargestDenseOrder) return make_dense_solver(order);
    return std::make_unique<KluSolver>(nullptr, analyses);
  };
}

LinearSolverFactory best_solvers_reusing() { return best_solvers_sharing(nullptr); }

LinearSolverFactory best_solvers_sharing(std::shared_ptr<KluAnalyses> analyses) {
  auto patterns = std::make_shared<KluPatterns>(std::move(analyses));
  return [patterns](int order) -> std::unique_ptr<LinearSolver> {
    if (order <= kLargestDenseOrder) return make_dense_solver(order);
    return std::make_unique<KluSolver>(patterns);
  };
}

}  // namespace windflow
