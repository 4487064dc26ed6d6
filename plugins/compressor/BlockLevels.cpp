#include "BlockLevels.h"

#include "plugins/compressor/kernel/Simd.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_LEVELS_SSE2 1
#else
#define QV_LEVELS_SSE2 0
#endif

namespace qv::plugins::qvcompressor
{

namespace
{
/** The levels from the block's largest magnitude and sum of squares. Squares of finite floats cannot
    overflow a double: the sum is non-finite exactly when a sample was. */
BlockLevels levelsFrom (float peak, double sum, int n) noexcept
{
    BlockLevels levels;
    levels.finite = std::isfinite (sum);
    levels.peak = peak;
    levels.rms = n > 0 ? (float) std::sqrt (sum / (double) n) : 0.0f;
    return levels;
}

/** The samples from i on, one by one. */
void measureRest (const float* samples, int i, int n, float& peak, double& sum) noexcept
{
    for (; i < n; ++i)
    {
        const float x = samples[i];
        const float a = std::abs (x);
        peak = a > peak ? a : peak;
        sum += (double) x * (double) x;
    }
}

#if QV_WIDE_PATH
/** Whole sixteens with eight lanes of the peak and sixteen of the sum, the rest one by one. The square of a
    float is exact in double precision, so adding it with a fused multiply-add gives the same sum as a
    product and a sum, in one instruction. The conversions to double read their four samples from memory:
    from a register each would also take a shuffle, on the unit the other shuffles of the signal path wait
    for. The lanes are folded together in registers. */
QV_WIDE_TARGET BlockLevels measureWide (const float* samples, int n) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 peaks = _mm256_setzero_ps();
    __m256d sums[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256 x = _mm256_loadu_ps (samples + i), z = _mm256_loadu_ps (samples + i + 8);
        peaks =
            _mm256_max_ps (peaks, _mm256_max_ps (_mm256_and_ps (x, magnitude), _mm256_and_ps (z, magnitude)));
        const __m256d x0 = _mm256_cvtps_pd (_mm_loadu_ps (samples + i));
        const __m256d x1 = _mm256_cvtps_pd (_mm_loadu_ps (samples + i + 4));
        const __m256d z0 = _mm256_cvtps_pd (_mm_loadu_ps (samples + i + 8));
        const __m256d z1 = _mm256_cvtps_pd (_mm_loadu_ps (samples + i + 12));
        sums[0] = _mm256_fmadd_pd (x0, x0, sums[0]);
        sums[1] = _mm256_fmadd_pd (x1, x1, sums[1]);
        sums[2] = _mm256_fmadd_pd (z0, z0, sums[2]);
        sums[3] = _mm256_fmadd_pd (z1, z1, sums[3]);
    }

    __m128 peak4 = _mm_max_ps (_mm256_castps256_ps128 (peaks), _mm256_extractf128_ps (peaks, 1));
    peak4 = _mm_max_ps (peak4, _mm_movehl_ps (peak4, peak4));
    peak4 = _mm_max_ss (peak4, _mm_shuffle_ps (peak4, peak4, 1));
    const __m256d sum4 = _mm256_add_pd (_mm256_add_pd (sums[0], sums[1]), _mm256_add_pd (sums[2], sums[3]));
    __m128d sum2 = _mm_add_pd (_mm256_castpd256_pd128 (sum4), _mm256_extractf128_pd (sum4, 1));
    sum2 = _mm_add_sd (sum2, _mm_unpackhi_pd (sum2, sum2));

    float peak = _mm_cvtss_f32 (peak4);
    double sum = _mm_cvtsd_f64 (sum2);
    measureRest (samples, i, n, peak, sum);
    return levelsFrom (peak, sum, n);
}
#endif
} // namespace

BlockLevels BlockLevels::measure (const float* samples, int n, VectorPath path) noexcept
{
#if QV_WIDE_PATH
    if (runnableVectorPath (path) == VectorPath::wide)
        return measureWide (samples, n);
#endif
    (void) path;
    // Independent accumulators, so neither the maximum nor the sum waits on its previous step:
    // four lanes of the peak, eight of the sum of squares (double precision).
    double sum = 0.0;
    float peak = 0.0f;
    int i = 0;
#if QV_LEVELS_SSE2
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 peaks = _mm_setzero_ps();
    __m128d sums[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (; i + 8 <= n; i += 8)
    {
        const __m128 x = _mm_loadu_ps (samples + i), z = _mm_loadu_ps (samples + i + 4);
        peaks = _mm_max_ps (peaks, _mm_max_ps (_mm_and_ps (x, magnitude), _mm_and_ps (z, magnitude)));
        const __m128d x0 = _mm_cvtps_pd (x), x1 = _mm_cvtps_pd (_mm_movehl_ps (x, x));
        const __m128d z0 = _mm_cvtps_pd (z), z1 = _mm_cvtps_pd (_mm_movehl_ps (z, z));
        sums[0] = _mm_add_pd (sums[0], _mm_mul_pd (x0, x0));
        sums[1] = _mm_add_pd (sums[1], _mm_mul_pd (x1, x1));
        sums[2] = _mm_add_pd (sums[2], _mm_mul_pd (z0, z0));
        sums[3] = _mm_add_pd (sums[3], _mm_mul_pd (z1, z1));
    }
    alignas (16) float p[4];
    alignas (16) double s[8];
    _mm_store_ps (p, peaks);
    for (int k = 0; k < 4; ++k)
        _mm_store_pd (s + 2 * k, sums[k]);
    peak = std::max (peak, std::max (std::max (p[0], p[1]), std::max (p[2], p[3])));
    sum += ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
#endif
    measureRest (samples, i, n, peak, sum);
    return levelsFrom (peak, sum, n);
}

int BlockLevels::silenceNonFinite (float* samples, int n) noexcept
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            ++count;
        }
    }
    return count;
}

} // namespace qv::plugins::qvcompressor
