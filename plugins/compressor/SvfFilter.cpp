#include "SvfFilter.h"

#include <cmath>

namespace qv::plugins::qvcompressor
{

void SvfFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void SvfFilter::setHighPass (double newFrequency, double q) noexcept
{
    frequency = newFrequency;
    quality = q;

    constexpr double pi = 3.14159265358979323846;
    const auto g = (float) std::tan (pi * frequency / sampleRate);
    const auto k = (float) (1.0 / quality);

    coefficients.k = k;
    coefficients.a1 = 1.0f / (1.0f + g * (g + k));
    coefficients.a2 = g * coefficients.a1;
    coefficients.a3 = g * coefficients.a2;
    coefficients.m0 = 1.0f;
    coefficients.m1 = -k;
    coefficients.m2 = -1.0f;
}

void SvfFilter::reset() noexcept
{
    state.fill ({});
}

bool SvfFilter::isFinite() const noexcept
{
    for (const auto& s : state)
        if (!std::isfinite (s.ic1) || !std::isfinite (s.ic2))
            return false;
    return true;
}

} // namespace qv::plugins::qvcompressor
