/*
 * Solves the dense system by passing the right-hand side through the matrix's spare column, where
 * a kernel chosen by vector width turns it into the solution. The width comes from the caller or
 * from cpu_simd_level().
 */
#include "iteration/gauss.h"

#include <cmath>
#include <utility>

#include "iteration/gauss_kernel.h"

namespace windflow {

// The kernels' vectors pass only between inlined functions (solver/lanes.h).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using Kernel = void (*)(double* a, int stride, int order);

// Each kernel is gauss_kernel::solve compiled for its machine vectors.
void solve_baseline(double* a, int stride, int order) { gauss_kernel::solve<2>(a, stride, order); }

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The target applies to this function alone; the always_inline kernel is compiled under it, so a
// processor without AVX2 must not get here.
__attribute__((target("avx2"))) void solve_avx2(double* a, int stride, int order) {
  gauss_kernel::solve<4>(a, stride, order);
}
__attribute__((target("avx512f"))) void solve_avx512(double* a, int stride, int order) {
  gauss_kernel::solve<8>(a, stride, order);
}
#else
// Both names exist on other platforms too, so kernel_for needs no condition of its own; every
// level then runs two lanes.
void solve_avx2(double* a, int stride, int order) { solve_baseline(a, stride, order); }
void solve_avx512(double* a, int stride, int order) { solve_baseline(a, stride, order); }
#endif

Kernel kernel_for(SimdLevel level) {
  switch (level) {
    case SimdLevel::kAvx512: return solve_avx512;
    case SimdLevel::kAvx2: return solve_avx2;
    case SimdLevel::kBaseline: break;
  }
  return solve_baseline;
}

}  // namespace

void gauss_solve(Matrix& J, std::vector<double>& dx, SimdLevel level) {
  const int order = J.order();
  double* b = J.column(order);
  for (int i = 0; i < order; ++i) b[i] = dx[i];
  // The kernel finds b at a + order * stride and stores whole vectors: order 13 with 8 lanes
  // writes rows up to 15, so the stride must be at least 16.
  kernel_for(level)(J.column(0), J.stride(), order);
  for (int i = 0; i < order; ++i) dx[i] = b[i];
}

void gauss_solve(Matrix& J, std::vector<double>& dx) { gauss_solve(J, dx, cpu_simd_level()); }

}  // namespace windflow
