/*
 * Works out the high-pass coefficients in two equivalent forms, one for each version of tick, and
 * manages the integrator state they share. Call prepare before setHighPass, because the
 * coefficients depend on the sample rate and prepare does not recompute them.
 */
#include "SvfFilter.h"

#include <cmath>

namespace qv::plugins::qvcompressor
{

void SvfFilter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

// The frequency must stay below half the sample rate, where the tangent blows up, and q must not
// be 0.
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

    // Folded form, from t1 = a1 ic1 − a2 ic2 + a2 x and t2 = a2 ic1 + (1 − a3) ic2 + a3 x
    // (computed in double, then rounded once).
    const double a1 = 1.0 / (1.0 + (double) g * ((double) g + (double) k));
    const double a2 = (double) g * a1, a3 = (double) g * a2, kd = k;
    stateSpace.a11 = (float) (2.0 * a1 - 1.0);
    stateSpace.a12 = (float) (-2.0 * a2);
    stateSpace.b1 = (float) (2.0 * a2);
    stateSpace.a21 = (float) (2.0 * a2);
    stateSpace.a22 = (float) (1.0 - 2.0 * a3);
    stateSpace.b2 = (float) (2.0 * a3);
    stateSpace.c1 = (float) (-(kd * a1 + a2));
    stateSpace.c2 = (float) (kd * a2 - 1.0 + a3);
    // Equals a1 algebraically: with g = k = 1, a1, a2 and a3 are each 1/3, and so is d.
    stateSpace.d = (float) (1.0 - kd * a2 - a3);
}

void SvfFilter::reset() noexcept
{
    state.fill ({});
}

// A NaN in an integrator feeds back into every later step, so only a reset or setState removes it.
bool SvfFilter::isFinite() const noexcept
{
    for (const auto& s : state)
        if (!std::isfinite (s.ic1) || !std::isfinite (s.ic2))
            return false;
    return true;
}

} // namespace qv::plugins::qvcompressor
