#pragma once

#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/EnvelopeFollower.h"

namespace qv::plugins::qvcompressor::kernel
{
namespace
{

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
    using Coefficients = LaneCoefficients;

    /** The lanes' coefficients (see coefficientsOf) and the followers' states. */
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

/** Steps the lanes over a quad of samples (four) of the planar inputs at i and writes the planar outputs. */
template<typename Step>
QV_STAGE void stepQuad (EnvelopeLanes& lanes, const float* level, const float* power, const float* gainDb,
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

/** The narrow step: the step as written above, a pipeline step of eight samples as two quads. */
struct NarrowStep
{
    static inline Quad apply (EnvelopeLanes& lanes, Quad x) noexcept { return lanes.step (x); }

    static inline void stepEnvelopes (EnvelopeLanes& lanes, const float* level, const float* power,
                                      const float* gainDb, float* const* out, int i) noexcept
    {
        stepQuad<NarrowStep> (lanes, level, power, gainDb, out, i);
        stepQuad<NarrowStep> (lanes, level, power, gainDb, out, i + 4);
    }
};

#if QV_WIDE_PATH
/** The wide step: the same step with each product and sum fused into one rounding. With integerMaximum, for
    lanes where no value on the chain is below 0 (see LaneCoefficients::allAtLeastZero): the bit patterns of
    floats from +0 up order like the signed integers they spell (a −0 spells the smallest integer and loses to
    every other value, equal to it or larger), so the maximum is taken as an integer maximum, a shorter step on
    the chain than the float one. */
template<bool integerMaximum>
struct WideStep
{
    /** The step from the input's products with the lanes' (1 − coefficient)s; returns the new state. */
    QV_WIDE_TARGET static inline __m128 advance (EnvelopeLanes& lanes, __m128 attackShare,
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

    /** One step; returns the lanes' states as they run, signs not restored (see gainPassWide). */
    QV_WIDE_TARGET static inline Quad apply (EnvelopeLanes& lanes, Quad x) noexcept
    {
        return advance (lanes, _mm_mul_ps (lanes.attackInput, x), _mm_mul_ps (lanes.releaseInput, x));
    }

    /** Eight samples with the rearrangements done eight lanes wide: the inputs {a, P, D, D} of samples k
        and k + 4 share a 256-bit register, and so do their products with (1 − coefficient), computed
        ahead of the chain; the states of samples k and k + 4 are joined the same way and turned back
        into one register per follower, samples 0 … 7 in order. The states are stored as the lanes run
        them; the gain pass restores their signs, off the chain. */
    QV_WIDE_TARGET static inline void stepEnvelopes (EnvelopeLanes& lanes, const float* level,
                                                     const float* power, const float* gainDb,
                                                     float* const* out, int i) noexcept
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
    QV_WIDE_TARGET static inline void interleave (__m256 ab01, __m256 ab23, __m256 cd01, __m256 cd23,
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
QV_STAGE void stepOne (EnvelopeLanes& lanes, const float* level, const float* power, const float* gainDb,
                       float* const* out, int i) noexcept
{
    alignas (16) float y[4];
    store (y, Step::apply (lanes, quad (level[i], power[i], gainDb[i], gainDb[i])));
    for (int k = 0; k < 4; ++k)
        out[k][i] = y[k];
}

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
