#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// The signal path runs on one of two vector paths (see VectorPath): the narrow one on four lanes of SSE2,
// which every x86-64 processor has (plain code elsewhere), and the wide one on eight lanes of AVX2 with
// fused multiply-adds, where the processor has them. The wide path is built wherever GCC or Clang target
// x86-64; QV_SINGLE_VECTOR_PATH leaves it out (for comparisons). Its code is compiled for AVX2 and FMA by
// one function of the kernel, which the kernel calls once per block (see CompressorKernel::process); the
// helpers below that use its instructions carry the same target.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(QV_SINGLE_VECTOR_PATH)
#include <immintrin.h>
#define QV_WIDE_PATH 1
#define QV_WIDE_TARGET __attribute__ ((target ("avx2,fma")))
#else
#define QV_WIDE_PATH 0
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_NARROW_SSE2 1
#else
#define QV_NARROW_SSE2 0
#endif

// The stages' generic and narrow parts are always inlined into their callers. The wide path's parts carry its
// target and cannot be inlined into code without it, so they are plain inline functions; the one function
// that runs the wide path (CompressorKernel::processWide) inlines every call beneath it, and with it the
// generic parts, which so compile for the wide path's instruction set.
#define QV_STAGE __attribute__ ((always_inline)) inline

// A function that runs one path's tiles: every call beneath it is inlined, except where a stage keeps a
// part out of line on purpose.
#define QV_PATH_RUNNER __attribute__ ((flatten))

namespace qv::plugins::qvcompressor
{

#if QV_WIDE_PATH
/** Whether this processor runs the wide path. Looked up once when the library loads, so the audio thread
    never waits on a first-use guard. */
inline const bool processorHasWidePath = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
}();
#endif

namespace kernel
{
// The stages' code is internal to each file that includes it, so it is compiled with that file's options
// (see plugins/compressor/CMakeLists.txt) and no other copy can stand in for it at link time.
namespace
{

/** The output stays finite even where makeup pushes a huge finite sample past the float range: an infinity
    becomes the largest float of its sign (and so would a NaN). Done on the bit pattern with two integer
    minimums, which vectorise into two instructions: as signed numbers the positive floats run from +0 up to
    +infinity, which the first one limits to +largest, and every negative pattern is below it; as unsigned
    numbers the negative floats run from −0 up to −infinity above every positive one, and the second one
    limits them to −largest. */
inline float limitToFinite (float x) noexcept
{
    constexpr std::uint32_t negativeLargest = 0xff7fffffu, positiveLargest = 0x7f7fffffu;
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto positiveLimited =
        (std::uint32_t) std::min ((std::int32_t) bits, (std::int32_t) positiveLargest);
    const auto limited = std::min (positiveLimited, negativeLargest);
    float y;
    std::memcpy (&y, &limited, sizeof (y));
    return y;
}

#if QV_WIDE_PATH
/** limitToFinite on eight lanes. */
QV_WIDE_TARGET inline __m256 limitToFiniteWide (__m256 x) noexcept
{
    const __m256i positiveLimited =
        _mm256_min_epi32 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f7fffff));
    return _mm256_castsi256_ps (_mm256_min_epu32 (positiveLimited, _mm256_set1_epi32 ((int) 0xff7fffffu)));
}
#endif

//==============================================================================
/** Four floats side by side, the narrow path's register: an SSE register where there is one, else plain
    lanes with the same arithmetic, so every build gives the same samples. */
#if QV_NARROW_SSE2
using Quad = __m128;
inline Quad quad (float a, float b, float c, float d) noexcept
{
    return _mm_setr_ps (a, b, c, d);
}
inline Quad load (const float* p) noexcept
{
    return _mm_load_ps (p);
}
inline Quad loadUnaligned (const float* p) noexcept
{
    return _mm_loadu_ps (p);
}
inline void store (float* p, Quad v) noexcept
{
    _mm_store_ps (p, v);
}
inline Quad add (Quad a, Quad b) noexcept
{
    return _mm_add_ps (a, b);
}
inline Quad mul (Quad a, Quad b) noexcept
{
    return _mm_mul_ps (a, b);
}
inline Quad larger (Quad a, Quad b) noexcept
{
    return _mm_max_ps (a, b);
} // a > b ? a : b per lane
template<int k>
inline Quad lane (Quad v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (k, k, k, k));
}
inline Quad lanes0022 (Quad v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 2, 0, 0));
}
inline Quad lanes1133 (Quad v) noexcept
{
    return _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 1, 1));
}
/** {a[k], a[k], b[k], b[k]} */
template<int k>
inline Quad pairLane (Quad a, Quad b) noexcept
{
    return _mm_shuffle_ps (a, b, _MM_SHUFFLE (k, k, k, k));
}
inline void transpose (Quad& r0, Quad& r1, Quad& r2, Quad& r3) noexcept
{
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
}
#else
struct Quad
{
    float v[4];
};
inline Quad quad (float a, float b, float c, float d) noexcept
{
    return {{a, b, c, d}};
}
inline Quad load (const float* p) noexcept
{
    return {{p[0], p[1], p[2], p[3]}};
}
inline Quad loadUnaligned (const float* p) noexcept
{
    return load (p);
}
inline void store (float* p, Quad v) noexcept
{
    std::copy (v.v, v.v + 4, p);
}
inline Quad add (Quad a, Quad b) noexcept
{
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline Quad mul (Quad a, Quad b) noexcept
{
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline Quad larger (Quad a, Quad b) noexcept
{
    Quad r;
    for (int k = 0; k < 4; ++k)
        r.v[k] = a.v[k] > b.v[k] ? a.v[k] : b.v[k];
    return r;
}
template<int k>
inline Quad lane (Quad v) noexcept
{
    return {{v.v[k], v.v[k], v.v[k], v.v[k]}};
}
inline Quad lanes0022 (Quad v) noexcept
{
    return {{v.v[0], v.v[0], v.v[2], v.v[2]}};
}
inline Quad lanes1133 (Quad v) noexcept
{
    return {{v.v[1], v.v[1], v.v[3], v.v[3]}};
}
template<int k>
inline Quad pairLane (Quad a, Quad b) noexcept
{
    return {{a.v[k], a.v[k], b.v[k], b.v[k]}};
}
inline void transpose (Quad& r0, Quad& r1, Quad& r2, Quad& r3) noexcept
{
    Quad* rows[] = {&r0, &r1, &r2, &r3};
    Quad t[4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[j].v[i] = rows[i]->v[j];
    r0 = t[0], r1 = t[1], r2 = t[2], r3 = t[3];
}
#endif

} // namespace
} // namespace kernel
} // namespace qv::plugins::qvcompressor
