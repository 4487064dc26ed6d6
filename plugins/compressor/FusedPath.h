#pragma once

// The signal path's hand-written wide loops use AVX2 with fused multiply-adds where the processor has them.
// They are built wherever GCC or Clang target x86-64; QV_SINGLE_VECTOR_PATH leaves them out (for comparisons).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QV_SINGLE_VECTOR_PATH)
#include <immintrin.h>
#define QV_FUSED_PATH 1
#define QV_FMA_TARGET __attribute__ ((target ("avx2,fma")))

namespace qv::plugins::qvcompressor
{
/** Whether this processor runs the wide loops. Looked up once when the library loads, so the audio thread
    never waits on a first-use guard. */
inline const bool processorHasFusedPath = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
}();
} // namespace qv::plugins::qvcompressor
#else
#define QV_FUSED_PATH 0
#endif
