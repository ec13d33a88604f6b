#include "solver/sparse_matrix.h"

#include <algorithm>

namespace windflow {

SparseMatrix::SparseMatrix(int order, std::vector<std::pair<int, int>> entries) : order_(order) {
  // By column, then row.
  for (auto& e : entries) std::swap(e.first, e.second);
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  column_start_.assign(order + 1, 0);
  for (const auto& e : entries) ++column_start_[e.first + 1];
  for (int j = 0; j < order; ++j) column_start_[j + 1] += column_start_[j];
  row_.reserve(entries.size());
  for (const auto& e : entries) row_.push_back(e.second);
  value_.assign(row_.size(), 0.0);
}

int SparseMatrix::slot(int i, int j) const {
  const auto first = row_.begin() + column_start_[j];
  const auto last = row_.begin() + column_start_[j + 1];
  const auto at = std::lower_bound(first, last, i);
  return at != last && *at == i ? static_cast<int>(at - row_.begin()) : -1;
}

void SparseMatrix::set_zero() { std::fill(value_.begin(), value_.end(), 0.0); }

}  // namespace windflow
