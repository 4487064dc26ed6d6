#pragma once

#include "Math.h"
#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor::kernel
{
namespace
{

constexpr float levelFloorDb = -120.0f;

/** The static curve's values for a tile, read once so the level loops keep them in registers. The kernel's
    knee never changes (see CompressorKernel's constructor); as a constant, the curve's branch for a hard
    knee folds away. */
struct Curve
{
    explicit Curve (const GainComputer& c) noexcept
        : threshold (c.getThreshold())
        , slope (c.getSlope())
        , kneeScale (GainComputer::kneeScale (slope, knee))
    {
    }

    static constexpr float knee = GainComputer::defaultKneeDb;
    float threshold, slope, kneeScale;
};

/** Peak a, power P and static gain change D of n detector samples: the narrow form, which the compiler
    vectorises. Inlined into every loop that needs it, so a fixed n unrolls into whole vector registers. */
QV_STAGE void levelsOf (const float* __restrict detLeft, const float* __restrict detRight, int n,
                        const Curve& curve, Levels& out, int offset) noexcept
{
    // The outputs are scratch arrays of their own, never the detector's input.
    float* __restrict peakLevel = out.peak.data() + offset;
    float* __restrict power = out.power.data() + offset;
    float* __restrict gainDb = out.gainDb.data() + offset;

    for (int i = 0; i < n; ++i)
    {
        const float l = detLeft[i];
        const float s = detRight[i];
        const float a = std::max (std::abs (l), std::abs (s));
        const float db = FastMath::decibels (a);
        const float level = levelFloorDb > db ? levelFloorDb : db;

        peakLevel[i] = a;
        power[i] = (l * l + s * s) * 0.5f;
        gainDb[i] = GainComputer::gainDb (level, curve.threshold, curve.slope, Curve::knee, curve.kneeScale);
    }
}

/** The levels of n detector samples, written at `offset` into out. */
QV_STAGE void levelPassNarrow (const GainComputer& gainComputer, const float* detLeft, const float* detRight,
                               int n, Levels& out, int offset) noexcept
{
    levelsOf (detLeft, detRight, n, Curve (gainComputer), out, offset);
}

#if QV_WIDE_PATH
/** levelsOf for one register of eight samples. The curve's selects are the same as GainComputer::gainDb's
    for a soft knee, and the level's floor is one maximum. */
QV_WIDE_TARGET inline void levelsOfWide (const float* detLeft, const float* detRight, const Curve& curve,
                                         Levels& out, int offset) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 l = _mm256_loadu_ps (detLeft), s = _mm256_loadu_ps (detRight);
    const __m256 a = _mm256_max_ps (_mm256_and_ps (l, magnitude), _mm256_and_ps (s, magnitude));
    _mm256_store_ps (out.peak.data() + offset, a);
    _mm256_store_ps (out.power.data() + offset,
                     _mm256_mul_ps (_mm256_fmadd_ps (l, l, _mm256_mul_ps (s, s)), _mm256_set1_ps (0.5f)));

    const __m256 level = _mm256_max_ps (WideMath::decibels (a), _mm256_set1_ps (levelFloorDb));
    const __m256 over = _mm256_sub_ps (level, _mm256_set1_ps (curve.threshold));
    const __m256 linear = _mm256_mul_ps (_mm256_set1_ps (curve.slope), over);
    const __m256 twiceOver = _mm256_add_ps (over, over);
    const __m256 inKnee = _mm256_add_ps (over, _mm256_set1_ps (Curve::knee * 0.5f));
    const __m256 quadratic = _mm256_mul_ps (_mm256_set1_ps (curve.kneeScale), _mm256_mul_ps (inKnee, inKnee));
    const __m256 belowKnee = _mm256_cmp_ps (twiceOver, _mm256_set1_ps (-Curve::knee), _CMP_LE_OQ);
    const __m256 inKneeRange = _mm256_cmp_ps (twiceOver, _mm256_set1_ps (Curve::knee), _CMP_LT_OQ);
    const __m256 soft = _mm256_andnot_ps (belowKnee, _mm256_blendv_ps (linear, quadratic, inKneeRange));
    _mm256_store_ps (out.gainDb.data() + offset, soft);
}

/** The levels of n detector samples: whole registers as the envelope loop finds them, the rest one by
    one. */
QV_WIDE_TARGET inline void levelPassWide (const GainComputer& gainComputer, const float* detLeft,
                                          const float* detRight, int n, Levels& out, int offset) noexcept
{
    const Curve curve (gainComputer);
    int i = 0;
    for (; i + pipelineStep <= n; i += pipelineStep)
        levelsOfWide (detLeft + i, detRight + i, curve, out, offset + i);
    if (i < n)
        levelsOf (detLeft + i, detRight + i, n - i, curve, out, offset + i);
}
#endif

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
