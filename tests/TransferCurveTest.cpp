#include "plugins/compressor/TransferCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::plugins::qvcompressor::transferCurveDb;

TEST (TransferCurve, KneeBoundariesAndSlopeAtThresholdMinus18Ratio4)
{
    struct Row
    {
        float input, expected;
    };

    // Y = 1/4 - 1 = -0.75; the knee spans -21 to -15 dB, both edges belong to the straight parts.
    const Row rows[] = {
        {-60.0f, -60.0f},
        {-30.0f, -30.0f},
        {-21.0f, -21.0f},
        {-18.0f, -18.0f - 0.5625f}, // centre of the knee: Y * 3^2 / 12
        {-16.5f, -16.5f - 0.75f * 4.5f * 4.5f / 12.0f},
        {-15.0f, -17.25f},
        {0.0f, -13.5f},
        {12.0f, -10.5f},
    };

    for (const auto& row : rows)
        EXPECT_NEAR (transferCurveDb (row.input, -18.0f, 4.0f), row.expected, 1e-5f) << "input " << row.input;
}

TEST (TransferCurve, IsContinuousAtTheKneeEdges)
{
    for (const float edge : {-21.0f, -15.0f})
        EXPECT_NEAR (transferCurveDb (edge - 1e-3f, -18.0f, 4.0f),
                     transferCurveDb (edge + 1e-3f, -18.0f, 4.0f), 2e-3f);
}

TEST (TransferCurve, RatioOneOrBelowIsTheIdentityLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const float ratio : {1.0f, 0.5f, 0.0f, -3.0f, nan})
        for (const float input : {-60.0f, -21.0f, -18.0f, -15.0f, 0.0f})
            EXPECT_FLOAT_EQ (transferCurveDb (input, -18.0f, ratio), input) << "ratio " << ratio;
}

TEST (TransferCurve, ThresholdThatIsNoNumberGivesTheIdentityLine)
{
    for (const float input : {-60.0f, -18.0f, 0.0f})
        EXPECT_FLOAT_EQ (transferCurveDb (input, std::numeric_limits<float>::quiet_NaN(), 4.0f), input);
}

TEST (TransferCurve, InfiniteRatioLimitsAtTheThreshold)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ (transferCurveDb (0.0f, -18.0f, inf), -18.0f);
    EXPECT_FLOAT_EQ (transferCurveDb (-40.0f, -18.0f, inf), -40.0f);
}
