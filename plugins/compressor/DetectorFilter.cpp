#include "DetectorFilter.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor
{

namespace
{
template<bool stereo>
float run (const SvfFilter::Coefficients& c, SvfFilter::ChannelState& left, SvfFilter::ChannelState& right,
           float mix, float target, float step, const float* inLeft, const float* inRight, float* outLeft,
           float* outRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        mix = mix < target ? std::min (mix + step, target) : std::max (mix - step, target);

        // While faded out the input passes and the filter does not advance.
        const float l = inLeft[i];
        outLeft[i] = mix > 0.0f ? l + mix * (SvfFilter::tick (c, left, l) - l) : l;

        if constexpr (stereo)
        {
            const float s = inRight[i];
            outRight[i] = mix > 0.0f ? s + mix * (SvfFilter::tick (c, right, s) - s) : s;
        }
    }
    return mix;
}
} // namespace

void DetectorFilter::prepare (double newSampleRate, float parameterHz) noexcept
{
    sampleRate = newSampleRate;
    fadeStep = (float) (1.0 / (sampleRate * fadeSeconds));
    filter.prepare (sampleRate);
    filter.setHighPass (cutoffFor (parameterHz), quality);
    reset (parameterHz);
}

void DetectorFilter::reset (float parameterHz) noexcept
{
    filter.reset();
    wasOn = false;
    mix = parameterHz > onAboveHz ? 1.0f : 0.0f;
    target = mix;
}

double DetectorFilter::cutoffFor (float parameterHz) const noexcept
{
    const double f = parameterHz;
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
        if (fc != filter.getFrequency())
            filter.setHighPass (fc, quality);
    }
    target = on ? 1.0f : 0.0f;
    wasOn = on;
}

bool DetectorFilter::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              int n) noexcept
{
    if (mix <= 0.0f && target <= 0.0f)
        return false;

    // Work on copies so the recursion stays in registers.
    const auto c = filter.getCoefficients();
    auto left = filter.getState (0);
    auto right = filter.getState (1);

    if (inRight != nullptr)
        mix = run<true> (c, left, right, mix, target, fadeStep, inLeft, inRight, outLeft, outRight, n);
    else
        mix = run<false> (c, left, right, mix, target, fadeStep, inLeft, nullptr, outLeft, nullptr, n);

    filter.setState (0, left);
    filter.setState (1, right);
    return true;
}

bool DetectorFilter::isFinite() const noexcept
{
    return filter.isFinite() && std::isfinite (mix);
}

} // namespace qv::plugins::qvcompressor
