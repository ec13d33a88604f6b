// A dense square matrix of doubles with (i, j) access from 0, stored column
// after column.  Each column starts on a 64-byte boundary and is padded with
// zero rows to a multiple of kColumnRows, so that an elimination can update
// whole machine vectors of a column at once.  One spare column follows the
// last, for a right-hand side carried through an elimination ([A | b]).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace windflow {

class Matrix {
 public:
  // Rows per column are a multiple of this: one 64-byte vector of doubles.
  static constexpr int kColumnRows = 8;
  static constexpr std::size_t kAlignment = 64;

  Matrix() = default;
  // order x order, all zero.
  explicit Matrix(int order) : order_(order), stride_(padded(order)), a_(allocate(size())) { set_zero(); }
  Matrix(const Matrix& other) : order_(other.order_), stride_(other.stride_), a_(allocate(other.size())) {
    std::copy(other.a_.get(), other.a_.get() + size(), a_.get());
  }
  Matrix& operator=(const Matrix& other) {
    if (this != &other) {
      Matrix copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Matrix(Matrix&&) noexcept = default;
  Matrix& operator=(Matrix&&) noexcept = default;

  int order() const { return order_; }
  // The distance from one column to the next, in doubles.
  int stride() const { return stride_; }
  double& operator()(int i, int j) { return a_[index(i, j)]; }
  double operator()(int i, int j) const { return a_[index(i, j)]; }
  // Column j as contiguous storage, row i at [i]; j = order() is the spare
  // column.  64-byte aligned.
  double* column(int j) { return a_.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_); }
  const double* column(int j) const {
    return a_.get() + static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_);
  }
  // Every entry, the padding and the spare column zero.
  void set_zero() { std::fill(a_.get(), a_.get() + size(), 0.0); }

 private:
  struct AlignedDelete {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(kAlignment)); }
  };

  static int padded(int order) { return (order + kColumnRows - 1) / kColumnRows * kColumnRows; }
  static std::unique_ptr<double[], AlignedDelete> allocate(std::size_t count) {
    return std::unique_ptr<double[], AlignedDelete>(
        static_cast<double*>(::operator new[](std::max<std::size_t>(count, 1) * sizeof(double),
                                              std::align_val_t(kAlignment))));
  }
  std::size_t size() const {
    return static_cast<std::size_t>(order_ + 1) * static_cast<std::size_t>(stride_);
  }
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(stride_) + static_cast<std::size_t>(i);
  }

  int order_ = 0;
  int stride_ = 0;
  std::unique_ptr<double[], AlignedDelete> a_;
};

}  // namespace windflow
