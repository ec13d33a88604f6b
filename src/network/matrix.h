// A dense square matrix of doubles with 1-based (i, j) access, in one block of
// storage.  Row 0 and column 0 exist and are never used, so that the indices
// are the bus and row numbers of the formulas.
#pragma once

#include <cstddef>
#include <vector>

namespace windflow {

class Matrix {
 public:
  Matrix() = default;
  // Rows and columns 0..order, all zero.
  explicit Matrix(int order)
      : order_(order), a_(static_cast<std::size_t>(order + 1) * static_cast<std::size_t>(order + 1), 0.0) {}

  int order() const { return order_; }
  double& operator()(int i, int j) { return a_[index(i, j)]; }
  double operator()(int i, int j) const { return a_[index(i, j)]; }
  // Row i as contiguous storage, column j at [j].
  double* row(int i) { return &a_[index(i, 0)]; }
  const double* row(int i) const { return &a_[index(i, 0)]; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(order_ + 1) + static_cast<std::size_t>(j);
  }

  int order_ = 0;
  std::vector<double> a_;
};

}  // namespace windflow
