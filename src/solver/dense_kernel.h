// The dense solver's elimination with partial pivoting (solver/dense_solver.cc)
// on a matrix stored by columns, vectorised down each column: W rows at once,
// for every width.
//
// Step k takes the first row of largest magnitude in column k as the pivot,
// exchanges it with row k (columns k on: the multipliers left of k stay where
// they were made), and then, with f_r = a_rk / a_kk kept in place of a_rk,
//   a_rc = a_rc - f_r * a_kc        r > k, c > k, where f_r is not zero.
// Each a_rc is updated on its own, so a column's rows go in vectors: the
// multipliers stay in registers across the columns c, and a lane mask keeps
// the rows at and above k, and the rows whose multiplier is zero, as they
// are.  A right-hand side meets the multipliers the same way, and back
// substitution sums each row in its own order, one row at a time.  Every
// value takes the operations of the scalar loops, in their order.
#pragma once

#include <cmath>
#include <utility>

#include "solver/lanes.h"

namespace windflow {
namespace dense_kernel {

// Vectors are only passed between inlined functions (solver/lanes.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Multiplier vectors held in registers up to this many; more take a loop
// that reads them from memory.
constexpr int kHeldVectors = 8;

// The update of the columns right of k, with the NV vectors from row `first`
// (NV = 0: `vectors` of them, read again for each column).
template <int W, int NV>
__attribute__((always_inline)) inline void eliminate_below(double* a, int stride, int n, int k, int first,
                                                           int vectors) {
  using L = Lanes<W>;
  using V = typename L::Vector;
  using M = typename L::Mask;
  constexpr int held = NV > 0 ? NV : 1;
  const int nv = NV > 0 ? NV : vectors;
  const double* ck = a + k * stride + first;
  const V zero = L::splat(0.0);
  const M below = L::rows_from(first) > static_cast<long long>(k);
  // The rows at and above k take a zero multiplier here, so that one test,
  // a multiplier that is not zero, picks the rows to update.
  V f[held];
  for (int v = 0; v < held; ++v) f[v] = L::load(ck + v * W);
  f[0] = below ? f[0] : zero;
  for (int c = k + 1; c < n; ++c) {
    double* cc = a + c * stride + first;
    const double u = cc[k - first];
    if (NV > 0) {
      for (int v = 0; v < held; ++v) {
        const V old = L::load(cc + v * W);
        L::store(cc + v * W, f[v] != zero ? old - f[v] * u : old);
      }
    } else {
      for (int v = 0; v < nv; ++v) {
        const V fv = v == 0 ? f[0] : L::load(ck + v * W);
        const V old = L::load(cc + v * W);
        L::store(cc + v * W, fv != zero ? old - fv * u : old);
      }
    }
  }
}

// The first row r >= k of largest |a_rk| (a row below that is not a number
// never wins, as no comparison with it holds; one at k stays).  Four chains
// of comparisons over every fourth row run side by side, and the first of
// their largest is the first of the column's.
inline int pivot_row(const double* ck, int k, int n) {
  if (std::isnan(ck[k])) return k;
  constexpr int kChains = 4;
  double best[kChains] = {-1.0, -1.0, -1.0, -1.0};
  int at[kChains] = {k, k, k, k};
  int r = k;
  for (; r + kChains <= n; r += kChains)
    for (int q = 0; q < kChains; ++q) {
      const double m = std::fabs(ck[r + q]);
      const bool larger = m > best[q];
      best[q] = larger ? m : best[q];
      at[q] = larger ? r + q : at[q];
    }
  for (int q = 0; r + q < n; ++q) {
    const double m = std::fabs(ck[r + q]);
    const bool larger = m > best[q];
    best[q] = larger ? m : best[q];
    at[q] = larger ? r + q : at[q];
  }
  int p = at[0];
  double largest = best[0];
  for (int q = 1; q < kChains; ++q)
    if (best[q] > largest || (best[q] == largest && at[q] < p)) {
      largest = best[q];
      p = at[q];
    }
  return p;
}

// Factorises the leading n columns in place; pivot[k] the row exchanged with
// row k.  False where a pivot is zero or not finite.
template <int W>
__attribute__((always_inline)) inline bool factor(double* a, int stride, int n, int* pivot) {
  using L = Lanes<W>;
  using V = typename L::Vector;
  using M = typename L::Mask;
  const int end = (n + W - 1) / W * W;
  for (int k = 0; k < n; ++k) {
    double* ck = a + k * stride;
    const int p = pivot_row(ck, k, n);
    pivot[k] = p;
    if (!(std::fabs(ck[p]) > 0.0) || !std::isfinite(ck[p])) return false;
    if (p != k)
      for (int c = k; c < n; ++c) std::swap(a[c * stride + k], a[c * stride + p]);
    const double inverse = 1.0 / ck[k];
    const int first = k / W * W;
    const int vectors = (end - first) / W;
    // The multipliers, in place of the entries they eliminate.
    const M below = L::rows_from(first) > static_cast<long long>(k);
    for (int v = 0; v < vectors; ++v) {
      const V old = L::load(ck + first + v * W);
      const V f = old * inverse;
      L::store(ck + first + v * W, v > 0 ? f : (below ? f : old));
    }
    switch (vectors) {
      case 1: eliminate_below<W, 1>(a, stride, n, k, first, vectors); break;
      case 2: eliminate_below<W, 2>(a, stride, n, k, first, vectors); break;
      case 3: eliminate_below<W, 3>(a, stride, n, k, first, vectors); break;
      case 4: eliminate_below<W, 4>(a, stride, n, k, first, vectors); break;
      case 5: eliminate_below<W, 5>(a, stride, n, k, first, vectors); break;
      case 6: eliminate_below<W, 6>(a, stride, n, k, first, vectors); break;
      case 7: eliminate_below<W, 7>(a, stride, n, k, first, vectors); break;
      case 8: eliminate_below<W, 8>(a, stride, n, k, first, vectors); break;
      default: eliminate_below<W, 0>(a, stride, n, k, first, vectors); break;
    }
    static_assert(kHeldVectors == 8, "one case per held vector count");
  }
  return true;
}

// Replaces b (a column of the matrix's stride, 64-byte aligned) by the
// solution with the factors of `factor`.
template <int W>
__attribute__((always_inline)) inline void solve(const double* a, int stride, int n, const int* pivot, double* b) {
  using L = Lanes<W>;
  using V = typename L::Vector;
  using M = typename L::Mask;
  const int end = (n + W - 1) / W * W;
  const V zero = L::splat(0.0);
  for (int k = 0; k < n; ++k) {
    if (pivot[k] != k) std::swap(b[k], b[pivot[k]]);
    const double bk = b[k];
    const double* ck = a + k * stride;
    const int first = k / W * W;
    const M below = L::rows_from(first) > static_cast<long long>(k);
    for (int r = first; r < end; r += W) {
      const V loaded = L::load(ck + r);
      const V f = r == first ? (below ? loaded : zero) : loaded;
      const V old = L::load(b + r);
      L::store(b + r, f != zero ? old - f * bk : old);
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    double sum = b[k];
    for (int c = k + 1; c < n; ++c) sum -= a[c * stride + k] * b[c];
    b[k] = sum / a[k * stride + k];
  }
}

#pragma GCC diagnostic pop

}  // namespace dense_kernel
}  // namespace windflow
