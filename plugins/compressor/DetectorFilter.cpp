/*
 * Runs the detector's high-pass and crossfades between the plain and the filtered signal. prepare
 * comes first, since the fade step and the cut-off limit depend on the sample rate. After that
 * setParameter picks the frequency and the fade's target for a block, and process moves mix
 * towards that target sample by sample, carrying mix and the filter state into the next block.
 */
#include "DetectorFilter.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor
{

namespace
{
/** The filtered detector signal, blended in by the fade; with `fading` false the fade rests at 1. */
template<bool stereo, bool fading>
float run (const SvfFilter::StateSpace& m, SvfFilter::ChannelState left, SvfFilter::ChannelState right,
           SvfFilter::ChannelState& leftOut, SvfFilter::ChannelState& rightOut, float mix, float target,
           float step, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
           int n) noexcept
{
    SvfFilter::StereoKernel kernel (m, left, right);

    for (int i = 0; i < n; ++i)
    {
        // min and max make mix land exactly on the target and stay there. process compares the two
        // for equality, so an overshoot or a rounding remainder would keep the fade running.
        if constexpr (fading)
            mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

        // While faded out the input passes and the filter does not advance.
        const bool filtering = !fading || mix > 0.0f;
        if constexpr (stereo)
        {
            if (filtering)
            {
                kernel.tick (inLeft[i], inRight[i], mix, outLeft[i], outRight[i]);
            }
            else
            {
                // Reached when a fade-out ends inside the block. A fade-in has already taken its
                // first step by now, so its mix is above 0.
                outLeft[i] = inLeft[i];
                outRight[i] = inRight[i];
            }
        }
        else
        {
            const float l = inLeft[i];
            outLeft[i] = filtering ? DetectorFilter::blend (l, SvfFilter::tick (m, left, l), mix) : l;
        }
    }

    // The stereo kernel holds its own copy of the states. In mono the right state goes back as it
    // came.
    if constexpr (stereo)
    {
        left = kernel.getState (0);
        right = kernel.getState (1);
    }
    leftOut = left;
    rightOut = right;
    return mix;
}
} // namespace

void DetectorFilter::prepare (double newSampleRate, float parameterHz) noexcept
{
    // Set first, because the fade step and cutoffFor's upper limit both read it.
    sampleRate = newSampleRate;
    // At 48 kHz this is 1/480 per sample, so a full fade takes 480 samples or 10 ms.
    fadeStep = (float) (1.0 / (sampleRate * fadeSeconds));
    filter.prepare (sampleRate);
    filter.setHighPass (cutoffFor (parameterHz), quality);
    reset (parameterHz);
}

void DetectorFilter::reset (float parameterHz) noexcept
{
    filter.reset();
    // Cleared even if the parameter is on, so the next setParameter counts as switching on and
    // zeroes the filter again.
    wasOn = false;
    // mix starts at its target, so no fade runs after a reset.
    mix = parameterHz > onAboveHz ? 1.0f : 0.0f;
    target = mix;
}

double DetectorFilter::cutoffFor (float parameterHz) const noexcept
{
    const double f = parameterHz;
    // At 48 kHz the upper limit is 23520 Hz, just under half the sample rate.
    return f < 5.0 ? 5.0 : std::min (f, 0.49 * sampleRate);
}

void DetectorFilter::setParameter (float parameterHz) noexcept
{
    const bool on = parameterHz > onAboveHz;
    if (on)
    {
        if (!wasOn)
            filter.reset();
        const double fc = cutoffFor (parameterHz);
        // A steady parameter costs no new coefficients. While switched off the frequency is left
        // alone, so the fade-out runs with the last cut-off.
        if (fc != filter.getFrequency())
            filter.setHighPass (fc, quality);
    }
    target = on ? 1.0f : 0.0f;
    wasOn = on;
}

bool DetectorFilter::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              int n) noexcept
{
    // Both have to be 0: mix alone is also 0 at the start of a fade-in, and target alone is 0
    // during a fade-out.
    if (mix <= 0.0f && target <= 0.0f)
        return false;

    // Work on copies so the recursion stays in registers.
    const auto m = filter.getStateSpace();
    const auto left = filter.getState (0);
    const auto right = filter.getState (1);
    SvfFilter::ChannelState newLeft, newRight;
    // Decided once per block. Without a fade, mix and target are both 1 here, since the case of
    // both at 0 has already returned.
    const bool fading = mix != target;

    if (inRight != nullptr)
        mix = fading ? run<true, true> (m, left, right, newLeft, newRight, mix, target, fadeStep, inLeft,
                                        inRight, outLeft, outRight, n)
                     : run<true, false> (m, left, right, newLeft, newRight, mix, target, fadeStep, inLeft,
                                         inRight, outLeft, outRight, n);
    else
        mix = fading ? run<false, true> (m, left, right, newLeft, newRight, mix, target, fadeStep, inLeft,
                                         nullptr, outLeft, nullptr, n)
                     : run<false, false> (m, left, right, newLeft, newRight, mix, target, fadeStep, inLeft,
                                          nullptr, outLeft, nullptr, n);

    filter.setState (0, newLeft);
    filter.setState (1, newRight);
    return true;
}

bool DetectorFilter::isFinite() const noexcept
{
    return filter.isFinite() && std::isfinite (mix);
}

} // namespace qv::plugins::qvcompressor
