/*
 * Turns the processor's vector flags into one level, widest first, found once and kept; levels
 * compare by their declaration order, narrowest to widest.
 */
#include "solver/simd_level.h"

#include "platform/cpu.h"

namespace windflow {
namespace {

SimdLevel detect() {
  const CpuVectors v = cpu_vectors();
  if (v.avx512f) return SimdLevel::kAvx512;
  if (v.avx2) return SimdLevel::kAvx2;
  return SimdLevel::kBaseline;
}

}  // namespace

SimdLevel cpu_simd_level() {
  static const SimdLevel level = detect();
  return level;
}

bool cpu_runs(SimdLevel level) { return static_cast<int>(level) <= static_cast<int>(cpu_simd_level()); }

}  // namespace windflow
