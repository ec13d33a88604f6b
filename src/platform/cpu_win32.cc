#include "platform/cpu.h"

namespace windflow {

CpuVectors cpu_vectors() {
  CpuVectors v;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compiler's run-time library asks CPUID and the register state the
  // system saves (XCR0).
  __builtin_cpu_init();
  v.avx2 = __builtin_cpu_supports("avx2");
  v.avx512f = __builtin_cpu_supports("avx512f");
#endif
  return v;
}

}  // namespace windflow
