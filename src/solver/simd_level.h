// The machine vectors the processor running the program offers, found at run
// time, so that one executable runs on any x86-64 and uses AVX2 or AVX-512
// where they are present.  The vectorised kernels do element-wise work only
// (no fused multiply-add, no reordered sum), so every level gives the same
// bits.
#pragma once

namespace windflow {

enum class SimdLevel {
  kBaseline,  // what every processor of the architecture has (SSE2 on x86-64)
  kAvx2,      // 256-bit vectors
  kAvx512,    // 512-bit vectors (AVX-512F)
};

// The widest level this processor and its operating system support; found
// once.  kBaseline where the compiler cannot ask, or off x86-64.
SimdLevel cpu_simd_level();

// Whether code of `level` can run here.
bool cpu_runs(SimdLevel level);

}  // namespace windflow
