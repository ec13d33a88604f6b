// Machine vectors of W doubles in the compiler's generic vector types: one
// source for every width, compiled to SSE2, AVX2 or AVX-512 by the target of
// the function it is inlined into.  Only element-wise arithmetic is done on
// them; with contraction off (-ffp-contract=off) a * b - c stays two
// roundings, so each lane computes exactly what scalar code computes.
#pragma once

#include <cstring>

namespace windflow {

// Everything here is inlined into the kernel of one width, so no vector
// crosses a call: the compiler's note that such a call's convention depends
// on the target does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The vector types of each width (a vector_size cannot depend on a template
// parameter).
template <int W>
struct VectorTypes;
template <>
struct VectorTypes<2> {
  typedef double Vector __attribute__((vector_size(16)));
  typedef decltype(Vector{} < Vector{}) Mask;  // a comparison's: a lane all ones or zero
  __attribute__((always_inline)) static Vector splat(double x) { return Vector{x, x}; }
  __attribute__((always_inline)) static Mask lanes() { return Mask{0, 1}; }
};
template <>
struct VectorTypes<4> {
  typedef double Vector __attribute__((vector_size(32)));
  typedef decltype(Vector{} < Vector{}) Mask;
  __attribute__((always_inline)) static Vector splat(double x) { return Vector{x, x, x, x}; }
  __attribute__((always_inline)) static Mask lanes() { return Mask{0, 1, 2, 3}; }
};
template <>
struct VectorTypes<8> {
  typedef double Vector __attribute__((vector_size(64)));
  typedef decltype(Vector{} < Vector{}) Mask;
  __attribute__((always_inline)) static Vector splat(double x) { return Vector{x, x, x, x, x, x, x, x}; }
  __attribute__((always_inline)) static Mask lanes() { return Mask{0, 1, 2, 3, 4, 5, 6, 7}; }
};

template <int W>
struct Lanes {
  using Vector = typename VectorTypes<W>::Vector;
  using Mask = typename VectorTypes<W>::Mask;

  __attribute__((always_inline)) static Vector load(const double* p) {
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // By reference: g++ notes a vector parameter's convention whatever the pragma.
  __attribute__((always_inline)) static void store(double* p, const Vector& v) { std::memcpy(p, &v, sizeof v); }
  // Every lane x.
  __attribute__((always_inline)) static Vector splat(double x) { return VectorTypes<W>::splat(x); }
  // Lane k holds first + k.
  __attribute__((always_inline)) static Mask rows_from(long long first) { return VectorTypes<W>::lanes() + first; }
};

#pragma GCC diagnostic pop

}  // namespace windflow
