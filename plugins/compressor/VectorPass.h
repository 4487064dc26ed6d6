#pragma once

// Loops of the signal path that are written to vectorise get an AVX2 twin where the compiler can
// build one, and the loader picks it at start-up on machines that have it (GCC on x86-64 Linux);
// elsewhere they stay SSE2. The AVX2 twin fuses products and sums into multiply-adds, so its samples
// differ from the SSE2 ones by rounding. QV_SINGLE_VECTOR_PATH builds the SSE2 path alone (for comparisons).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) &&                 \
    !defined(__AVX2__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                 \
    !defined(QV_SINGLE_VECTOR_PATH)
#define QV_VECTOR_PASS __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define QV_VECTOR_PASS
#endif
