// The machine vectors the processor offers and the system saves across a
// switch of task, as the platform reports them: what the vectorised kernels
// may use.
#pragma once

namespace windflow {

struct CpuVectors {
  bool avx2 = false;     // 256-bit vectors
  bool avx512f = false;  // 512-bit vectors
};

// Asked once by the caller; false everywhere off x86-64.
CpuVectors cpu_vectors();

}  // namespace windflow
