#pragma once

#include <algorithm>

namespace qv::plugins::qvcompressor
{

/** The static characteristic the editor draws: output level in dB for an input level in dB, with the
    signal path's 6 dB quadratic knee centred on the threshold. Ratios below 1 (or not a number) count
    as 1, which gives the identity line; so does a threshold that is not a number. */
inline float transferCurveDb (float inputDb, float thresholdDb, float ratio) noexcept
{
    constexpr float kneeDb = 6.0f;

    const float over = inputDb - thresholdDb;
    const float slope = 1.0f / (ratio >= 1.0f ? ratio : 1.0f) - 1.0f;

    if (!(2.0f * over > -kneeDb)) // also a threshold that is not a number: no compression
        return inputDb;

    if (2.0f * over >= kneeDb)
        return inputDb + over * slope;

    const float inKnee = over + kneeDb * 0.5f;
    return inputDb + slope * inKnee * inKnee / (2.0f * kneeDb);
}

} // namespace qv::plugins::qvcompressor
