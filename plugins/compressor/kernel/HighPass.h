#pragma once

#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/DetectorFilter.h"

namespace qv::plugins::qvcompressor::kernel
{

template<int frames>
void HighPassBlock<frames>::build (const SvfFilter::StateSpace& m) noexcept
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

inline void HighPassBlocks::build (const SvfFilter::StateSpace& m) noexcept
{
    narrow.build (m);
    wide.build (m);
}

namespace
{

/** The settled high-pass of both channels, four frames per step (see HighPassBlock). */
struct NarrowHighPass
{
    template<typename Blocks>
    NarrowHighPass (const Blocks& blocks, SvfFilter::ChannelState left,
                    SvfFilter::ChannelState right) noexcept
    {
        const auto& m = blocks.narrow;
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

#if QV_WIDE_PATH
/** The settled high-pass eight frames per step, with both channels side by side in 256-bit registers and
    fused multiply-adds: the left channel in the low half, the right one in the high half. The state
    register holds {ic1, ic2, -, -} per half; the weights are the four-lane ones in both halves. */
struct WideHighPass
{
    template<typename Blocks>
    QV_WIDE_TARGET WideHighPass (const Blocks& blocks, SvfFilter::ChannelState left,
                                 SvfFilter::ChannelState right) noexcept
    {
        const auto& m = blocks.wide;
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
    QV_WIDE_TARGET static inline __m256 both (const float* lanes) noexcept
    {
        const __m128 weights = _mm_load_ps (lanes);
        return _mm256_set_m128 (weights, weights);
    }

    /** Eight frames from inLeft/inRight into outLeft/outRight; right may equal left. */
    QV_WIDE_TARGET inline void run (const float* inLeft, const float* inRight, float* outLeft,
                                    float* outRight) noexcept
    {
        const __m256 framesFirst =
            _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (inLeft)), _mm_loadu_ps (inRight), 1);
        const __m256 framesSecond = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (inLeft + 4)),
                                                          _mm_loadu_ps (inRight + 4), 1);
        const __m256 x[8] = {_mm256_permute_ps (framesFirst, 0x00),  _mm256_permute_ps (framesFirst, 0x55),
                             _mm256_permute_ps (framesFirst, 0xaa),  _mm256_permute_ps (framesFirst, 0xff),
                             _mm256_permute_ps (framesSecond, 0x00), _mm256_permute_ps (framesSecond, 0x55),
                             _mm256_permute_ps (framesSecond, 0xaa), _mm256_permute_ps (framesSecond, 0xff)};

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

    QV_WIDE_TARGET inline void runOne (const SvfFilter::StateSpace& m, float l, float r, float& outLeft,
                                       float& outRight) noexcept
    {
        auto left = getState (0), right = getState (1);
        outLeft = SvfFilter::tick (m, left, l);
        outRight = SvfFilter::tick (m, right, r);
        state = _mm256_setr_ps (left.ic1, left.ic2, 0.0f, 0.0f, right.ic1, right.ic2, 0.0f, 0.0f);
    }

    /** Frames from … to (from a multiple of 8): eights, then single frames. */
    QV_WIDE_TARGET inline void runRange (const SvfFilter::StateSpace& m, const float* inLeft,
                                         const float* inRight, float* outLeft, float* outRight, int from,
                                         int to) noexcept
    {
        int i = from;
        for (; i + 8 <= to; i += 8)
            run (inLeft + i, inRight + i, outLeft + i, outRight + i);
        for (; i < to; ++i)
            runOne (m, inLeft[i], inRight[i], outLeft[i], outRight[i]);
    }

    QV_WIDE_TARGET SvfFilter::ChannelState getState (int channel) const noexcept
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
QV_STAGE void runSettledHighPass (DetectorFilter& filter, const Matrix& m, const float* inLeft,
                                  const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    Runner runner (m, filter.getState (0), filter.getState (1));
    runner.runRange (filter.getStateSpace(), inLeft, inRight, outLeft, outRight, 0, n);
    filter.setState (0, runner.getState (0));
    filter.setState (1, runner.getState (1));
}

//==============================================================================

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
