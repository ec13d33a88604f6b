/*
 * Turns a list of matrix positions into a compressed-column pattern and looks places up in it, so
 * that values can be rewritten without rebuilding the structure. Column indices must lie in 0 ..
 * order - 1, as they index the counts directly.
 */
#include "solver/sparse_matrix.h"

#include <algorithm>
#include <utility>

namespace windflow {

// Counted into columns (each pair's place is kept), then each column's rows
// sorted and merged where repeated: work in proportion to the pairs.
SparseMatrix::SparseMatrix() {
  // The single 0 in column_start keeps the accessors valid at order 0, and pattern_ is not null.
  static const std::shared_ptr<const Pattern> empty = std::make_shared<Pattern>(Pattern{{0}, {}});
  pattern_ = empty;
}

SparseMatrix::SparseMatrix(int order, const std::vector<std::pair<int, int>>& entries, std::vector<int>* slots)
    : order_(order) {
  auto pattern = std::make_shared<Pattern>();
  std::vector<int>& column_start = pattern->column_start;
  std::vector<int>& rows = pattern->row;
  std::vector<int> count(order + 1, 0);
  for (const auto& e : entries) ++count[e.second + 1];
  for (int j = 0; j < order; ++j) count[j + 1] += count[j];
  std::vector<int> by_column(entries.size());  // the pairs' indices, column by column
  {
    std::vector<int> next(count.begin(), count.end() - 1);
    for (std::size_t k = 0; k < entries.size(); ++k) by_column[next[entries[k].second]++] = static_cast<int>(k);
  }
  if (slots) slots->assign(entries.size(), -1);
  column_start.assign(order + 1, 0);
  rows.reserve(entries.size());
  for (int j = 0; j < order; ++j) {
    auto first = by_column.begin() + count[j];
    auto last = by_column.begin() + count[j + 1];
    std::sort(first, last, [&](int a, int b) { return entries[a].first < entries[b].first; });
    for (auto it = first; it != last; ++it) {
      const int r = entries[*it].first;
      // The size test marks the column's first row: without it, a column starting with the row the
      // previous one ended on would lose that entry. Pairs (1,0), (0,0), (1,0), (1,1) give rows 0
      // 1 1, starts 0 2 3 and slots 1 0 1 2.
      if (rows.size() == static_cast<std::size_t>(column_start[j]) || rows.back() != r) rows.push_back(r);
      if (slots) (*slots)[*it] = static_cast<int>(rows.size()) - 1;
    }
    column_start[j + 1] = static_cast<int>(rows.size());
  }
  value_.assign(rows.size(), 0.0);
  pattern_ = std::move(pattern);
}

// value_ is sized from the member, as the parameter has been moved from by then; this relies on
// the members' declaration order.
SparseMatrix::SparseMatrix(std::shared_ptr<const Pattern> pattern)
    : order_(static_cast<int>(pattern->column_start.size()) - 1),
      pattern_(std::move(pattern)),
      value_(pattern_->row.size(), 0.0) {}

int SparseMatrix::slot(int i, int j) const {
  const std::vector<int>& rows = pattern_->row;
  const auto first = rows.begin() + pattern_->column_start[j];
  const auto last = rows.begin() + pattern_->column_start[j + 1];
  const auto at = std::lower_bound(first, last, i);
  return at != last && *at == i ? static_cast<int>(at - rows.begin()) : -1;
}

void SparseMatrix::set_zero() { std::fill(value_.begin(), value_.end(), 0.0); }

}  // namespace windflow
