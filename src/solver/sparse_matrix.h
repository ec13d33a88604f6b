// A sparse matrix in compressed columns, its pattern fixed once: the form
// every linear solver of the exact methods takes.  Copies share the pattern
// and have their own values.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace windflow {

class SparseMatrix {
 public:
  struct Pattern {
    std::vector<int> column_start;
    std::vector<int> row;
  };

  SparseMatrix();
  // The pattern from (row, column) pairs in any order, repeats allowed; every
  // value 0.  Where `slots` is given it receives the slot of each pair in
  // values(), in the order of `entries`.
  SparseMatrix(int order, const std::vector<std::pair<int, int>>& entries, std::vector<int>* slots = nullptr);
  // A matrix of a pattern another one made, every value 0.
  explicit SparseMatrix(std::shared_ptr<const Pattern> pattern);

  int order() const { return order_; }
  int nonzeros() const { return static_cast<int>(pattern_->row.size()); }
  // The entries of column j are k = column_start()[j] .. column_start()[j + 1] - 1,
  // rows in increasing order.
  const std::vector<int>& column_start() const { return pattern_->column_start; }
  const std::vector<int>& row() const { return pattern_->row; }
  // The pattern, shared by the copies (a solver may keep it).
  const std::shared_ptr<const Pattern>& pattern() const { return pattern_; }
  const std::vector<double>& values() const { return value_; }
  std::vector<double>& values() { return value_; }

  // The slot of (i, j) in values(), or -1 outside the pattern.
  int slot(int i, int j) const;
  void set_zero();

 private:
  int order_ = 0;
  std::shared_ptr<const Pattern> pattern_;
  std::vector<double> value_;
};

}  // namespace windflow
