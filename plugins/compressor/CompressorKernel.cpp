#include "CompressorKernel.h"

#include "CrestFactor.h"
#include "FastMath.h"
#include "FusedPath.h"
#include "SignalConstants.h"
#include "VectorPass.h"
#include "WideMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_COMPRESSOR_SSE2 1
#else
#define QV_COMPRESSOR_SSE2 0
#endif

namespace qv::plugins::qvcompressor
{

namespace
{
constexpr float levelFloorDb = -120.0f;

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

/** The linear gain for a gain change in dB; at or below the silent gain it is 0. */
inline float linearGain (float db) noexcept
{
    const float linear = FastMath::gainFromDecibels (db);
    return db > silentGainDb ? linear : 0.0f;
}

#if QV_FUSED_PATH
/** limitToFinite on eight lanes. */
QV_FMA_TARGET inline __m256 limitToFiniteWide (__m256 x) noexcept
{
    const __m256i positiveLimited =
        _mm256_min_epi32 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f7fffff));
    return _mm256_castsi256_ps (_mm256_min_epu32 (positiveLimited, _mm256_set1_epi32 ((int) 0xff7fffffu)));
}
#endif

/** Gain-envelope release times are kept within 20 … 2000 ms. */
double limitReleaseMs (double ms) noexcept
{
    return ms < 20.0 ? 20.0 : std::min (ms, 2000.0);
}

//==============================================================================
/** Four floats side by side: an SSE register where there is one, else plain lanes with the same arithmetic,
    so every build gives the same samples. */
#if QV_COMPRESSOR_SSE2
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

//==============================================================================
/** The settled high-pass of both channels, four frames per step (see HighPassBlock). */
struct FourFrameRunner
{
    template<typename Blocks>
    FourFrameRunner (const Blocks& blocks, SvfFilter::ChannelState left,
                     SvfFilter::ChannelState right) noexcept
    {
        const auto& m = blocks.four;
        fromIc1 = load (m.fromIc1), fromIc2 = load (m.fromIc2);
        stateFromIc1 = load (m.stateFromIc1), stateFromIc2 = load (m.stateFromIc2);
        for (int i = 0; i < 4; ++i)
        {
            fromX[i] = load (m.fromX[i]);
            stateFromX[i] = load (m.stateFromX[i]);
        }
        state = quad (left.ic1, left.ic2, right.ic1, right.ic2);
    }

    /** Four frames from inLeft/inRight into outLeft/outRight (aligned); right may equal left. */
    inline void run (const float* inLeft, const float* inRight, float* outLeft, float* outRight) noexcept
    {
        const Quad l = loadUnaligned (inLeft), r = loadUnaligned (inRight);

        // The inputs' share first: it does not wait for the state.
        Quad yl = add (add (mul (fromX[0], lane<0> (l)), mul (fromX[1], lane<1> (l))),
                       add (mul (fromX[2], lane<2> (l)), mul (fromX[3], lane<3> (l))));
        Quad yr = add (add (mul (fromX[0], lane<0> (r)), mul (fromX[1], lane<1> (r))),
                       add (mul (fromX[2], lane<2> (r)), mul (fromX[3], lane<3> (r))));
        const Quad next =
            add (add (mul (stateFromX[0], pairLane<0> (l, r)), mul (stateFromX[1], pairLane<1> (l, r))),
                 add (mul (stateFromX[2], pairLane<2> (l, r)), mul (stateFromX[3], pairLane<3> (l, r))));

        // Then the state's share: the only part that waits for the previous step.
        yl = add (yl, add (mul (fromIc1, lane<0> (state)), mul (fromIc2, lane<1> (state))));
        yr = add (yr, add (mul (fromIc1, lane<2> (state)), mul (fromIc2, lane<3> (state))));
        state =
            add (next, add (mul (stateFromIc1, lanes0022 (state)), mul (stateFromIc2, lanes1133 (state))));

        store (outLeft, yl);
        store (outRight, yr);
    }

    /** One frame by the per-frame form, for the frames left over after the fours. */
    inline void runOne (const SvfFilter::StateSpace& m, float l, float r, float& outLeft,
                        float& outRight) noexcept
    {
        auto left = getState (0), right = getState (1);
        outLeft = SvfFilter::tick (m, left, l);
        outRight = SvfFilter::tick (m, right, r);
        state = quad (left.ic1, left.ic2, right.ic1, right.ic2);
    }

    /** Frames from … to (from a multiple of 4): fours, then single frames. */
    inline void runRange (const SvfFilter::StateSpace& m, const float* inLeft, const float* inRight,
                          float* outLeft, float* outRight, int from, int to) noexcept
    {
        int i = from;
        for (; i + 4 <= to; i += 4)
            run (inLeft + i, inRight + i, outLeft + i, outRight + i);
        for (; i < to; ++i)
            runOne (m, inLeft[i], inRight[i], outLeft[i], outRight[i]);
    }

    SvfFilter::ChannelState getState (int channel) const noexcept
    {
        alignas (16) float s[4];
        store (s, state);
        return {s[2 * channel], s[2 * channel + 1]};
    }

    Quad fromIc1, fromIc2, fromX[4], stateFromIc1, stateFromIc2, stateFromX[4], state;
};

#if QV_FUSED_PATH
/** The settled high-pass eight frames per step, with both channels side by side in 256-bit registers and
    fused multiply-adds: the left channel in the low half, the right one in the high half. The state
    register holds {ic1, ic2, -, -} per half; the weights are the four-lane ones in both halves. */
struct WideEightFrameRunner
{
    template<typename Blocks>
    QV_FMA_TARGET WideEightFrameRunner (const Blocks& blocks, SvfFilter::ChannelState left,
                                        SvfFilter::ChannelState right) noexcept
    {
        const auto& m = blocks.eight;
        for (int half = 0; half < 2; ++half)
        {
            fromIc1[half] = both (m.fromIc1 + 4 * half);
            fromIc2[half] = both (m.fromIc2 + 4 * half);
        }
        for (int i = 0; i < 8; ++i)
        {
            fromXFirst[i] = both (m.fromX[i]);
            fromXSecond[i] = both (m.fromX[i] + 4);
            stateFromX[i] = both (m.stateFromX[i]);
        }
        stateFromIc1 = both (m.stateFromIc1);
        stateFromIc2 = both (m.stateFromIc2);
        state = _mm256_setr_ps (left.ic1, left.ic2, 0.0f, 0.0f, right.ic1, right.ic2, 0.0f, 0.0f);
    }

    /** Four weights in both halves. */
    QV_FMA_TARGET static inline __m256 both (const float* four) noexcept
    {
        const __m128 weights = _mm_load_ps (four);
        return _mm256_set_m128 (weights, weights);
    }

    /** Eight frames from inLeft/inRight into outLeft/outRight; right may equal left. */
    QV_FMA_TARGET inline void runEight (const float* inLeft, const float* inRight, float* outLeft,
                                        float* outRight) noexcept
    {
        const __m256 firstFour =
            _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (inLeft)), _mm_loadu_ps (inRight), 1);
        const __m256 secondFour = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (inLeft + 4)),
                                                        _mm_loadu_ps (inRight + 4), 1);
        const __m256 x[8] = {_mm256_permute_ps (firstFour, 0x00),  _mm256_permute_ps (firstFour, 0x55),
                             _mm256_permute_ps (firstFour, 0xaa),  _mm256_permute_ps (firstFour, 0xff),
                             _mm256_permute_ps (secondFour, 0x00), _mm256_permute_ps (secondFour, 0x55),
                             _mm256_permute_ps (secondFour, 0xaa), _mm256_permute_ps (secondFour, 0xff)};

        // The inputs' share first: it does not wait for the state. Frames 0 … 3 read inputs 0 … 3 only.
        __m256 first = _mm256_mul_ps (fromXFirst[0], x[0]);
        for (int i = 1; i < 4; ++i)
            first = _mm256_fmadd_ps (fromXFirst[i], x[i], first);
        __m256 second = _mm256_mul_ps (fromXSecond[0], x[0]);
        __m256 next = _mm256_mul_ps (stateFromX[0], x[0]);
        for (int i = 1; i < 8; ++i)
        {
            second = _mm256_fmadd_ps (fromXSecond[i], x[i], second);
            next = _mm256_fmadd_ps (stateFromX[i], x[i], next);
        }

        // Then the state's share: only the state's own update waits for the previous step.
        const __m256 ic1 = _mm256_permute_ps (state, 0x00), ic2 = _mm256_permute_ps (state, 0x55);
        state = _mm256_fmadd_ps (stateFromIc2, ic2, _mm256_fmadd_ps (stateFromIc1, ic1, next));
        first = _mm256_fmadd_ps (fromIc2[0], ic2, _mm256_fmadd_ps (fromIc1[0], ic1, first));
        second = _mm256_fmadd_ps (fromIc2[1], ic2, _mm256_fmadd_ps (fromIc1[1], ic1, second));

        // {left 0 … 3 | right 0 … 3} and {left 4 … 7 | right 4 … 7} into eight frames per channel.
        _mm256_storeu_ps (outLeft, _mm256_permute2f128_ps (first, second, 0x20));
        _mm256_storeu_ps (outRight, _mm256_permute2f128_ps (first, second, 0x31));
    }

    QV_FMA_TARGET inline void runOne (const SvfFilter::StateSpace& m, float l, float r, float& outLeft,
                                      float& outRight) noexcept
    {
        auto left = getState (0), right = getState (1);
        outLeft = SvfFilter::tick (m, left, l);
        outRight = SvfFilter::tick (m, right, r);
        state = _mm256_setr_ps (left.ic1, left.ic2, 0.0f, 0.0f, right.ic1, right.ic2, 0.0f, 0.0f);
    }

    /** Frames from … to (from a multiple of 8): eights, then single frames. */
    QV_FMA_TARGET inline void runRange (const SvfFilter::StateSpace& m, const float* inLeft,
                                        const float* inRight, float* outLeft, float* outRight, int from,
                                        int to) noexcept
    {
        int i = from;
        for (; i + 8 <= to; i += 8)
            runEight (inLeft + i, inRight + i, outLeft + i, outRight + i);
        for (; i < to; ++i)
            runOne (m, inLeft[i], inRight[i], outLeft[i], outRight[i]);
    }

    QV_FMA_TARGET SvfFilter::ChannelState getState (int channel) const noexcept
    {
        alignas (32) float s[8];
        _mm256_store_ps (s, state);
        return {s[4 * channel], s[4 * channel + 1]};
    }

    __m256 fromIc1[2], fromIc2[2], fromXFirst[8], fromXSecond[8], stateFromX[8], stateFromIc1, stateFromIc2,
        state;
};
#endif

/** The settled detector high-pass over n frames of both channels (the right input may be the left one);
    the filter keeps the state it ends in. */
template<typename Runner, typename Matrix>
__attribute__ ((always_inline)) inline void
runSettledHighPass (DetectorFilter& filter, const Matrix& m, const float* inLeft, const float* inRight,
                    float* outLeft, float* outRight, int n) noexcept
{
    Runner runner (m, filter.getState (0), filter.getState (1));
    runner.runRange (filter.getStateSpace(), inLeft, inRight, outLeft, outRight, 0, n);
    filter.setState (0, runner.getState (0));
    filter.setState (1, runner.getState (1));
}

#if QV_FUSED_PATH
template<typename Matrix>
QV_FMA_TARGET void runSettledHighPassWide (DetectorFilter& filter, const Matrix& m, const float* inLeft,
                                           const float* inRight, float* outLeft, float* outRight,
                                           int n) noexcept
{
    runSettledHighPass<WideEightFrameRunner> (filter, m, inLeft, inRight, outLeft, outRight, n);
}
#endif

//==============================================================================
/** The static curve's values for a tile, read once so the level loops keep them in registers. The kernel's
    knee never changes (see the constructor); as a constant, the curve's branch for a hard knee folds away. */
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

/** Peak a, power P and static gain change D of n detector samples. Inlined into every loop that needs it, so
    a fixed n unrolls into whole vector registers. */
template<typename Levels>
__attribute__ ((always_inline)) inline void levelsOf (const float* __restrict detLeft,
                                                      const float* __restrict detRight, int n,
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

#if QV_FUSED_PATH
/** levelsOf for eight samples in eight lanes. The curve's selects are the same as GainComputer::gainDb's for
    a soft knee, and the level's floor is one maximum. */
template<typename Levels>
QV_FMA_TARGET inline void levelsOfEight (const float* detLeft, const float* detRight, const Curve& curve,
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
#endif

#if QV_FUSED_PATH
/** The settled output on eight lanes: each sample times linearGain (G) · wet + dry (see factorPass), limited
    as by limitToFinite, for both channels at once so the factors never go through memory. */
struct SettledOutputWide
{
    QV_FMA_TARGET SettledOutputWide (float wetFactor, float dryFactor) noexcept
        : wet (_mm256_set1_ps (wetFactor))
        , dry (_mm256_set1_ps (dryFactor))
    {
    }

    /** Eight samples of each channel (right may be null) from eight gains in dB. */
    QV_FMA_TARGET inline void apply (const float* gainDb, float* left, float* right) const noexcept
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
#endif

//==============================================================================
/** The four envelope followers stepped together: peak detector, RMS detector (power), fast and slow gain
    envelope.

    A step moves the state s towards x by s' = c·s + (1 − c)·x, with the attack coefficient on the attack
    side and the release one otherwise. Where the attack coefficient is at most the release one, the
    attack-side update is exactly the larger of the two candidate updates: rising input (attack side)
    makes the faster candidate the larger, falling input the slower one. A lane whose attack side is the
    falling one, or whose attack is slower than its release, runs negated (state and input times −1),
    which turns it into the first kind. So a step is two products, two sums and a maximum, with no
    compare and select, and the products of the input are computed off the chain. */
struct EnvelopeLanes
{
    using Coefficients = CompressorKernel::LaneCoefficients;

    /** The lanes' coefficients (see CompressorKernel::updateLaneCoefficients) and the followers' states. */
    EnvelopeLanes (const Coefficients& c, const EnvelopeFollower& peak, const EnvelopeFollower& rms,
                   const EnvelopeFollower& fast, const EnvelopeFollower& slow) noexcept
        : attack (load (c.attack))
        , release (load (c.release))
        , attackInput (load (c.attackInput))
        , releaseInput (load (c.releaseInput))
        , signs (load (c.sign))
        , sign (c.sign)
    {
        state = mul (signs, quad (peak.getState(), rms.getState(), fast.getState(), slow.getState()));
    }

    /** Where each follower's attack lies and how its lane runs, from its coefficients. */
    static Coefficients coefficientsOf (const EnvelopeFollower& peak, const EnvelopeFollower& rms,
                                        const EnvelopeFollower& fast, const EnvelopeFollower& slow) noexcept
    {
        Coefficients c;
        const EnvelopeFollower* followers[] = {&peak, &rms, &fast, &slow};
        for (int k = 0; k < 4; ++k)
        {
            const auto& f = *followers[k];
            const float a = f.getAttackCoefficient(), r = f.getReleaseCoefficient();
            const bool attackIsFaster = a <= r;
            const float sign = attackIsFaster != f.isAttackWhenFalling() ? 1.0f : -1.0f;
            c.attack[k] = a;
            c.release[k] = r;
            c.attackInput[k] = sign * (1.0f - a);
            c.releaseInput[k] = sign * (1.0f - r);
            c.sign[k] = sign;

            // The detectors' inputs (peak, power) are at least 0 and run as they are where the attack is
            // the faster side; the gain changes are at most 0 and run negated where it is. Then every
            // state, input and candidate update on the chain is at least 0.
            c.allAtLeastZero = (k == 0 || c.allAtLeastZero) && attackIsFaster;
        }
        return c;
    }

    /** One sample with the inputs {a, P, D, D}; returns the new outputs (signs restored). */
    inline Quad step (Quad x) noexcept
    {
        const Quad towardsAttack = add (mul (attack, state), mul (attackInput, x));
        const Quad towardsRelease = add (mul (release, state), mul (releaseInput, x));
        state = larger (towardsAttack, towardsRelease);
        return mul (state, signs);
    }

    void save (EnvelopeFollower& peak, EnvelopeFollower& rms, EnvelopeFollower& fast,
               EnvelopeFollower& slow) const noexcept
    {
        alignas (16) float last[4];
        store (last, state);
        peak.setState (sign[0] * last[0]);
        rms.setState (sign[1] * last[1]);
        fast.setState (sign[2] * last[2]);
        slow.setState (sign[3] * last[3]);
    }

    Quad state, attack, release, attackInput, releaseInput, signs;
    const float* sign; // the coefficients' signs, for save
};

/** Steps the lanes over four samples of the planar inputs at i and writes the planar outputs. */
template<typename Step>
__attribute__ ((always_inline)) inline void stepFour (EnvelopeLanes& lanes, const float* level,
                                                      const float* power, const float* gainDb,
                                                      float* const* out, int i) noexcept
{
    Quad x0 = load (level + i), x1 = load (power + i), x2 = load (gainDb + i), x3 = x2;
    transpose (x0, x1, x2, x3);
    Quad y0 = Step::apply (lanes, x0);
    Quad y1 = Step::apply (lanes, x1);
    Quad y2 = Step::apply (lanes, x2);
    Quad y3 = Step::apply (lanes, x3);
    transpose (y0, y1, y2, y3);
    store (out[0] + i, y0);
    store (out[1] + i, y1);
    store (out[2] + i, y2);
    store (out[3] + i, y3);
}

/** The step as written above, eight samples as two fours. */
struct PlainStep
{
    using HighPass = FourFrameRunner;

    /** The plain path applies every tile's output on its own (see CompressorKernel::PendingOutput). */
    struct Output
    {
        Output (float, float) noexcept {}
        void apply (const float*, float*, float*) const noexcept {}
    };
    static inline Quad apply (EnvelopeLanes& lanes, Quad x) noexcept { return lanes.step (x); }

    static inline void stepEight (EnvelopeLanes& lanes, const float* level, const float* power,
                                  const float* gainDb, float* const* out, int i) noexcept
    {
        stepFour<PlainStep> (lanes, level, power, gainDb, out, i);
        stepFour<PlainStep> (lanes, level, power, gainDb, out, i + 4);
    }

    /** The levels of eight detector samples. */
    template<typename Levels>
    static inline void levelsEight (const float* detLeft, const float* detRight, const Curve& curve,
                                    Levels& out, int offset) noexcept
    {
        levelsOf (detLeft, detRight, 8, curve, out, offset);
    }
};

#if QV_FUSED_PATH
/** The same step with each product and sum fused into one rounding. With integerMaximum, for lanes where no
    value on the chain is below 0 (see LaneCoefficients::allAtLeastZero): the bit patterns of floats from +0 up
    order like the signed integers they spell (a −0 spells the smallest integer and loses to every other
    value, equal to it or larger), so the maximum is taken as an integer maximum, a shorter step on the
    chain than the float one. */
template<bool integerMaximum>
struct FusedStep
{
    using HighPass = WideEightFrameRunner;
    using Output = SettledOutputWide;

    /** The step from the input's products with the lanes' (1 − coefficient)s; returns the new state. */
    QV_FMA_TARGET static inline __m128 advance (EnvelopeLanes& lanes, __m128 attackShare,
                                                __m128 releaseShare) noexcept
    {
        const __m128 towardsAttack = _mm_fmadd_ps (lanes.attack, lanes.state, attackShare);
        const __m128 towardsRelease = _mm_fmadd_ps (lanes.release, lanes.state, releaseShare);
        if constexpr (integerMaximum)
            lanes.state = _mm_castsi128_ps (
                _mm_max_epi32 (_mm_castps_si128 (towardsAttack), _mm_castps_si128 (towardsRelease)));
        else
            lanes.state = _mm_max_ps (towardsAttack, towardsRelease);
        return lanes.state;
    }

    /** One step; returns the lanes' states as they run, signs not restored (see gainPassFused). */
    QV_FMA_TARGET static inline Quad apply (EnvelopeLanes& lanes, Quad x) noexcept
    {
        return advance (lanes, _mm_mul_ps (lanes.attackInput, x), _mm_mul_ps (lanes.releaseInput, x));
    }

    template<typename Levels>
    QV_FMA_TARGET static inline void levelsEight (const float* detLeft, const float* detRight,
                                                  const Curve& curve, Levels& out, int offset) noexcept
    {
        levelsOfEight (detLeft, detRight, curve, out, offset);
    }

    /** Eight samples with the rearrangements done eight lanes wide: the inputs {a, P, D, D} of samples k
        and k + 4 share a 256-bit register, and so do their products with (1 − coefficient), computed
        ahead of the chain; the states of samples k and k + 4 are joined the same way and turned back
        into one register per follower, samples 0 … 7 in order. The states are stored as the lanes run
        them; the gain pass restores their signs, off the chain. */
    QV_FMA_TARGET static inline void stepEight (EnvelopeLanes& lanes, const float* level, const float* power,
                                                const float* gainDb, float* const* out, int i) noexcept
    {
        const __m256 a = _mm256_load_ps (level + i), p = _mm256_load_ps (power + i);
        const __m256 d = _mm256_load_ps (gainDb + i);
        __m256 x[4];
        interleave (_mm256_unpacklo_ps (a, p), _mm256_unpackhi_ps (a, p), _mm256_unpacklo_ps (d, d),
                    _mm256_unpackhi_ps (d, d), x);

        const __m256 attackInput = _mm256_set_m128 (lanes.attackInput, lanes.attackInput);
        const __m256 releaseInput = _mm256_set_m128 (lanes.releaseInput, lanes.releaseInput);
        __m256 attackShare[4], releaseShare[4];
        for (int k = 0; k < 4; ++k)
        {
            attackShare[k] = _mm256_mul_ps (attackInput, x[k]);
            releaseShare[k] = _mm256_mul_ps (releaseInput, x[k]);
        }

        __m128 y[8];
        for (int k = 0; k < 4; ++k)
            y[k] = advance (lanes, _mm256_castps256_ps128 (attackShare[k]),
                            _mm256_castps256_ps128 (releaseShare[k]));
        for (int k = 0; k < 4; ++k)
            y[k + 4] = advance (lanes, _mm256_extractf128_ps (attackShare[k], 1),
                                _mm256_extractf128_ps (releaseShare[k], 1));

        // {y0 | y4} … {y3 | y7} are the four-by-four blocks of samples 0 … 3 and 4 … 7: transposed per half.
        const __m256 y04 = _mm256_set_m128 (y[4], y[0]), y15 = _mm256_set_m128 (y[5], y[1]);
        const __m256 y26 = _mm256_set_m128 (y[6], y[2]), y37 = _mm256_set_m128 (y[7], y[3]);
        __m256 r[4];
        interleave (_mm256_unpacklo_ps (y04, y15), _mm256_unpackhi_ps (y04, y15),
                    _mm256_unpacklo_ps (y26, y37), _mm256_unpackhi_ps (y26, y37), r);
        for (int k = 0; k < 4; ++k)
            _mm256_store_ps (out[k] + i, r[k]);
    }

    /** Per 128-bit half, from {a0 b0 a1 b1}, {a2 b2 a3 b3}, {c0 d0 c1 d1}, {c2 d2 c3 d3}: {a_k b_k c_k d_k}. */
    QV_FMA_TARGET static inline void interleave (__m256 ab01, __m256 ab23, __m256 cd01, __m256 cd23,
                                                 __m256* out) noexcept
    {
        out[0] = _mm256_shuffle_ps (ab01, cd01, 0x44);
        out[1] = _mm256_shuffle_ps (ab01, cd01, 0xee);
        out[2] = _mm256_shuffle_ps (ab23, cd23, 0x44);
        out[3] = _mm256_shuffle_ps (ab23, cd23, 0xee);
    }
};
#endif

/** One sample of the planar inputs at i. */
template<typename Step>
__attribute__ ((always_inline)) inline void stepOne (EnvelopeLanes& lanes, const float* level,
                                                     const float* power, const float* gainDb,
                                                     float* const* out, int i) noexcept
{
    alignas (16) float y[4];
    store (y, Step::apply (lanes, quad (level[i], power[i], gainDb[i], gainDb[i])));
    for (int k = 0; k < 4; ++k)
        out[k][i] = y[k];
}

} // namespace

//==============================================================================
template<int frames>
void CompressorKernel::HighPassBlock<frames>::build (const SvfFilter::StateSpace& m) noexcept
{
    // Powers of the one-frame update in double precision, rounded once at the end.
    const double a[2][2] = {{m.a11, m.a12}, {m.a21, m.a22}};
    const double b[2] = {m.b1, m.b2};
    const double c[2] = {m.c1, m.c2};

    double power[count + 1][2][2] = {{{1.0, 0.0}, {0.0, 1.0}}};
    for (int p = 1; p <= frames; ++p)
        for (int r = 0; r < 2; ++r)
            for (int q = 0; q < 2; ++q)
                power[p][r][q] = a[r][0] * power[p - 1][0][q] + a[r][1] * power[p - 1][1][q];

    // c·A^p, and c·A^p·b
    auto outFromState = [&] (int p, int q) { return c[0] * power[p][0][q] + c[1] * power[p][1][q]; };
    auto outFromInput = [&] (int p) { return outFromState (p, 0) * b[0] + outFromState (p, 1) * b[1]; };
    auto stateFromInput = [&] (int p, int r) { return power[p][r][0] * b[0] + power[p][r][1] * b[1]; };

    for (int j = 0; j < frames; ++j)
    {
        fromIc1[j] = (float) outFromState (j, 0);
        fromIc2[j] = (float) outFromState (j, 1);
        for (int i = 0; i < frames; ++i)
            fromX[i][j] = i < j ? (float) outFromInput (j - 1 - i) : (i == j ? m.d : 0.0f);
    }
    for (int k = 0; k < 4; ++k)
    {
        const int r = k % 2;
        stateFromIc1[k] = (float) power[frames][r][0];
        stateFromIc2[k] = (float) power[frames][r][1];
        for (int i = 0; i < frames; ++i)
            stateFromX[i][k] = (float) stateFromInput (frames - 1 - i, r);
    }
}

void CompressorKernel::HighPassBlocks::build (const SvfFilter::StateSpace& m) noexcept
{
    four.build (m);
    eight.build (m);
}

CompressorKernel::CompressorKernel (VectorPath path)
    : fusedSteps (runnableVectorPath (path) == VectorPath::wide)
{
    // Fixed for the life of the path: the knee, which side of each follower attacks, the RMS mode.
    gainComputer.setKneeWidth (GainComputer::defaultKneeDb);
    fastGainEnvelope.setAttackWhenFalling (true);
    slowGainEnvelope.setAttackWhenFalling (true);
    rmsDetector.setRmsMode (true);
}

void CompressorKernel::prepare (double newSampleRate, const Settings& settings) noexcept
{
    sampleRate = newSampleRate;
    detectorFilter.prepare (sampleRate, settings.detectorHighPassHz);
    highPassBlocks.build (detectorFilter.getStateSpace());
    highPassBlocks.frequency = detectorFilter.getFilter().getFrequency();

    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->setSampleRate (sampleRate);
    peakDetector.setTimes (0.5, 50.0);
    rmsDetector.setTimes (5.0, 200.0);
    updateLaneCoefficients();

    makeupSmoother.reset (sampleRate, rampSeconds);
    mixSmoother.reset (sampleRate, rampSeconds);
    reset (settings);
}

void CompressorKernel::reset (const Settings& settings) noexcept
{
    current = settings;
    detectorFilter.reset (settings.detectorHighPassHz);
    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->reset();

    gainComputer.setThreshold (settings.thresholdDb);
    gainComputer.setRatio (settings.ratio);
    makeupSmoother.setCurrentAndTargetValue (settings.makeupGain);
    mixSmoother.setCurrentAndTargetValue (settings.mix);
}

void CompressorKernel::setSettings (const Settings& settings) noexcept
{
    current = settings;
    gainComputer.setThreshold (settings.thresholdDb);
    gainComputer.setRatio (settings.ratio);

    const double attackMs = settings.attackMs;
    fastGainEnvelope.setTimes (attackMs, limitReleaseMs (settings.releaseMs * 0.5));
    slowGainEnvelope.setTimes (attackMs, limitReleaseMs (settings.releaseMs * 3.0));
    updateLaneCoefficients();

    detectorFilter.setParameter (settings.detectorHighPassHz);
    if (detectorFilter.getFilter().getFrequency() != highPassBlocks.frequency)
    {
        highPassBlocks.build (detectorFilter.getStateSpace());
        highPassBlocks.frequency = detectorFilter.getFilter().getFrequency();
    }

    makeupSmoother.setTargetValue (settings.makeupGain);
    mixSmoother.setTargetValue (settings.mix);
}

void CompressorKernel::updateLaneCoefficients() noexcept
{
    laneCoefficients =
        EnvelopeLanes::coefficientsOf (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
}

bool CompressorKernel::stateIsFinite() const noexcept
{
    return detectorFilter.isFinite() && std::isfinite (fastGainEnvelope.getState()) &&
           std::isfinite (slowGainEnvelope.getState()) && std::isfinite (peakDetector.getState()) &&
           std::isfinite (rmsDetector.getState());
}

float CompressorKernel::process (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

    // Tiles run as a pipeline: while the envelopes of one tile run, the detector of the next one already
    // works, and on the eight-lane path the output of the previous one is applied (see envelopePass).
    float minGainDb = 0.0f;
    int parity = 0;
    PendingOutput pending;
    detectorPass (left, right, std::min (tileSize, n), scratch.levels[0]);

    for (int start = 0; start < n; start += tileSize)
    {
        const int length = std::min (tileSize, n - start);
        const int next = start + length;
        const int nextLength = std::min (tileSize, n - next);
        const float* nextLeft = left + next;
        const float* nextRight = right != nullptr ? right + next : nullptr;
        auto& levels = scratch.levels[(size_t) parity];
        auto& nextLevels = scratch.levels[(size_t) (1 - parity)];

        // While the filter fades, the detector runs sample by sample on its own.
        if (nextLength > 0 && (detectorFilter.isSettledOn() || detectorFilter.isSettledOff()))
        {
            envelopePass (levels, length, nextLeft, nextRight, nextLength, &nextLevels, pending);
        }
        else
        {
            envelopePass (levels, length, nullptr, nullptr, 0, nullptr, pending);
            if (nextLength > 0)
                detectorPass (nextLeft, nextRight, nextLength, nextLevels);
        }

        pending = {};
        minGainDb = std::min (
            minGainDb, applyPass (left + start, right != nullptr ? right + start : nullptr, length, pending));
        parity = 1 - parity;
    }

#if QV_FUSED_PATH
    if (pending.length > 0)
        settledOutputPassFused (scratch.gain.data(), pending.left, pending.right, pending.length);
#endif

    // A finite sample large enough to overflow the detector's power leaves its recursions non-finite for
    // good; start them over so the next block is clean.
    if (!stateIsFinite())
        reset (current);

    return std::isfinite (minGainDb) ? minGainDb : 0.0f;
}

void CompressorKernel::detectorPass (const float* left, const float* right, int n, Levels& out) noexcept
{
    // The detector reads the filtered copy while the side-chain filter is (fading) on, else the input.
    const float* detLeft = left;
    const float* detRight = right != nullptr ? right : left;
    bool filtered = false;
    if (detectorFilter.isSettledOn())
    {
        float* outLeft = scratch.detectorLeft.data();
        float* outRight = scratch.detectorRight.data();
#if QV_FUSED_PATH
        if (fusedSteps)
            runSettledHighPassWide (detectorFilter, highPassBlocks, left, detRight, outLeft, outRight, n);
        else
#endif
            runSettledHighPass<FourFrameRunner> (detectorFilter, highPassBlocks, left, detRight, outLeft,
                                                 outRight, n);
        filtered = true;
    }
    else
    {
        filtered = detectorFilter.process (left, right, scratch.detectorLeft.data(),
                                           scratch.detectorRight.data(), n);
    }

    if (filtered)
    {
        detLeft = scratch.detectorLeft.data();
        detRight = right != nullptr ? scratch.detectorRight.data() : detLeft;
    }
    levelPass (detLeft, detRight, n, out, 0);
}

float CompressorKernel::applyPass (float* left, float* right, int n, PendingOutput& pending) noexcept
{
    const float tileMin = gainPass (n);
    const bool ramping = makeupSmoother.isSmoothing() || mixSmoother.isSmoothing();

    // No reduction in the tile and no ramp: one factor for every sample, and a factor of 1 changes nothing.
    if (!(tileMin < 0.0f) && !ramping)
    {
        const float factor = settledFactor();
        if (factor != 1.0f)
        {
            scalePass (left, n, factor);
            if (right != nullptr)
                scalePass (right, n, factor);
        }
        return tileMin;
    }

#if QV_FUSED_PATH
    // Applied beside the next tile's envelopes, or after the last tile; the gains stay in the scratch until
    // the next tile's gain pass.
    if (fusedSteps && !ramping)
    {
        pending = {left, right, n};
        return tileMin;
    }
#endif

    if (ramping)
        rampPass (n);
    factorPass (n, tileMin < 0.0f, ramping);
    outputPass (left, n);
    if (right != nullptr)
        outputPass (right, n);
    return tileMin;
}

void CompressorKernel::levelPass (const float* detLeft, const float* detRight, int n, Levels& out,
                                  int offset) noexcept
{
#if QV_FUSED_PATH
    if (fusedSteps)
    {
        levelPassFused (detLeft, detRight, n, out, offset);
        return;
    }
#endif
    levelPassPlain (detLeft, detRight, n, out, offset);
}

void CompressorKernel::levelPassPlain (const float* detLeft, const float* detRight, int n, Levels& out,
                                       int offset) noexcept
{
    levelsOf (detLeft, detRight, n, Curve (gainComputer), out, offset);
}

#if QV_FUSED_PATH
/** Whole eights as the envelope loop finds them, the rest one by one. */
QV_FMA_TARGET void CompressorKernel::levelPassFused (const float* detLeft, const float* detRight, int n,
                                                     Levels& out, int offset) noexcept
{
    const Curve curve (gainComputer);
    int i = 0;
    for (; i + 8 <= n; i += 8)
        levelsOfEight (detLeft + i, detRight + i, curve, out, offset + i);
    if (i < n)
        levelsOf (detLeft + i, detRight + i, n - i, curve, out, offset + i);
}
#endif

template<typename Step>
__attribute__ ((always_inline)) inline void
CompressorKernel::envelopeLoop (const Levels& levels, int length, const float* nextLeft,
                                const float* nextRight, int nextLength, Levels* next,
                                const PendingOutput& pending) noexcept
{
    EnvelopeLanes lanes (laneCoefficients, peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
    const float* level = levels.peak.data();
    const float* power = levels.power.data();
    const float* gainDb = levels.gainDb.data();
    float* const out[] = {scratch.envelopes[0].data(), scratch.envelopes[1].data(),
                          scratch.envelopes[2].data(), scratch.envelopes[3].data()};

    // The next tile's detector: the settled filter into the detector arrays, or the input itself.
    const bool filtering = next != nullptr && detectorFilter.isSettledOn();
    const float* inRight = nextRight != nullptr ? nextRight : nextLeft;
    float* detLeft = scratch.detectorLeft.data();
    float* detRight = scratch.detectorRight.data();
    const float* levelLeft = filtering ? detLeft : nextLeft;
    const float* levelRight = filtering ? (nextRight != nullptr ? detRight : detLeft) : inRight;
    // The filter's own recursion is short (one step per four frames); it runs ahead on its own, so the loop
    // below holds only the envelopes and the vector work.
    if (filtering)
        runSettledHighPass<typename Step::HighPass> (detectorFilter, highPassBlocks, nextLeft, inRight,
                                                     detLeft, detRight, nextLength);

    // nextLength <= length: only the last tile of a block is shorter, and it has no next tile.
    const Curve curve (gainComputer);
    const int inEights = next != nullptr ? nextLength - nextLength % 8 : 0;

    // The previous tile's output, eight samples beside each eight steps; what is left runs after the loop.
    const auto mix = settledMix();
    const typename Step::Output output (mix.wet, mix.dry);
    const int pendingEights = std::min (pending.length - pending.length % 8, length - length % 8);
    const float* pendingGain = scratch.gain.data();

    int i = 0;
    for (; i + 8 <= length; i += 8)
    {
        // This order measured fastest.
        if (i < pendingEights)
            output.apply (pendingGain + i, pending.left + i,
                          pending.right != nullptr ? pending.right + i : nullptr);
        Step::stepEight (lanes, level, power, gainDb, out, i);
        if (i < inEights)
            Step::levelsEight (levelLeft + i, levelRight + i, curve, *next, i);
    }
    for (; i + 4 <= length; i += 4)
        stepFour<Step> (lanes, level, power, gainDb, out, i);
    for (; i < length; ++i)
        stepOne<Step> (lanes, level, power, gainDb, out, i);
    lanes.save (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);

    if (next != nullptr && inEights < nextLength)
        levelPass (levelLeft + inEights, levelRight + inEights, nextLength - inEights, *next, inEights);

#if QV_FUSED_PATH
    if (pendingEights < pending.length)
        settledOutputPassFused (pendingGain + pendingEights, pending.left + pendingEights,
                                pending.right != nullptr ? pending.right + pendingEights : nullptr,
                                pending.length - pendingEights);
#endif
}

void CompressorKernel::envelopePass (const Levels& levels, int length, const float* nextLeft,
                                     const float* nextRight, int nextLength, Levels* next,
                                     const PendingOutput& pending) noexcept
{
#if QV_FUSED_PATH
    if (fusedSteps)
    {
        envelopePassFused (levels, length, nextLeft, nextRight, nextLength, next, pending);
        return;
    }
#endif
    envelopeLoop<PlainStep> (levels, length, nextLeft, nextRight, nextLength, next, pending);
}

#if QV_FUSED_PATH
QV_FMA_TARGET void CompressorKernel::envelopePassFused (const Levels& levels, int length,
                                                        const float* nextLeft, const float* nextRight,
                                                        int nextLength, Levels* next,
                                                        const PendingOutput& pending) noexcept
{
    if (laneCoefficients.allAtLeastZero)
        envelopeLoop<FusedStep<true>> (levels, length, nextLeft, nextRight, nextLength, next, pending);
    else
        envelopeLoop<FusedStep<false>> (levels, length, nextLeft, nextRight, nextLength, next, pending);
}
#endif

CompressorKernel::EnvelopeOutputs CompressorKernel::envelopeOutputs() const noexcept
{
    return {scratch.envelopes[0].data(), scratch.envelopes[1].data(), scratch.envelopes[2].data(),
            scratch.envelopes[3].data()};
}

float CompressorKernel::gainPass (int n) noexcept
{
#if QV_FUSED_PATH
    if (fusedSteps)
        return gainPassFused (n);
#endif
    return gainPassPlain (n);
}

float CompressorKernel::gainPassPlain (int n) noexcept
{
    const auto [peak, meanSquare, fast, slow] = envelopeOutputs();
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

#if QV_FUSED_PATH
/** The gain pass eight samples at a time. The crest weight (peak / r − 1.5) / 3 takes the reciprocal root of
    the power from the processor's estimate refined by one Newton step (relative error below 1e-6) instead
    of a square root and a division: those two share one unit that is not pipelined and set the pace of the
    whole pass. A tile's last eight are taken whole (the scratch arrays are a whole number of eights), and
    only the samples inside the tile count for the deepest G. */
QV_FMA_TARGET float CompressorKernel::gainPassFused (int n) noexcept
{
    const auto [peak, meanSquare, fast, slow] = envelopeOutputs();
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
    __m256i deepest = _mm256_setzero_si256(); // see gainPassPlain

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

CompressorKernel::SettledMix CompressorKernel::settledMix() const noexcept
{
    const float u = mixSmoother.getTargetValue();
    return {makeupSmoother.getTargetValue() * u, 1.0f - u};
}

float CompressorKernel::settledFactor() const noexcept
{
    const auto [wet, dry] = settledMix();
    return wet + dry;
}

void CompressorKernel::factorPass (int n, bool hasGain, bool ramping) noexcept
{
    float* factor = scratch.gain.data(); // G in dB in, the factor out
    const float* makeup = scratch.makeupGain.data();
    const float* mix = scratch.mixAmount.data();
    const SettledMix settled = settledMix();

    // The wet part of a sample x gets gain g, makeup m and mix u, the dry part is x itself:
    // x·g·m·u + (1 − u)·x = x·(g·m·u + 1 − u). Without reduction in the tile g is exactly 1 and the
    // exponential is skipped.
    runOnPath (fusedSteps,
               [=]() QV_LOOP_BODY
               {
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
               });
}

void CompressorKernel::rampPass (int n) noexcept
{
    auto fill = [n] (auto& smoother, float* dest)
    {
        if (smoother.isSmoothing())
            for (int i = 0; i < n; ++i)
                dest[i] = smoother.getNextValue();
        else
            std::fill (dest, dest + n, smoother.getTargetValue());
    };

    fill (makeupSmoother, scratch.makeupGain.data());
    fill (mixSmoother, scratch.mixAmount.data());
}

// The factors stay finite (the gain is at most 1, makeup and mix are bounded), so a product that overflows
// is an infinity of the sample's sign, never 0 × infinity or a NaN; the limit keeps it finite.
void CompressorKernel::outputPass (float* samples, int n) noexcept
{
    const auto* factor = scratch.gain.data();
    runOnPath (fusedSteps,
               [=]() QV_LOOP_BODY
               {
                   for (int i = 0; i < n; ++i)
                       samples[i] = limitToFinite (samples[i] * factor[i]);
               });
}

#if QV_FUSED_PATH
/** The settled output of n samples from their gains in dB: whole eights in eight lanes, the rest by the
    plain forms. */
QV_FMA_TARGET void CompressorKernel::settledOutputPassFused (const float* gain, float* left, float* right,
                                                             int n) noexcept
{
    const auto [wet, dry] = settledMix();
    const SettledOutputWide output (wet, dry);
    int i = 0;
    for (; i + 8 <= n; i += 8)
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

void CompressorKernel::scalePass (float* samples, int n, float factor) noexcept
{
    runOnPath (fusedSteps,
               [=]() QV_LOOP_BODY
               {
                   for (int i = 0; i < n; ++i)
                       samples[i] = limitToFinite (samples[i] * factor);
               });
}

} // namespace qv::plugins::qvcompressor
