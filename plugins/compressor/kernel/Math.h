#pragma once

#include "Simd.h"

#include <cstdint>
#include <cstring>

namespace qv::plugins::qvcompressor
{

/** Branch-free single-precision logarithm and exponential for the per-sample level and gain
    conversions. Plain arithmetic and bit moves only, so loops over them vectorise.
    Both use the classic range reduction (mantissa around 1, or a power of two times e^r) with
    polynomials accurate to a few units in the last place over the ranges the compressor feeds them. */
struct FastMath
{
    // The constants of both functions, which their wide forms (WideMath) share.
    static constexpr float ln2High = 0.693359375f;           // ln 2 in two parts: this one exact in few bits,
    static constexpr float ln2Low = -2.12194440e-4f;         // and the rest
    static constexpr std::int32_t sqrtHalfBits = 0x3f3504f3; // √½, where the logarithm cuts its range
    static constexpr int logTerms = 9;
    static constexpr float logPolynomial[logTerms] = {7.0376836292e-2f,  -1.1514610310e-1f, 1.1676998740e-1f,
                                                      -1.2420140846e-1f, 1.4249322787e-1f,  -1.6668057665e-1f,
                                                      2.0000714765e-1f,  -2.4999993993e-1f, 3.3333331174e-1f};
    static constexpr float log2e = 1.44269504088896341f;
    static constexpr int expBias = 128; // keeps the exponential's truncation below a floor for negative x
    static constexpr float expLowest = -87.0f, expHighest = 88.0f;
    static constexpr int expTerms = 6;
    static constexpr float expPolynomial[expTerms] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                                      4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};
    static constexpr float dbPerNeper = 8.68588963806503655f;   // 20 / ln 10
    static constexpr float nepersPerDb = 0.115129254649702284f; // ln 10 / 20

    /** 20 · log10 |x| for a finite, non-zero x. Zero, denormals, infinities and NaN give finite
        values far outside the audio range (≈ −764 dB for zero, ≈ +771 dB for infinity), which callers
        clamp; a non-finite input is caught elsewhere. */
    static inline float decibels (float x) noexcept { return dbPerNeper * naturalLog (x); }

    /** 10^(dB / 20) for dB in about −100 … +100. */
    static inline float gainFromDecibels (float db) noexcept { return naturalExp (db * nepersPerDb); }

    /** ln |x|: |x| = m · 2^e with m in [√½, √2), then ln (m) from a polynomial in m − 1. */
    static inline float naturalLog (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        bits &= 0x7fffffff; // the sign bit goes, which also keeps the integer steps below in range

        // Moving the cut from 1.0 to √½ keeps m − 1 in [−0.293, 0.414].
        const std::int32_t shifted = bits - sqrtHalfBits;
        const std::int32_t exponent = shifted >> 23;
        const std::int32_t mantissaBits = bits - (exponent * (1 << 23));

        float m;
        std::memcpy (&m, &mantissaBits, sizeof (m));
        const float f = m - 1.0f;
        const float z = f * f;

        float p = logPolynomial[0];
        for (int k = 1; k < logTerms; ++k)
            p = p * f + logPolynomial[k];

        const float e = (float) exponent;
        float y = f * z * p;
        y += e * ln2Low;
        y -= 0.5f * z;
        return f + y + e * ln2High;
    }

    /** e^x for x in −87 … 88 (outside it, and for NaN, the value at the nearer end): x = n · ln 2 + r
        with |r| ≤ ½ ln 2, e^r from a polynomial, 2^n placed into the exponent bits. e^0 is exactly 1. */
    static inline float naturalExp (float x) noexcept
    {
        // Clamped first (a NaN becomes the lower end), so the conversion to an integer is always defined.
        x = x > expLowest ? (x < expHighest ? x : expHighest) : expLowest;
        const auto n = (std::int32_t) (x * log2e + (0.5f + (float) expBias)) - expBias;
        const float fn = (float) n;
        const float r = (x - fn * ln2High) - fn * ln2Low;
        const float z = r * r;

        float p = expPolynomial[0];
        for (int k = 1; k < expTerms; ++k)
            p = p * r + expPolynomial[k];
        const float er = p * z + r + 1.0f;

        const std::int32_t scaleBits = (n + 127) * (1 << 23);
        float scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));
        return er * scale;
    }
};

#if QV_WIDE_PATH
/** FastMath's logarithm and exponential on the wide path's eight lanes, step for step the same range
    reduction and polynomials, with each product and sum fused. The compiler would vectorise the plain forms
    too, but it keeps their limits as compares and blends; here they are single minimums and maximums. */
struct WideMath
{
    QV_WIDE_TARGET static inline __m256 decibels (__m256 x) noexcept
    {
        return _mm256_mul_ps (_mm256_set1_ps (FastMath::dbPerNeper), naturalLog (x));
    }

    QV_WIDE_TARGET static inline __m256 gainFromDecibels (__m256 db) noexcept
    {
        return naturalExp (_mm256_mul_ps (db, _mm256_set1_ps (FastMath::nepersPerDb)));
    }

    /** See FastMath::naturalLog. */
    QV_WIDE_TARGET static inline __m256 naturalLog (__m256 x) noexcept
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
    QV_WIDE_TARGET static inline __m256 naturalExp (__m256 x) noexcept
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
#endif

} // namespace qv::plugins::qvcompressor
