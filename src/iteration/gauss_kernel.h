// The joint iteration's elimination (iteration/gauss.h) on a matrix stored by
// columns, vectorised down each column: W rows at once, for every width.
//
// Step i of the elimination scales the pivot row by the reciprocal pivot and
// subtracts it from each row below:
//   u_j  = a_ij * (1 / a_ii)              j > i, and the right-hand side
//   a_kj = a_kj - a_ki * u_j              k > i
// Each a_kj is updated on its own, so a column's rows go in vectors: the
// multipliers a_ki stay in registers across the columns j, and each column
// takes one broadcast u_j.  The first vector of a column also holds rows at
// and above i: a lane mask keeps them as they are, and u_j is stored in row i
// after it.  The rows past the order (the padding) compute values nobody
// reads.
//
// Back substitution, column by column (x_r -= a_rc x_c for r < c), is
// element-wise too.  Every value takes the operations of the scalar loops, in
// their order.
#pragma once

#include "solver/lanes.h"

namespace windflow {
namespace gauss_kernel {

// Vectors pass only between inlined functions (solver/lanes.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Multiplier vectors held in registers up to this many; more (orders above
// 8 W rows) take a loop that reads them from memory.
constexpr int kHeldVectors = 6;

// One step with the NV vectors from row `first` (a multiple of W) to the
// padded end.  NV = 0: the count is `vectors`, the multipliers read again for
// each column.
template <int W, int NV>
__attribute__((always_inline)) inline void step(double* a, int stride, int order, int i, int first, int vectors) {
  using L = Lanes<W>;
  using V = typename L::Vector;
  using M = typename L::Mask;
  constexpr int held = NV > 0 ? NV : 1;
  const int nv = NV > 0 ? NV : vectors;
  double* ci = a + i * stride;
  const double pivot = 1.0 / ci[i];
  ci[i] = pivot;
  const M row = L::rows_from(first);
  const M below = row > static_cast<long long>(i);
  V l[held];
  for (int v = 0; v < held; ++v) l[v] = L::load(ci + first + v * W);
  // j = order is the right-hand side.
  for (int j = i + 1; j <= order; ++j) {
    double* cj = a + j * stride + first;
    const double u = cj[i - first] * pivot;
    const V r0 = L::load(cj);
    const V updated = r0 - l[0] * u;
    L::store(cj, below ? updated : r0);
    cj[i - first] = u;
    if (NV > 0) {
      for (int v = 1; v < held; ++v) L::store(cj + v * W, L::load(cj + v * W) - l[v] * u);
    } else {
      for (int v = 1; v < nv; ++v) L::store(cj + v * W, L::load(cj + v * W) - L::load(ci + first + v * W) * u);
    }
  }
}

// x_r -= a_rc x_c for every r < c, c from the last column down to 1; x is
// the right-hand side column.
template <int W>
__attribute__((always_inline)) inline void back_substitute(const double* a, int stride, int order, double* x) {
  using L = Lanes<W>;
  using V = typename L::Vector;
  using M = typename L::Mask;
  for (int c = order - 1; c >= 1; --c) {
    const double xc = x[c];
    const double* col = a + c * stride;
    const int whole = c / W * W;  // rows below it in whole vectors
    for (int r = 0; r < whole; r += W) L::store(x + r, L::load(x + r) - L::load(col + r) * xc);
    if (whole < c) {
      const V old = L::load(x + whole);
      const V updated = old - L::load(col + whole) * xc;
      const M above = L::rows_from(whole) < static_cast<long long>(c);
      L::store(x + whole, above ? updated : old);
    }
  }
}

// The whole solve on [A | b]: A of `order` columns at `stride`, b the column
// after them; b is left holding x, A its factors.
template <int W>
__attribute__((always_inline)) inline void solve(double* a, int stride, int order) {
  const int end = (order + W - 1) / W * W;
  for (int i = 0; i < order; ++i) {
    const int first = i / W * W;
    const int vectors = (end - first) / W;
    switch (vectors) {
      case 1: step<W, 1>(a, stride, order, i, first, vectors); break;
      case 2: step<W, 2>(a, stride, order, i, first, vectors); break;
      case 3: step<W, 3>(a, stride, order, i, first, vectors); break;
      case 4: step<W, 4>(a, stride, order, i, first, vectors); break;
      case 5: step<W, 5>(a, stride, order, i, first, vectors); break;
      case 6: step<W, 6>(a, stride, order, i, first, vectors); break;
      default: step<W, 0>(a, stride, order, i, first, vectors); break;
    }
    static_assert(kHeldVectors == 6, "one case per held vector count");
  }
  back_substitute<W>(a, stride, order, a + order * stride);
}

#pragma GCC diagnostic pop

}  // namespace gauss_kernel
}  // namespace windflow
