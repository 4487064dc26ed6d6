#pragma once

#include "Math.h"
#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/SignalConstants.h"

namespace qv::plugins::qvcompressor::kernel
{
namespace
{

/** The linear gain for a gain change in dB; at or below the silent gain it is 0. */
inline float linearGain (float db) noexcept
{
    const float linear = FastMath::gainFromDecibels (db);
    return db > silentGainDb ? linear : 0.0f;
}

/** The factor each sample is multiplied by (gain, makeup and mix together), in place of G in the scratch's
    gain array.

    The wet part of a sample x gets gain g, makeup m and mix u, the dry part is x itself:
    x·g·m·u + (1 − u)·x = x·(g·m·u + 1 − u). Without reduction in the tile g is exactly 1 and the
    exponential is skipped. */
QV_STAGE void factorPass (TileScratch& scratch, SettledMix settled, int n, bool hasGain,
                          bool ramping) noexcept
{
    float* factor = scratch.gain.data(); // G in dB in, the factor out
    const float* makeup = scratch.makeupGain.data();
    const float* mix = scratch.mixAmount.data();

    if (!ramping)
    {
        for (int i = 0; i < n; ++i)
            factor[i] = linearGain (factor[i]) * settled.wet + settled.dry;
    }
    else if (hasGain)
    {
        for (int i = 0; i < n; ++i)
            factor[i] = linearGain (factor[i]) * (makeup[i] * mix[i]) + (1.0f - mix[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            factor[i] = makeup[i] * mix[i] + (1.0f - mix[i]);
    }
}

// The factors stay finite (the gain is at most 1, makeup and mix are bounded), so a product that overflows
// is an infinity of the sample's sign, never 0 × infinity or a NaN; the limit keeps it finite.

/** n samples times the factors of the scratch's gain array, in place. */
QV_STAGE void outputPass (const TileScratch& scratch, float* samples, int n) noexcept
{
    const auto* factor = scratch.gain.data();
    for (int i = 0; i < n; ++i)
        samples[i] = limitToFinite (samples[i] * factor[i]);
}

/** n samples times one factor, in place. */
QV_STAGE void scalePass (float* samples, int n, float factor) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = limitToFinite (samples[i] * factor);
}

/** The narrow path applies every tile's output on its own: nothing is left pending beside the envelopes. */
struct NarrowOutput
{
    NarrowOutput (float, float) noexcept {}
    void apply (const float*, float*, float*) const noexcept {}
};

#if QV_WIDE_PATH
/** The settled output on eight lanes: each sample times linearGain (G) · wet + dry (see factorPass), limited
    as by limitToFinite, for both channels at once so the factors never go through memory. */
struct WideOutput
{
    QV_WIDE_TARGET WideOutput (float wetFactor, float dryFactor) noexcept
        : wet (_mm256_set1_ps (wetFactor))
        , dry (_mm256_set1_ps (dryFactor))
    {
    }

    /** Eight samples of each channel (right may be null) from eight gains in dB. */
    QV_WIDE_TARGET inline void apply (const float* gainDb, float* left, float* right) const noexcept
    {
        const __m256 db = _mm256_load_ps (gainDb);
        const __m256 linear = _mm256_and_ps (WideMath::gainFromDecibels (db),
                                             _mm256_cmp_ps (db, _mm256_set1_ps (silentGainDb), _CMP_GT_OQ));
        const __m256 factor = _mm256_fmadd_ps (linear, wet, dry);
        _mm256_storeu_ps (left, limitToFiniteWide (_mm256_mul_ps (_mm256_loadu_ps (left), factor)));
        if (right != nullptr)
            _mm256_storeu_ps (right, limitToFiniteWide (_mm256_mul_ps (_mm256_loadu_ps (right), factor)));
    }

    __m256 wet, dry;
};

/** The settled output of n samples from their gains in dB: whole registers in eight lanes, the rest one by
    one. */
QV_WIDE_TARGET inline void settledOutputWide (SettledMix mix, const float* gain, float* left, float* right,
                                              int n) noexcept
{
    const auto [wet, dry] = mix;
    const WideOutput output (wet, dry);
    int i = 0;
    for (; i + pipelineStep <= n; i += pipelineStep)
        output.apply (gain + i, left + i, right != nullptr ? right + i : nullptr);
    for (; i < n; ++i)
    {
        const float factor = linearGain (gain[i]) * wet + dry;
        left[i] = limitToFinite (left[i] * factor);
        if (right != nullptr)
            right[i] = limitToFinite (right[i] * factor);
    }
}
#endif

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
