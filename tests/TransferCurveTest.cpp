#include "plugins/compressor/TransferCurve.h"

#include "plugins/compressor/CompressorKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using qv::plugins::qvcompressor::CompressorKernel;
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

namespace
{
/** Thresholds, ratios and levels to compare the drawn curve with the signal path on: the knob's ends and
    odd values between, ratios from the identity line to beyond the knob's end, and levels from silence
    to above full scale, with the knee's edges and centre of every threshold added. */
struct CurveTable
{
    std::vector<float> thresholds{-60.0f, -41.3f, -18.0f, -7.25f, 0.0f};
    std::vector<float> ratios{1.0f, 1.5f, 2.5f, 4.0f, 7.3f, 20.0f};

    std::vector<float> levelsFor (float threshold) const
    {
        std::vector<float> levels{-120.0f, -72.0f, -45.5f, -30.0f, -12.0f, -3.1f, 0.0f, 6.0f};
        for (const float offset : {-3.0f, -2.999f, -1.7f, 0.0f, 0.5f, 2.999f, 3.0f, 9.0f})
            levels.push_back (threshold + offset);
        return levels;
    }
};

/** The signal path set up for a threshold and a ratio, as the processor sets it up for each block. */
CompressorKernel::Settings pathSettings (float threshold, float ratio)
{
    CompressorKernel::Settings s;
    s.thresholdDb = threshold;
    s.ratio = ratio;
    s.attackMs = 0.1f;
    s.releaseMs = 10.0f;
    s.makeupGain = 1.0f;
    s.mix = 1.0f;
    s.detectorHighPassHz = 20.0f; // detector filter off
    return s;
}
} // namespace

// The drawn curve is the signal path's static curve itself, not a second formula for it.
TEST (TransferCurve, EqualsTheSignalPathsGainComputerExactly)
{
    const CurveTable table;
    auto ratios = table.ratios;
    ratios.insert (ratios.end(), {0.0f, 0.5f, -3.0f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()});

    CompressorKernel kernel;
    for (const float threshold : table.thresholds)
        for (const float ratio : ratios)
        {
            kernel.prepare (48000.0, pathSettings (threshold, ratio));
            const auto& path = kernel.getGainComputer();

            for (const float level : table.levelsFor (threshold))
                EXPECT_EQ (transferCurveDb (level, threshold, ratio), level + path.computeGainDb (level))
                    << "threshold " << threshold << ", ratio " << ratio << ", level " << level;
        }
}

// A steady level through the running signal path settles at the level the editor draws.
TEST (TransferCurve, IsWhereASteadyLevelSettlesInTheSignalPath)
{
    constexpr double rate = 48000.0;
    constexpr int length = 4800; // 100 ms: a thousand attack times
    std::vector<float> left ((size_t) length), right ((size_t) length);

    const CurveTable table;
    CompressorKernel kernel;
    for (const float threshold : table.thresholds)
        for (const float ratio : table.ratios)
            for (const float level : table.levelsFor (threshold))
            {
                kernel.prepare (rate, pathSettings (threshold, ratio));

                // A constant on both channels, one of them negative: its peak level is the level.
                const auto amplitude = (float) std::pow (10.0, level / 20.0);
                std::fill (left.begin(), left.end(), amplitude);
                std::fill (right.begin(), right.end(), -amplitude);
                kernel.process (left.data(), right.data(), length);

                const double settledDb = level + 20.0 * std::log10 ((double) left.back() / amplitude);
                EXPECT_NEAR (settledDb, transferCurveDb (level, threshold, ratio), 1.0e-3)
                    << "threshold " << threshold << ", ratio " << ratio << ", level " << level;
                EXPECT_EQ (right.back(), -left.back());
            }
}
