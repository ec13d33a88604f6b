// A dense square matrix of doubles with (i, j) access from 0, in one block of
// storage, row after row.
#pragma once

#include <cstddef>
#include <vector>

namespace windflow {

class Matrix {
 public:
  Matrix() = default;
  // order x order, all zero.
  explicit Matrix(int order)
      : order_(order), a_(static_cast<std::size_t>(order) * static_cast<std::size_t>(order), 0.0) {}

  int order() const { return order_; }
  double& operator()(int i, int j) { return a_[index(i, j)]; }
  double operator()(int i, int j) const { return a_[index(i, j)]; }
  // Row i as contiguous storage, column j at [j].
  double* row(int i) { return &a_[index(i, 0)]; }
  const double* row(int i) const { return &a_[index(i, 0)]; }

 private:
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(order_) + static_cast<std::size_t>(j);
  }

  int order_ = 0;
  std::vector<double> a_;
};

}  // namespace windflow
