#pragma once

#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/CrestFactor.h"
#include "plugins/compressor/EnvelopeFollower.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::plugins::qvcompressor::kernel
{
namespace
{

/** The followers' outputs for the tile, as the gain pass reads them. */
struct EnvelopeOutputs
{
    const float* peak;
    const float* meanSquare;
    const float* fast;
    const float* slow;

    static EnvelopeOutputs of (const TileScratch& scratch) noexcept
    {
        return {scratch.envelopes[0].data(), scratch.envelopes[1].data(), scratch.envelopes[2].data(),
                scratch.envelopes[3].data()};
    }
};

/** G in dB per sample into the scratch's gain array; returns the tile's deepest. */
QV_STAGE float gainPassNarrow (TileScratch& scratch, int n) noexcept
{
    const auto [peak, meanSquare, fast, slow] = EnvelopeOutputs::of (scratch);
    auto* gain = scratch.gain.data();

    // Crest factor picks the release: a peaky signal leans on the fast envelope, a dense one on the slow.
    // The deepest G is found on the way: every G is at most 0 (a blend of two gain changes), and the bit
    // patterns of floats from +0 down to −infinity grow as unsigned numbers, so the lowest G has the largest
    // pattern; an integer maximum vectorises where a float minimum with its rules for NaN would not.
    std::uint32_t deepest = 0;
    for (int i = 0; i < n; ++i)
    {
        const float w = CrestFactor::fastReleaseWeight (peak[i], EnvelopeFollower::rmsOutput (meanSquare[i]));
        const float g = (1.0f - w) * slow[i] + w * fast[i];
        gain[i] = g;
        std::uint32_t bits;
        std::memcpy (&bits, &g, sizeof (bits));
        deepest = std::max (deepest, bits);
    }

    float minGainDb;
    std::memcpy (&minGainDb, &deepest, sizeof (minGainDb));
    return minGainDb;
}

#if QV_WIDE_PATH
/** The gain pass a register of eight samples at a time. The crest weight (peak / r − 1.5) / 3 takes the
    reciprocal root of the power from the processor's estimate refined by one Newton step (relative error
    below 1e-6) instead of a square root and a division: those two share one unit that is not pipelined and
    set the pace of the whole pass. A tile's last register is taken whole (the scratch arrays are a whole
    number of registers), and only the samples inside the tile count for the deepest G. */
QV_WIDE_TARGET inline float gainPassWide (TileScratch& scratch, const LaneCoefficients& laneCoefficients,
                                          int n) noexcept
{
    const auto [peak, meanSquare, fast, slow] = EnvelopeOutputs::of (scratch);
    auto* gain = scratch.gain.data();

    // The RMS reading is kept at 1e-6 or more, so its power at 1e-12 or more; a NaN power takes that floor
    // too, and a NaN weight becomes 0 (the maximum returns its second operand where the first is a NaN).
    const __m256 powerFloor = _mm256_set1_ps (1.0e-12f), zero = _mm256_setzero_ps(),
                 one = _mm256_set1_ps (1.0f);
    const __m256 half = _mm256_set1_ps (0.5f), threeHalves = _mm256_set1_ps (1.5f);
    // The envelope loop leaves the lanes' states as they run; their signs come back here (the peak's in the
    // weight's scale).
    const float* sign = laneCoefficients.sign;
    const __m256 peakThird = _mm256_set1_ps (sign[0] / 3.0f), powerSign = _mm256_set1_ps (sign[1]);
    const __m256 fastSign = _mm256_set1_ps (sign[2]), slowSign = _mm256_set1_ps (sign[3]);
    __m256i deepest = _mm256_setzero_si256(); // see gainPassNarrow

    for (int i = 0; i < n; i += 8)
    {
        const __m256 power =
            _mm256_max_ps (_mm256_mul_ps (_mm256_load_ps (meanSquare + i), powerSign), powerFloor);
        const __m256 estimate = _mm256_rsqrt_ps (power);
        const __m256 halfPowerTimesEstimate = _mm256_mul_ps (_mm256_mul_ps (half, power), estimate);
        const __m256 inverseRms =
            _mm256_mul_ps (estimate, _mm256_fnmadd_ps (halfPowerTimesEstimate, estimate, threeHalves));
        const __m256 crest = _mm256_mul_ps (_mm256_load_ps (peak + i), inverseRms);
        const __m256 w = _mm256_min_ps (_mm256_max_ps (_mm256_fmsub_ps (crest, peakThird, half), zero), one);

        const __m256 s = _mm256_mul_ps (_mm256_load_ps (slow + i), slowSign);
        const __m256 g = _mm256_fmadd_ps (w, _mm256_fmsub_ps (_mm256_load_ps (fast + i), fastSign, s), s);
        _mm256_store_ps (gain + i, g);

        // Only a tile's last eight can reach past its end.
        __m256i bits = _mm256_castps_si256 (g);
        if (i + 8 > n)
            bits = _mm256_and_si256 (bits, _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n - i),
                                                               _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7)));
        deepest = _mm256_max_epu32 (deepest, bits);
    }

    // The lanes folded together in registers: halves, then pairs, then neighbours.
    __m128i folded = _mm_max_epu32 (_mm256_castsi256_si128 (deepest), _mm256_extracti128_si256 (deepest, 1));
    folded = _mm_max_epu32 (folded, _mm_shuffle_epi32 (folded, 0x4e));
    folded = _mm_max_epu32 (folded, _mm_shuffle_epi32 (folded, 0xb1));
    return _mm_cvtss_f32 (_mm_castsi128_ps (folded));
}
#endif

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
