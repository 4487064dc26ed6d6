#pragma once

#include "FastMath.h"
#include "FusedPath.h"

#if QV_FUSED_PATH
namespace qv::plugins::qvcompressor
{

/** FastMath's logarithm and exponential on eight lanes, step for step the same range reduction and
    polynomials, with each product and sum fused. The compiler would vectorise the plain forms too, but it
    keeps their limits as compares and blends; here they are single minimums and maximums. */
struct WideMath
{
    QV_FMA_TARGET static inline __m256 decibels (__m256 x) noexcept
    {
        return _mm256_mul_ps (_mm256_set1_ps (FastMath::dbPerNeper), naturalLog (x));
    }

    QV_FMA_TARGET static inline __m256 gainFromDecibels (__m256 db) noexcept
    {
        return naturalExp (_mm256_mul_ps (db, _mm256_set1_ps (FastMath::nepersPerDb)));
    }

    /** See FastMath::naturalLog. */
    QV_FMA_TARGET static inline __m256 naturalLog (__m256 x) noexcept
    {
        const __m256i bits = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7fffffff));
        const __m256i exponent =
            _mm256_srai_epi32 (_mm256_sub_epi32 (bits, _mm256_set1_epi32 (FastMath::sqrtHalfBits)), 23);
        const __m256 m = _mm256_castsi256_ps (_mm256_sub_epi32 (bits, _mm256_slli_epi32 (exponent, 23)));
        const __m256 f = _mm256_sub_ps (m, _mm256_set1_ps (1.0f));
        const __m256 z = _mm256_mul_ps (f, f);

        __m256 p = _mm256_set1_ps (FastMath::logPolynomial[0]);
        for (int k = 1; k < FastMath::logTerms; ++k)
            p = _mm256_fmadd_ps (p, f, _mm256_set1_ps (FastMath::logPolynomial[k]));

        const __m256 e = _mm256_cvtepi32_ps (exponent);
        __m256 y = _mm256_mul_ps (_mm256_mul_ps (f, z), p);
        y = _mm256_fmadd_ps (e, _mm256_set1_ps (FastMath::ln2Low), y);
        y = _mm256_fnmadd_ps (_mm256_set1_ps (0.5f), z, y);
        return _mm256_fmadd_ps (e, _mm256_set1_ps (FastMath::ln2High), _mm256_add_ps (f, y));
    }

    /** See FastMath::naturalExp; a NaN becomes the lower end here too (the maximum returns its second
        operand where the first is a NaN). */
    QV_FMA_TARGET static inline __m256 naturalExp (__m256 x) noexcept
    {
        x = _mm256_min_ps (_mm256_max_ps (x, _mm256_set1_ps (FastMath::expLowest)),
                           _mm256_set1_ps (FastMath::expHighest));
        const __m256i n = _mm256_sub_epi32 (
            _mm256_cvttps_epi32 (_mm256_fmadd_ps (x, _mm256_set1_ps (FastMath::log2e),
                                                  _mm256_set1_ps (0.5f + (float) FastMath::expBias))),
            _mm256_set1_epi32 (FastMath::expBias));
        const __m256 fn = _mm256_cvtepi32_ps (n);
        const __m256 r = _mm256_fnmadd_ps (fn, _mm256_set1_ps (FastMath::ln2Low),
                                           _mm256_fnmadd_ps (fn, _mm256_set1_ps (FastMath::ln2High), x));
        const __m256 z = _mm256_mul_ps (r, r);

        __m256 p = _mm256_set1_ps (FastMath::expPolynomial[0]);
        for (int k = 1; k < FastMath::expTerms; ++k)
            p = _mm256_fmadd_ps (p, r, _mm256_set1_ps (FastMath::expPolynomial[k]));
        const __m256 er = _mm256_add_ps (_mm256_fmadd_ps (p, z, r), _mm256_set1_ps (1.0f));

        const __m256 scale =
            _mm256_castsi256_ps (_mm256_slli_epi32 (_mm256_add_epi32 (n, _mm256_set1_epi32 (127)), 23));
        return _mm256_mul_ps (er, scale);
    }
};

} // namespace qv::plugins::qvcompressor
#endif
