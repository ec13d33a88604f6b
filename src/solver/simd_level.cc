#include "solver/simd_level.h"

namespace windflow {
namespace {

SimdLevel detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compiler's run-time library asks CPUID, and checks that the system
  // saves the wide registers (XCR0), before it reports a feature.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return SimdLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
#endif
  return SimdLevel::kBaseline;
}

}  // namespace

SimdLevel cpu_simd_level() {
  static const SimdLevel level = detect();
  return level;
}

bool cpu_runs(SimdLevel level) { return static_cast<int>(level) <= static_cast<int>(cpu_simd_level()); }

}  // namespace windflow
