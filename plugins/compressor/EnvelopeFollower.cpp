/*
 * Turns attack and release times into one-pole coefficients. Each setter returns early if its
 * value is unchanged, so repeating the same settings every block costs no exponentials.
 */
#include "EnvelopeFollower.h"

namespace qv::plugins::qvcompressor
{

double EnvelopeFollower::coefficientFor (double ms, double rate) noexcept
{
    // With a coefficient of 0, step lands on the input at once.
    if (ms <= 0.0 || rate <= 0.0)
        return 0.0;
    // 10 ms at 48 kHz is 480 samples, giving exp (-1/480), about 0.9979: after 480 samples 37 % of
    // the distance to a constant input is left.
    return std::exp (-1.0 / (ms * 0.001 * rate));
}

void EnvelopeFollower::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate == sampleRate)
        return;
    sampleRate = newSampleRate;
    attackCoefficient = (float) coefficientFor (attackMs, sampleRate);
    releaseCoefficient = (float) coefficientFor (releaseMs, sampleRate);
}

void EnvelopeFollower::setAttackMs (double ms) noexcept
{
    if (ms == attackMs)
        return;
    attackMs = ms;
    attackCoefficient = (float) coefficientFor (attackMs, sampleRate);
}

void EnvelopeFollower::setReleaseMs (double ms) noexcept
{
    if (ms == releaseMs)
        return;
    releaseMs = ms;
    releaseCoefficient = (float) coefficientFor (releaseMs, sampleRate);
}

void EnvelopeFollower::setTimes (double newAttackMs, double newReleaseMs) noexcept
{
    setAttackMs (newAttackMs);
    setReleaseMs (newReleaseMs);
}

} // namespace qv::plugins::qvcompressor
