/*
 * Tests the compressor's signal blocks one at a time, without the processor around them: gain
 * curve, decibel maths, envelope and crest detectors, filters, level measurement and bypass fade.
 * Expected values come from closed formulas, the standard library or a plain loop, and the vector
 * code has to agree with them within a tolerance. Many tests carry state from one call to the
 * next, so the order of calls inside a test is part of what it checks.
 */
#include "plugins/compressor/BlockLevels.h"
#include "plugins/compressor/BypassCrossfader.h"
#include "plugins/compressor/CrestFactor.h"
#include "plugins/compressor/DetectorFilter.h"
#include "plugins/compressor/EnvelopeFollower.h"
#include "plugins/compressor/GainComputer.h"
#include "plugins/compressor/SvfFilter.h"
#include "plugins/compressor/kernel/Math.h"

#include "VectorPathTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace qv::plugins::qvcompressor;

namespace
{
constexpr double twoPi = 6.283185307179586;
}

//==============================================================================
TEST (GainComputer, softKneeTable)
{
    // The level is given as its distance from the threshold in dB, so one table serves each
    // threshold. In the row notes W is the knee width of 6 dB and Y is 1 / ratio − 1, for example
    // −0.75 at 4:1. Twelve dB over then gives −0.75 · 12 = −9 dB.
    struct Row
    {
        float ratio, over, expectedDb;
    };
    const Row rows[] = {
        {4.0f, -40.0f, 0.0f},                  // far below the knee
        {4.0f, -3.0f, 0.0f},                   // knee starts at over = −W/2
        {4.0f, -1.5f, -0.75f * 2.25f / 12.0f}, // quadratic: Y (over + 3)² / 12
        {4.0f, 0.0f, -9.0f / 16.0f},           // at the threshold: 0.75 · Y
        {20.0f, 0.0f, -57.0f / 80.0f},
        {4.0f, 1.5f, -0.75f * 20.25f / 12.0f},
        {4.0f, 3.0f, -0.75f * 3.0f}, // knee ends: straight line Y · over
        {4.0f, 12.0f, -9.0f},
        {2.0f, 20.0f, -10.0f},
        {20.0f, 40.0f, -38.0f},
    };

    // These thresholds and the distances in the table are exact in binary, so their sum adds no
    // rounding error to the tight tolerance.
    for (const float threshold : {-18.0f, -60.0f, 0.0f})
    {
        GainComputer gc;
        gc.setThreshold (threshold);
        for (const auto& row : rows)
        {
            gc.setRatio (row.ratio);
            EXPECT_NEAR (gc.computeGainDb (threshold + row.over), row.expectedDb, 2.0e-6f)
                << "ratio " << row.ratio << ", over " << row.over << ", threshold " << threshold;
        }
    }
}

TEST (GainComputer, ratioOneAndBelowNeverChangeTheGain)
{
    // Ratios below one have to be raised to one. Unlimited, 0.5 would make the slope 1 / 0.5 − 1 =
    // +1 and turn the compressor into an expander.
    for (const float ratio : {1.0f, 0.5f, -3.0f})
    {
        GainComputer gc;
        gc.setThreshold (-40.0f);
        gc.setRatio (ratio);
        EXPECT_EQ (gc.getRatio(), 1.0f);
        // The sweep passes below, through and above the knee around −40 dB, and the step of 0.25
        // adds up without rounding.
        for (float level = -120.0f; level <= 20.0f; level += 0.25f)
            ASSERT_EQ (gc.computeGainDb (level), 0.0f) << level;
    }
}

TEST (GainComputer, hardKneeWhenTheWidthIsZero)
{
    GainComputer gc;
    gc.setThreshold (-20.0f);
    gc.setRatio (4.0f);
    // The knee formula divides by twice the width, so zero needs a path of its own. At −8 dB the
    // level is 12 dB over, which gives −0.75 · 12 = −9 dB.
    gc.setKneeWidth (0.0f);
    EXPECT_EQ (gc.computeGainDb (-20.0f), 0.0f);
    EXPECT_FLOAT_EQ (gc.computeGainDb (-8.0f), -9.0f);
    EXPECT_EQ (gc.computeGainDb (-21.0f), 0.0f);
}

TEST (GainComputer, silenceIsAtTheLevelFloorAndGetsNoReduction)
{
    // The detector maps a zero peak to −120 dB; even the lowest threshold leaves that alone.
    EXPECT_LE (FastMath::decibels (0.0f), -120.0f);
    GainComputer gc;
    gc.setThreshold (-60.0f);
    gc.setRatio (20.0f);
    EXPECT_EQ (gc.computeGainDb (-120.0f), 0.0f);
}

//==============================================================================
TEST (FastMath, decibelsAndGainsMatchTheLibrary)
{
    // Multiplying instead of adding spreads the points evenly in decibels, about 0.12 dB apart,
    // from −140 dB up to +26 dB.
    for (float x = 1.0e-7f; x < 20.0f; x *= 1.0137f)
        ASSERT_NEAR (FastMath::decibels (x), 20.0 * std::log10 ((double) x), 2.0e-5) << x;

    for (float db = -100.0f; db <= 30.0f; db += 0.0173f)
    {
        const double exact = std::pow (10.0, db / 20.0);
        ASSERT_NEAR (FastMath::gainFromDecibels (db) / exact, 1.0, 1.0e-6) << db; // about 1e-5 dB
    }
    EXPECT_EQ (FastMath::gainFromDecibels (0.0f), 1.0f) << "no reduction means a gain of exactly 1";
}

#if QV_WIDE_PATH
/** One value through an eight-lane function, in every lane. */
template<typename Function>
QV_WIDE_TARGET static std::array<float, 8> inEveryLane (Function function, float x)
{
    // The array is only guaranteed the alignment of a float, hence the unaligned store below.
    std::array<float, 8> out;
    _mm256_storeu_ps (out.data(), function (_mm256_set1_ps (x)));
    return out;
}

// Plain function around the library call, so that it can be handed to inEveryLane by name.
QV_WIDE_TARGET static __m256 wideDecibels (__m256 x)
{
    return WideMath::decibels (x);
}

QV_WIDE_TARGET static __m256 wideGain (__m256 db)
{
    return WideMath::gainFromDecibels (db);
}

TEST (FastMath, wideFormsMatchTheLibraryAndTheEdgesOfTheNarrowOnes)
{
    // Has to come before the first wide call, because a processor without these instructions would
    // abort the whole test run.
    if (!processorHasWidePath)
        GTEST_SKIP() << "this processor has no AVX2 with fused multiply-add";

    for (float x = 1.0e-7f; x < 20.0f; x *= 1.0137f)
        for (const float y : inEveryLane (wideDecibels, x))
            ASSERT_NEAR (y, 20.0 * std::log10 ((double) x), 2.0e-5) << x;

    for (float db = -100.0f; db <= 30.0f; db += 0.0173f)
        for (const float y : inEveryLane (wideGain, db))
            ASSERT_NEAR (y / std::pow (10.0, db / 20.0), 1.0, 1.0e-6) << db;

    EXPECT_EQ (inEveryLane (wideGain, 0.0f)[0], 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A NaN never equals itself, so this comparison also proves that neither form lets the NaN
    // through.
    EXPECT_EQ (inEveryLane (wideGain, nan)[0], FastMath::gainFromDecibels (nan))
        << "a NaN takes the lower end";
    EXPECT_EQ (inEveryLane (wideGain, inf)[0], FastMath::gainFromDecibels (inf));
    EXPECT_EQ (inEveryLane (wideGain, -inf)[0], FastMath::gainFromDecibels (-inf));
    EXPECT_LE (inEveryLane (wideDecibels, 0.0f)[0], -120.0f) << "silence stays far below the level floor";
}
#endif

//==============================================================================
TEST (EnvelopeFollower, coefficientsFollowTimeAndRate)
{
    // 10 ms at 48 kHz are 480 samples, which gives exp (−1 / 480), about 0.9979. A time or rate of
    // zero or less gives a coefficient of 0, and the follower then jumps straight to its input.
    EXPECT_DOUBLE_EQ (EnvelopeFollower::coefficientFor (10.0, 48000.0), std::exp (-1.0 / 480.0));
    EXPECT_EQ (EnvelopeFollower::coefficientFor (0.0, 48000.0), 0.0);
    EXPECT_EQ (EnvelopeFollower::coefficientFor (-1.0, 48000.0), 0.0);
    EXPECT_EQ (EnvelopeFollower::coefficientFor (10.0, 0.0), 0.0);

    EnvelopeFollower f;
    // Times set before the rate have to be remembered, and the coefficients worked out again once
    // the rate arrives: 1 ms becomes 44.1 samples and 100 ms becomes 4410.
    f.setTimes (1.0, 100.0);
    EXPECT_EQ (f.getAttackCoefficient(), 0.0f) << "no sample rate yet";
    f.setSampleRate (44100.0);
    EXPECT_FLOAT_EQ (f.getAttackCoefficient(), (float) std::exp (-1.0 / 44.1));
    EXPECT_FLOAT_EQ (f.getReleaseCoefficient(), (float) std::exp (-1.0 / 4410.0));
    f.setReleaseMs (200.0);
    EXPECT_FLOAT_EQ (f.getReleaseCoefficient(), (float) std::exp (-1.0 / 8820.0));
}

TEST (EnvelopeFollower, attackSideDependsOnDirectionFlag)
{
    // With the flag off a rising input uses the attack time, as a level detector needs. With it on
    // a falling input does, which suits a gain in dB that drops as compression sets in.
    struct Row
    {
        bool attackWhenFalling;
        float from, to;
        bool expectAttack;
    };
    const Row rows[] = {
        {false, 0.0f, 1.0f, true},
        {false, 1.0f, 0.0f, false},
        {true, 0.0f, -10.0f, true},
        {true, -10.0f, 0.0f, false},
    };

    for (const auto& row : rows)
    {
        EnvelopeFollower f;
        // At 1 kHz one sample lasts 1 ms, so the times below are also sample counts.
        f.setSampleRate (1000.0);
        f.setTimes (1.0, 10.0); // coefficients e^-1 and e^-0.1
        f.setAttackWhenFalling (row.attackWhenFalling);
        f.reset (row.from);
        const float c = row.expectAttack ? f.getAttackCoefficient() : f.getReleaseCoefficient();
        // What remains of the distance after one sample is c. In the first row, 0 to 1 with c =
        // e^-1, the result is 1 − 0.368 = 0.632.
        EXPECT_FLOAT_EQ (f.processSample (row.to), row.to + c * (row.from - row.to));
    }
}

TEST (EnvelopeFollower, rmsModeReturnsTheRootOfThePowerState)
{
    EnvelopeFollower f;
    f.setSampleRate (48000.0);
    f.setTimes (5.0, 200.0);
    // In this mode the input is already a power, so the caller squares the signal. A constant 0.25
    // settles at a state of 0.25 and an output of 0.5.
    f.setRmsMode (true);
    float out = 0.0f;
    for (int i = 0; i < 48000; ++i)
        out = f.processSample (0.25f);
    // Single precision: the step x + c (s − x) stops moving once (1 − c) |s − x| is below half a unit in
    // the last place, here about 2e-6 short of the target.
    EXPECT_NEAR (f.getState(), 0.25f, 5.0e-6f);
    EXPECT_NEAR (out, 0.5f, 5.0e-6f);

    // A negative power has no real root, so the output has to be limited to zero instead of
    // becoming NaN.
    f.setState (-1.0f);
    EXPECT_EQ (EnvelopeFollower::rmsOutput (f.getState()), 0.0f);
}

//==============================================================================
TEST (CrestFactor, weightTable)
{
    // The finite rows fit (peak / rms − 1.5) / 3, limited to 0 to 1: a ratio of 3 gives 0.5 and
    // 4.5 gives 1. The rows with an rms of zero cover the case where that quotient cannot be
    // formed.
    struct Row
    {
        float peak, rms, weight;
    };
    const Row rows[] = {
        {1.0f, 1.0f, 0.0f},
        {1.41421f, 1.0f, 0.0f},
        {1.5f, 1.0f, 0.0f},
        {3.0f, 1.0f, 0.5f},
        {4.5f, 1.0f, 1.0f},
        {10.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.0f},
        {1.0e-5f, 0.0f, 1.0f},
        // An overflowed detector: the weight stays a number.
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f},
        {1.0f, std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR (CrestFactor::fastReleaseWeight (row.peak, row.rms), row.weight, 1.0e-6f)
            << row.peak << " / " << row.rms;
}

TEST (CrestFactor, sineLeansOnTheSlowRelease)
{
    // The detectors as the compressor sets them up, fed a steady sine on both channels.
    EnvelopeFollower peak, rms;
    for (auto* f : {&peak, &rms})
        f->setSampleRate (48000.0);
    peak.setTimes (0.5, 50.0);
    rms.setTimes (5.0, 200.0);
    rms.setRmsMode (true);

    float maxWeight = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // A sine's peak is √2, about 1.414, times its rms, which is just under the 1.5 where the
        // weight begins to rise.
        const float x = 0.5f * (float) std::sin (twoPi * 1000.0 * i / 48000.0);
        // The peak detector takes the magnitude, while the rms detector takes the square because
        // it works on power.
        const float p = peak.processSample (std::abs (x));
        const float r = rms.processSample (x * x);
        // The first 100 ms are left out while both detectors settle. Keeping the maximum makes a
        // single later sample above zero fail the test.
        if (i > 4800)
            maxWeight = std::max (maxWeight, CrestFactor::fastReleaseWeight (p, r));
    }
    EXPECT_EQ (maxWeight, 0.0f);
}

//==============================================================================
TEST (SvfFilter, highPassBlocksDcAndPassesHighFrequencies)
{
    SvfFilter filter;
    filter.prepare (48000.0);
    filter.setHighPass (100.0, 0.707);

    float dcOut = 1.0f;
    for (int i = 0; i < 48000; ++i)
        dcOut = filter.processSample (0, 1.0f);
    EXPECT_NEAR (dcOut, 0.0f, 1.0e-5f);

    // Clears the state but keeps the cut-off, which both runs below rely on.
    filter.reset();
    double peakHigh = 0.0, peakCut = 0.0;
    // Copied after the reset, so both filters start from the same coefficients and zero state, and
    // each follows one frequency on its own.
    SvfFilter other = filter;
    for (int i = 0; i < 48000; ++i)
    {
        const float t = (float) i / 48000.0f;
        const float high = filter.processSample (1, (float) std::sin (twoPi * 5000.0 * t));
        const float cut = other.processSample (1, (float) std::sin (twoPi * 100.0 * t));
        // Only the second half second is measured, once the start-up transient has died away.
        if (i > 24000)
        {
            peakHigh = std::max (peakHigh, (double) std::abs (high));
            peakCut = std::max (peakCut, (double) std::abs (cut));
        }
    }
    EXPECT_NEAR (peakHigh, 1.0, 1.0e-3);
    EXPECT_NEAR (peakCut, std::sqrt (0.5), 5.0e-3) << "−3 dB at the cut-off for Q 0.707";
    EXPECT_TRUE (filter.isFinite());
}

TEST (SvfFilter, coefficientsAndFirstSampleFromZeroState)
{
    SvfFilter filter;
    filter.prepare (44100.0);
    filter.setHighPass (250.0, 0.707);
    const auto& c = filter.getCoefficients();
    // The tangent corrects for the frequency warping of the bilinear transform, so the cut-off
    // lands on 250 Hz. Here g is about 0.0178 and k, the inverse of Q, about 1.414, which makes a1
    // about 0.975.
    const auto g = (float) std::tan (3.141592653589793 * 250.0 / 44100.0);
    const auto k = (float) (1.0 / 0.707);
    EXPECT_FLOAT_EQ (c.a1, 1.0f / (1.0f + g * (g + k)));
    EXPECT_FLOAT_EQ (c.a2, g * c.a1);
    EXPECT_FLOAT_EQ (c.a3, g * c.a2);
    // The three weights mix input, band-pass and low-pass: the high-pass is the input minus k
    // times the band-pass minus the low-pass.
    EXPECT_EQ (c.m0, 1.0f);
    EXPECT_EQ (c.m1, -k);
    EXPECT_EQ (c.m2, -1.0f);

    // From zero state: t1 = a2 x, t2 = a3 x.
    EXPECT_FLOAT_EQ (filter.processSample (0, 0.5f), 0.5f - k * c.a2 * 0.5f - c.a3 * 0.5f);
    EXPECT_EQ (filter.getState (1).ic1, 0.0f) << "channels are independent";
}

//==============================================================================
TEST (DetectorFilter, fadesInFromZeroedStateAndOutOverTenMilliseconds)
{
    constexpr double rate = 48000.0;
    // 10 ms at 48 kHz: 48000 · 0.01 = 480 samples.
    constexpr int fadeSamples = 480;
    DetectorFilter det;
    // A parameter of 20 means the filter is off, so prepare leaves the mix at 0.
    det.prepare (rate, 20.0f);
    EXPECT_EQ (det.getMix(), 0.0f);

    std::vector<float> in (2000, 0.3f), out (2000), outRight (2000);
    EXPECT_FALSE (det.process (in.data(), in.data(), out.data(), outRight.data(), 64))
        << "off: nothing to do";

    det.setParameter (100.0f);
    EXPECT_TRUE (det.process (in.data(), in.data(), out.data(), outRight.data(), fadeSamples + 100));

    // First sample: one fade step of the filtered signal, the filter starting from zero.
    SvfFilter fresh;
    // This reference filter gets the same input as the detector and has to stay in step with it.
    // It takes sample 0 here, which is why the loop further down starts at 1.
    fresh.prepare (rate);
    fresh.setHighPass (100.0, 0.707);
    // The mix moves by 1 / 480 per sample, so the first output is still almost entirely the input.
    const float u = (float) (1.0 / (rate * 0.01));
    const float hp = fresh.processSample (0, 0.3f);
    EXPECT_FLOAT_EQ (out[0], 0.3f + u * (hp - 0.3f));
    EXPECT_EQ (out[0], outRight[0]);

    // Fully filtered after 10 ms: from then on the output is the plain high-pass.
    for (int i = 1; i < fadeSamples + 100; ++i)
    {
        // Has to run during the fade too, or the reference state would lag behind by the time it
        // is compared.
        const float h = fresh.processSample (0, 0.3f);
        // Two samples of slack, since adding up 480 rounded steps need not reach the end on
        // exactly the expected sample.
        if (i >= fadeSamples + 2)
        {
            ASSERT_NEAR (out[(size_t) i], h, 1.0e-6f) << i;
        }
    }
    EXPECT_EQ (det.getMix(), 1.0f);

    // Off again: faded out after 10 ms, after which the filter stops and the input passes.
    det.setParameter (20.0f);
    // A null right channel selects mono. This block covers half the fade, hence a mix near 0.5
    // within two steps.
    det.process (in.data(), nullptr, out.data(), nullptr, fadeSamples / 2);
    EXPECT_NEAR (det.getMix(), 0.5f, 2.0f * u);
    det.process (in.data(), nullptr, out.data(), nullptr, fadeSamples / 2 + 5);
    EXPECT_EQ (det.getMix(), 0.0f);
    // Last sample of the 245 just processed. The fade has ended by then, so the input has to come
    // through unchanged to the bit.
    EXPECT_EQ (out[(size_t) fadeSamples / 2 + 4], 0.3f);
    // A copy rather than a reference, so it still holds the old state after the next call.
    const auto frozen = det.getFilter().getState (0);
    EXPECT_FALSE (det.process (in.data(), nullptr, out.data(), nullptr, 64));
    EXPECT_EQ (det.getFilter().getState (0).ic1, frozen.ic1);
}

TEST (DetectorFilter, switchingOnAgainStartsFromZeroState)
{
    DetectorFilter det;
    det.prepare (44100.0, 200.0f);
    EXPECT_EQ (det.getMix(), 1.0f) << "prepare settles the fade";
    std::vector<float> in (256, 0.8f), out (256);
    det.setParameter (200.0f);
    det.process (in.data(), nullptr, out.data(), nullptr, 256);
    EXPECT_NE (det.getFilter().getState (0).ic1, 0.0f);

    // No block runs between these two calls, so it is setParameter itself that has to clear both
    // integrators. Old state would otherwise ring into the newly started filter.
    det.setParameter (20.0f);
    det.setParameter (300.0f);
    EXPECT_EQ (det.getFilter().getState (0).ic1, 0.0f);
    EXPECT_EQ (det.getFilter().getState (0).ic2, 0.0f);
    EXPECT_DOUBLE_EQ (det.getFilter().getFrequency(), 300.0);
}

TEST (DetectorFilter, cutoffIsLimitedToTheUsableRange)
{
    DetectorFilter det;
    det.prepare (44100.0, 20.0f);
    // The lower limit is 5 Hz. The upper one is 0.49 of the rate, here 21609 Hz, because the
    // tangent in the coefficients grows without bound towards half the rate.
    EXPECT_EQ (det.cutoffFor (1.0f), 5.0);
    EXPECT_EQ (det.cutoffFor (100.0f), 100.0);
    EXPECT_DOUBLE_EQ (det.cutoffFor (30000.0f), 0.49 * 44100.0);
}

//==============================================================================
namespace
{
// Runs each test once per vector path; the base class supplies the current one through path().
class BlockLevelsPaths : public qv::test::OnEachVectorPath
{
};
} // namespace

TEST_P (BlockLevelsPaths, peakAndRmsOfEveryLengthAndNonFiniteSamplesAnywhere)
{
    std::vector<float> samples (1000);
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    juce::Random random (7);
    for (auto& x : samples)
        x = (random.nextFloat() * 2.0f - 1.0f) * 0.8f;

    // Lengths around the wide loops' steps, so every remainder path runs.
    for (const int n : {1, 3, 7, 8, 15, 16, 17, 31, 33, 100, 256, 1000})
    {
        // The reference sums in double precision, so its own rounding stays far below the
        // tolerance.
        double sum = 0.0;
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            sum += (double) samples[(size_t) i] * samples[(size_t) i];
            peak = std::max (peak, std::abs (samples[(size_t) i]));
        }
        const auto levels = BlockLevels::measure (samples.data(), n, path());
        EXPECT_TRUE (levels.finite) << n;
        // The peak is one of the samples and involves no rounding, so it has to match exactly. The
        // rms gets a relative tolerance because the paths may add in a different order.
        EXPECT_EQ (levels.peak, peak) << n;
        EXPECT_NEAR (levels.rms, std::sqrt (sum / n), 1.0e-6 * std::sqrt (sum / n)) << n;
    }

    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    for (const float bad : nonFinite)
        for (const int position : {0, 5, 15, 16, 99})
        {
            // A new copy for each case, so exactly one sample is not finite.
            auto broken = samples;
            broken[(size_t) position] = bad;
            EXPECT_FALSE (BlockLevels::measure (broken.data(), 100, path()).finite)
                << bad << " at " << position;
        }
}

QV_ON_EACH_VECTOR_PATH (BlockLevelsPaths);

TEST (BypassCrossfader, restingOnProcessedTouchesNothing)
{
    BypassCrossfader fader;
    fader.prepare (48000.0, 64);
    juce::AudioBuffer<float> input (2, 64), output (2, 64);
    input.clear();
    for (int i = 0; i < 64; ++i)
        output.setSample (0, i, 0.25f), output.setSample (1, i, -0.25f);

    // Not bypassed and no fade under way: the pair of calls has to leave the output exactly as it
    // was, even though the input is silent.
    fader.beginBlock (input, 2, false);
    EXPECT_FALSE (fader.isActive());
    fader.endBlock (output, 2);
    EXPECT_EQ (output.getSample (0, 10), 0.25f);
    EXPECT_EQ (output.getSample (1, 63), -0.25f);
}

TEST (BypassCrossfader, fadesLinearlyOverThirtyMillisecondsBothWays)
{
    constexpr int ramp = 1440; // 30 ms at 48 kHz
    BypassCrossfader fader;
    // The largest block to come has to be announced here; this one holds the whole fade plus ten
    // settled samples.
    fader.prepare (48000.0, ramp + 10);
    juce::AudioBuffer<float> dry (1, ramp + 10), wet (1, ramp + 10);

    // The order matters: the second pass starts from the full bypass the first one ends in.
    // Beginning with false would find the fader at rest and nothing to fade.
    for (const bool bypass : {true, false})
    {
        for (int i = 0; i < ramp + 10; ++i)
            dry.setSample (0, i, 1.0f), wet.setSample (0, i, 0.0f);

        // Takes the copy of the input before processing; endBlock then blends that copy into the
        // processed buffer.
        fader.beginBlock (dry, 1, bypass);
        EXPECT_TRUE (fader.isActive());
        fader.endBlock (wet, 1);

        // wet is 0, dry is 1: the output is the weight of the input copy.
        for (const int i : {0, ramp / 4, ramp / 2, ramp - 2})
        {
            // The first sample has already moved one step, hence i + 1. At i = 360 the weight is
            // 361 / 1440, about 0.251, on the way in and 0.749 on the way out.
            const float expected = bypass ? (float) (i + 1) / ramp : 1.0f - (float) (i + 1) / ramp;
            EXPECT_NEAR (wet.getSample (0, i), expected, 1.0e-5f) << "bypass " << bypass << " sample " << i;
        }
        // Past the ramp the weight has to rest at exactly 1 or 0, so no tolerance is allowed.
        EXPECT_EQ (wet.getSample (0, ramp + 5), bypass ? 1.0f : 0.0f);
    }
}
