#include "platform/cpu.h"

// The C library probes the processor when the program starts; where it tells
// what it found (glibc 2.33 and later), the answer costs no second probe.
// CPUID is slow where a virtual machine traps it: each costs microseconds,
// and a run of windflow lasts well under a millisecond.
#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is C: clang's C++ knows no _Bool, g++ takes it as bool.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#define WINDFLOW_CPU_FROM_LIBC 1
#endif
#endif

namespace windflow {

CpuVectors cpu_vectors() {
  CpuVectors v;
#if defined(WINDFLOW_CPU_FROM_LIBC)
  v.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  v.avx512f = CPU_FEATURE_ACTIVE(AVX512F);
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // The compiler's run-time library asks CPUID and the register state the
  // system saves (XCR0).
  __builtin_cpu_init();
  v.avx2 = __builtin_cpu_supports("avx2");
  v.avx512f = __builtin_cpu_supports("avx512f");
#endif
  return v;
}

}  // namespace windflow
