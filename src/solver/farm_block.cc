/*
 * Solves with a factorised Jacobian whose farm entries have since changed, without factorising it
 * again. The constructor fixes which rows and columns those entries occupy, read_factorisation
 * stores the solves that depend only on the factorisation, and each solve then adds a small
 * correction to one ordinary solve. read_factorisation must have succeeded for the factorisation
 * newton still holds.
 */
#include "solver/farm_block.h"

#include <algorithm>
#include <cmath>

#include "solver/pivoting_solve.h"

namespace windflow {
namespace {

// Finds value in list or appends it, and returns its place: 7, 3, 7 give 0, 1, 0 and leave the
// list as {7, 3}.
int place_of(std::vector<int>& list, int value) {
  const auto at = std::find(list.begin(), list.end(), value);
  if (at != list.end()) return static_cast<int>(at - list.begin());
  list.push_back(value);
  return static_cast<int>(list.size()) - 1;
}

}  // namespace

FarmBlockSolver::FarmBlockSolver(FlowEquations& equations) : eq_(equations) {
  // Only the positions matter here. The places are matched to later calls by index, so farm_slopes
  // must give the same entries in the same order at every state.
  eq_.farm_slopes(eq_.start_state(), 1.0, entries_at_xf_);
  for (const FlowEquations::Entry& e : entries_at_xf_) {
    entry_row_.push_back(place_of(rows_, e.row));
    entry_column_.push_back(place_of(columns_, e.column));
  }
  W_.assign(rows_.size() * static_cast<std::size_t>(eq_.order()), 0.0);
  D_.assign(rows_.size() * columns_.size(), 0.0);
  K_ = Matrix(static_cast<int>(columns_.size()));
  z_.assign(columns_.size(), 0.0);
}

bool FarmBlockSolver::read_factorisation(ExactNewton& newton, const FlowState& xf) {
  // Cleared first so that a failure below leaves is_current false.
  factorisation_read_ = -1;
  const std::size_t n = static_cast<std::size_t>(eq_.order());
  std::fill(W_.begin(), W_.end(), 0.0);
  for (std::size_t r = 0; r < rows_.size(); ++r) W_[r * n + rows_[r]] = 1.0;
  if (!newton.solve_columns_with_last_jacobian(xf, W_, static_cast<int>(rows_.size()))) return false;
  eq_.farm_slopes(xf, 1.0, entries_at_xf_);
  // Read after the solves, since newton may factorise during them and raise its count.
  factorisation_read_ = newton.factorisations();
  return true;
}

bool FarmBlockSolver::solve(ExactNewton& newton, const FlowState& x, std::vector<double>& b) {
  if (!newton.solve_with_last_jacobian(x, b)) return false;
  const int m = static_cast<int>(columns_.size());
  const int R = static_cast<int>(rows_.size());
  const std::size_t n = b.size();
  eq_.farm_slopes(x, 1.0, now_);
  std::fill(D_.begin(), D_.end(), 0.0);
  // Entries that share a place add up. At x = xf, D is zero, K is the identity and b stays y.
  for (std::size_t e = 0; e < now_.size(); ++e) D_[entry_row_[e] * m + entry_column_[e]] += now_[e].value - entries_at_xf_[e].value;
  // K = I + W_C D, and z = K^-1 y_C.
  for (int i = 0; i < m; ++i) {
    z_[i] = b[columns_[i]];
    for (int j = 0; j < m; ++j) {
      double sum = i == j ? 1.0 : 0.0;
      for (int r = 0; r < R; ++r) sum += W_[r * n + columns_[i]] * D_[r * m + j];
      K_(i, j) = sum;
    }
  }
  // With W_C = 0.5, D = 2 and y = 3, K is 2 and z 1.5; then t = 3 and b becomes 3 - 0.5 * 3 = 1.5.
  // If K is singular, b is left holding y.
  if (!pivoting_solve(K_, z_, m)) return false;
  for (int r = 0; r < R; ++r) {
    double t = 0.0;
    for (int j = 0; j < m; ++j) t += D_[r * m + j] * z_[j];
    if (t == 0.0) continue;
    const double* w = W_.data() + r * n;
    for (std::size_t k = 0; k < n; ++k) b[k] -= w[k] * t;
  }
  return true;
}

// The pointer leads into W_, so the next read_factorisation overwrites what it points to.
const double* FarmBlockSolver::inverse_column(int row) const {
  const auto at = std::find(rows_.begin(), rows_.end(), row);
  if (at == rows_.end()) return nullptr;
  return W_.data() + static_cast<std::size_t>(at - rows_.begin()) * eq_.order();
}

}  // namespace windflow
