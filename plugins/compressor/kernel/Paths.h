#pragma once

#include "Envelope.h"
#include "Gain.h"
#include "HighPass.h"
#include "Levels.h"
#include "Output.h"
#include "Simd.h"
#include "Tile.h"

#include "plugins/compressor/VectorPath.h"

namespace qv::plugins::qvcompressor::kernel
{
namespace
{

/** The narrow path's stages: four lanes of SSE2 (plain code elsewhere). Every tile's output is applied on
    its own, after its gains. */
struct Narrow
{
    static constexpr VectorPath path = VectorPath::narrow;

    /** The settled detector high-pass. */
    using HighPass = NarrowHighPass;

    /** The envelopes' step, and the one for lanes where no value on the chain is below 0 (the same here). */
    using Step = NarrowStep;
    using StepAtLeastZero = NarrowStep;

    /** What applies a previous tile's output beside the envelopes: nothing, none is left pending. */
    using Output = NarrowOutput;
    static constexpr bool defersOutput = false;

    /** The levels of n detector samples, written at `offset` into out. Kept out of line: inlined behind the
        envelope loop, its own vector loop leaves the envelope loop too few registers, which then rebuilds its
        constants in every step. */
    __attribute__ ((noinline)) static void levels (const GainComputer& gainComputer, const float* detLeft,
                                                   const float* detRight, int n, Levels& out,
                                                   int offset) noexcept
    {
        levelPassNarrow (gainComputer, detLeft, detRight, n, out, offset);
    }

    /** The levels of one pipeline step of detector samples. */
    QV_STAGE static void levelsOfStep (const float* detLeft, const float* detRight, const Curve& curve,
                                       Levels& out, int offset) noexcept
    {
        levelsOf (detLeft, detRight, pipelineStep, curve, out, offset);
    }

    /** G in dB per sample from the envelopes; returns the tile's deepest. */
    QV_STAGE static float gain (TileScratch& scratch, const LaneCoefficients&, int n) noexcept
    {
        return gainPassNarrow (scratch, n);
    }

    /** The pending output of n samples: never called, nothing is left pending. */
    QV_STAGE static void settledOutput (SettledMix, const float*, float*, float*, int) noexcept {}
};

#if QV_WIDE_PATH
/** The wide path's stages: eight lanes of AVX2 with fused multiply-adds. They run only inside the kernel's
    function compiled for that instruction set. A tile's settled output is left pending and applied beside
    the next tile's envelopes. */
struct Wide
{
    static constexpr VectorPath path = VectorPath::wide;

    using HighPass = WideHighPass;

    /** The envelope step with a float maximum, and with an integer one where no value on the chain is below
        0 (see LaneCoefficients::allAtLeastZero). */
    using Step = WideStep<false>;
    using StepAtLeastZero = WideStep<true>;

    using Output = WideOutput;
    static constexpr bool defersOutput = true;

    QV_WIDE_TARGET static inline void levels (const GainComputer& gainComputer, const float* detLeft,
                                              const float* detRight, int n, Levels& out, int offset) noexcept
    {
        levelPassWide (gainComputer, detLeft, detRight, n, out, offset);
    }

    QV_WIDE_TARGET static inline void levelsOfStep (const float* detLeft, const float* detRight,
                                                    const Curve& curve, Levels& out, int offset) noexcept
    {
        levelsOfWide (detLeft, detRight, curve, out, offset);
    }

    QV_WIDE_TARGET static inline float gain (TileScratch& scratch, const LaneCoefficients& coefficients,
                                             int n) noexcept
    {
        return gainPassWide (scratch, coefficients, n);
    }

    QV_WIDE_TARGET static inline void settledOutput (SettledMix mix, const float* gain, float* left,
                                                     float* right, int n) noexcept
    {
        settledOutputWide (mix, gain, left, right, n);
    }
};
#endif

} // namespace
} // namespace qv::plugins::qvcompressor::kernel
