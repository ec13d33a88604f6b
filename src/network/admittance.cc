/*
 * Assembles the sparse admittance matrix in two passes and estimates the rounding error of its
 * rows. The first pass fixes the pattern from the branches alone; the second adds values into
 * slots that already exist. Sorted columns within each row are what the lookups depend on. The row
 * sums of the finished matrix then give the mismatch estimates.
 */
#include "network/admittance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "network/branch_model.h"

namespace windflow {

// Binary search within row i, returning a position in the whole column array, not one relative to
// the row.
int Admittance::find(int i, int j) const {
  const auto first = column_.begin() + row_start_[i];
  const auto last = column_.begin() + row_start_[i + 1];
  const auto at = std::lower_bound(first, last, j);
  return at != last && *at == j ? static_cast<int>(at - column_.begin()) : -1;
}

double Admittance::G(int i, int j) const {
  const int k = find(i, j);
  return k < 0 ? 0.0 : G_[k];
}

double Admittance::B(int i, int j) const {
  const int k = find(i, j);
  return k < 0 ? 0.0 : B_[k];
}

// Only the diagonal changes, so the pattern stays valid.
void Admittance::add_shunt(int i, double g, double b) {
  G_[diagonal_[i]] += g;
  B_[diagonal_[i]] += b;
}

Admittance build_admittance(const Network& net) {
  const int n = net.bus_count();
  // The pattern: every bus with itself and with the ends of its branches.
  std::vector<std::vector<int>> reach(n);
  for (int i = 0; i < n; ++i) reach[i].push_back(i);
  for (const Branch& br : net.branches) {
    reach[br.from].push_back(br.to);
    reach[br.to].push_back(br.from);
  }
  std::size_t entries = 0;
  for (std::vector<int>& row : reach) {
    std::sort(row.begin(), row.end());
    // Parallel branches list the same neighbour twice; one slot must remain for their sum.
    row.erase(std::unique(row.begin(), row.end()), row.end());
    entries += row.size();
  }
  Admittance Y;
  Y.row_start_.reserve(n + 1);
  Y.diagonal_.reserve(n);
  Y.column_.reserve(entries);
  Y.row_start_.assign(1, 0);
  // Branches 0-1 and 1-2 give rows {0,1}, {0,1,2}, {1,2}: row starts 0, 2, 5, 7 and diagonals 0,
  // 3, 6.
  for (int i = 0; i < n; ++i) {
    const std::vector<int>& row = reach[i];
    for (int j : row) {
      if (j == i) Y.diagonal_.push_back(static_cast<int>(Y.column_.size()));
      Y.column_.push_back(j);
    }
    Y.row_start_.push_back(static_cast<int>(Y.column_.size()));
  }
  Y.G_.assign(Y.column_.size(), 0.0);
  Y.B_.assign(Y.column_.size(), 0.0);
  for (const Branch& br : net.branches) {
    const BranchAdmittance y = branch_admittance(br);
    const int ff = Y.diagonal_[br.from];
    const int tt = Y.diagonal_[br.to];
    // Neither lookup can give -1, since the pattern was built from these same branches.
    const int ft = Y.find(br.from, br.to);
    const int tf = Y.find(br.to, br.from);
    Y.G_[ff] += y.Y_ff.re;
    Y.B_[ff] += y.Y_ff.im;
    Y.G_[tt] += y.Y_tt.re;
    Y.B_[tt] += y.Y_tt.im;
    Y.G_[ft] += y.Y_ft.re;
    Y.B_[ft] += y.Y_ft.im;
    Y.G_[tf] += y.Y_tf.re;
    Y.B_[tf] += y.Y_tf.im;
  }
  for (const Shunt& shunt : net.shunts) Y.add_shunt(shunt.bus, shunt.G, shunt.B);
  return Y;
}

std::vector<double> resolvable_by_bus(const Admittance& Y) {
  constexpr double kRoundingsPerRow = 8;
  std::vector<double> resolvable(Y.n(), 0.0);
  for (int i = 0; i < Y.n(); ++i) {
    double row = 0.0;
    for (int k = Y.row_begin(i); k < Y.row_end(i); ++k) row += std::hypot(Y.G(k), Y.B(k));
    // A row sum of 10000 gives about 1.8e-11; voltages are taken as near 1 per unit.
    resolvable[i] = kRoundingsPerRow * DBL_EPSILON * row;
  }
  return resolvable;
}

double resolvable_mismatch(const Admittance& Y) {
  const std::vector<double> by_bus = resolvable_by_bus(Y);
  return by_bus.empty() ? 0.0 : *std::max_element(by_bus.begin(), by_bus.end());
}

}  // namespace windflow
