#pragma once

#include "GainComputer.h"

namespace qv::plugins::qvcompressor
{

/** The static characteristic the editor draws: output level in dB for an input level in dB. It is the
    signal path's own gain computer with its fixed 6 dB knee, set up from the threshold and ratio the
    way the signal path sets it up, so the drawing and the sound cannot drift apart. Ratios below 1 (or
    not a number) count as 1, which gives the identity line; so does a threshold that is not a number. */
inline float transferCurveDb (float inputDb, float thresholdDb, float ratio) noexcept
{
    constexpr float kneeDb = GainComputer::defaultKneeDb;

    // Below the knee, and for a level or threshold that is not a number: no compression.
    if (!(2.0f * (inputDb - thresholdDb) > -kneeDb))
        return inputDb;

    GainComputer curve;
    curve.setKneeWidth (kneeDb);
    curve.setThreshold (thresholdDb);
    curve.setRatio (ratio);
    return inputDb + curve.computeGainDb (inputDb);
}

} // namespace qv::plugins::qvcompressor
