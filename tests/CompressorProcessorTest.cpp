#include "AllocationCounter.h"
#include "CompressorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qv::test::compressor;
using qv::plugins::qvcompressor::Processor;

namespace
{
/** A prepared compressor with its settings and a helper to push blocks through processBlock. */
struct Rig
{
    Rig (double sampleRate, int blockSize, const Settings& s = {}, int channels = 2)
    {
        processor.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        settings = applySettings (processor, s);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const Settings& s) { settings = applySettings (processor, s); }

    void run (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Runs a long buffer through in host blocks of the given size, in place. */
    void runInBlocks (juce::AudioBuffer<float>& buffer, int hostBlock)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += hostBlock)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (hostBlock, buffer.getNumSamples() - start));
            run (view);
        }
    }

    qv::core::MeterFeed& feed() { return processor.getMeterFeed(); }

    Processor processor;
    Settings settings;
};

juce::AudioBuffer<float> constant (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, n);
    return b;
}

juce::AudioBuffer<float> sine (int channels, int n, double rate, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (6.283185307179586 * hz * i / rate));
    return b;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

Settings heavy()
{
    Settings s;
    s.threshold = -40.0, s.ratio = 10.0, s.attack = 1.0, s.release = 80.0, s.makeup = 6.0, s.scHpf = 120.0;
    return s;
}
} // namespace

//==============================================================================
TEST (CompressorProcessor, silenceStaysSilentWithoutGainChange)
{
    Rig rig (48000.0, 512, heavy());
    auto buffer = constant (2, 4800, 0.0f);
    rig.runInBlocks (buffer, 512);

    EXPECT_EQ (buffer.getMagnitude (0, 4800), 0.0f);
    EXPECT_EQ (rig.feed().gainReductionDb[0].load(), 0.0f);
    EXPECT_EQ (rig.feed().gainReductionDb[1].load(), 0.0f);
}

TEST (CompressorProcessor, ratioOneNeverChangesTheSignal)
{
    Settings s = heavy();
    s.ratio = 1.0, s.makeup = 0.0;
    Rig rig (44100.0, 256, s);
    auto input = makeMixedSignal (44100.0, 1.0);
    auto buffer = input;
    rig.runInBlocks (buffer, 256);
    EXPECT_TRUE (bitIdentical (buffer, input, 2));
}

TEST (CompressorProcessor, makeupManualAndAutomatic)
{
    struct Row
    {
        double threshold, ratio, makeup;
        bool autoMakeup;
        double expectedDb;
    };
    const Row rows[] = {
        {-18.0, 4.0, 0.0, true, 6.75}, // −(1 − 1/4) · (−18) · 0.5
        {-18.0, 4.0, 2.0, true, 8.75}, {-18.0, 4.0, 2.0, false, 2.0},
        {-40.0, 1.0, 0.0, true, 0.0},  {-40.0, 20.0, 3.0, true, 22.0},
    };

    for (const auto& row : rows)
    {
        Settings s;
        s.threshold = row.threshold, s.ratio = row.ratio, s.makeup = row.makeup,
        s.autoMakeup = row.autoMakeup;
        Rig rig (48000.0, 256, s);
        // −80 dBFS stays far below every threshold, so only the makeup acts on it.
        auto buffer = sine (2, 256, 48000.0, 1000.0, 1.0e-4f);
        const auto input = buffer;
        rig.run (buffer);
        const double gainDb = 20.0 * std::log10 ((double) buffer.getSample (0, 30) / input.getSample (0, 30));
        EXPECT_NEAR (gainDb, row.expectedDb, 1.0e-4)
            << "threshold " << row.threshold << " ratio " << row.ratio;
    }
}

TEST (CompressorProcessor, makeupChangesRampOverThirtyMilliseconds)
{
    Rig rig (48000.0, 2000);
    auto buffer = constant (1, 2000, 1.0e-3f);
    Settings s;
    s.makeup = 20.0;
    rig.set (s);
    rig.run (buffer);
    const float target = 10.0f * 1.0e-3f;
    EXPECT_NEAR (buffer.getSample (0, 719), 1.0e-3f + 0.5f * (target - 1.0e-3f), 1.0e-7f);
    EXPECT_LT (buffer.getSample (0, 1438), target);
    EXPECT_NEAR (buffer.getSample (0, 1439), target, 1.0e-7f);
    EXPECT_NEAR (buffer.getSample (0, 1999), target, 1.0e-7f);
}

TEST (CompressorProcessor, mixZeroReturnsTheInputBitExactly)
{
    Settings s = heavy();
    s.mix = 0.0;
    for (const int channels : {1, 2})
    {
        Rig rig (96000.0, 128, s, channels);
        auto input = makeMixedSignal (96000.0, 1.0);
        input.setSize (channels, input.getNumSamples(), true);
        auto buffer = input;
        rig.runInBlocks (buffer, 300);
        EXPECT_TRUE (bitIdentical (buffer, input, channels)) << channels << " channel(s)";
        EXPECT_LT (rig.feed().gainReductionDb[0].load(), -10.0f) << "the wet path did compress";
    }
}

TEST (CompressorProcessor, bypassFadesOverThirtyMillisecondsBothWays)
{
    constexpr int ramp = 1440;
    Settings s;
    s.makeup = 12.0; // −40 dBFS stays below the knee: processed = makeup × input
    Rig rig (48000.0, 512, s);
    Rig twin (48000.0, 512, s);

    const float dry = 0.01f;
    const float wet = dry * std::pow (10.0f, 12.0f / 20.0f);
    auto block = [&] (Rig& r)
    {
        auto b = constant (2, 4 * ramp, dry);
        r.runInBlocks (b, 512);
        return b;
    };

    block (rig);
    block (twin);
    s.bypass = true;
    rig.set (s);
    auto on = block (rig);
    block (twin);
    for (const int i : {0, ramp / 2, ramp - 2})
    {
        const float x = 1.0f - (float) (i + 1) / ramp;
        EXPECT_NEAR (on.getSample (1, i), (1.0f - x) * dry + x * wet, 2.0e-6f) << i;
    }
    EXPECT_EQ (on.getSample (0, ramp + 1), dry);
    EXPECT_EQ (on.getSample (1, 4 * ramp - 1), dry);

    s.bypass = false;
    rig.set (s);
    auto off = block (rig);
    const auto twinOut = block (twin);
    for (const int i : {0, ramp / 2, ramp - 2})
    {
        const float x = (float) (i + 1) / ramp;
        EXPECT_NEAR (off.getSample (0, i), (1.0f - x) * dry + x * wet, 2.0e-6f) << i;
    }
    EXPECT_NEAR (off.getSample (0, ramp + 1), wet, 1.0e-7f);

    // Settled back on "processed": the same samples as a compressor that was never bypassed.
    auto more = block (rig);
    auto twinMore = block (twin);
    EXPECT_TRUE (bitIdentical (more, twinMore, 2));
    (void) twinOut;
}

TEST (CompressorProcessor, gainReductionSlotsGetTheDeepestGainOfTheBlock)
{
    const Settings s = heavy();
    Rig rig (48000.0, 1024, s);
    ReferenceCompressor reference;
    reference.prepare (48000.0, rig.settings);

    auto buffer = makeMixedSignal (48000.0, 1024.0 / 48000.0);
    std::vector<double> l (1024), r (1024);
    for (int i = 0; i < 1024; ++i)
        l[(size_t) i] = buffer.getSample (0, i), r[(size_t) i] = buffer.getSample (1, i);
    const double expected = reference.processBlock (l.data(), r.data(), 1024, rig.settings);
    rig.run (buffer);

    auto& slots = rig.feed().gainReductionDb;
    EXPECT_LT (expected, -6.0);
    EXPECT_NEAR (slots[0].load(), expected, 1.0e-3);
    EXPECT_EQ (slots[0].load(), slots[1].load());

    // A reader takes slot 0; a quieter block then refills it, while slot 1 keeps its deeper value.
    const float deepest = qv::core::meter::take (slots[0]);
    auto quiet = sine (2, 1024, 48000.0, 200.0, 0.02f);
    rig.run (quiet);
    EXPECT_LT (slots[0].load(), 0.0f);
    EXPECT_GT (slots[0].load(), deepest);
    EXPECT_EQ (slots[1].load(), deepest);
}

TEST (CompressorProcessor, monoDetectsWithTheSinglePower)
{
    // A mono detector uses P = dL²; a stereo block with two equal channels gives (dL² + dL²) / 2, the same.
    const Settings s = heavy();
    Rig mono (44100.0, 256, s, 1);
    Rig stereo (44100.0, 256, s, 2);
    auto signal = makeMixedSignal (44100.0, 1.0);
    juce::AudioBuffer<float> m (1, signal.getNumSamples()), st (2, signal.getNumSamples());
    m.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    st.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
    st.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());
    mono.runInBlocks (m, 256);
    stereo.runInBlocks (st, 256);
    EXPECT_TRUE (bitIdentical (m, st, 1));
    EXPECT_LT (mono.feed().gainReductionDb[0].load(), -10.0f);
}

TEST (CompressorProcessor, levelTapsReportPeakRmsAndClipping)
{
    Settings s;
    s.bypass = true; // output = input once settled, so both taps see known material
    Rig rig (48000.0, 4800, s);
    auto settle = constant (2, 4800, 0.0f);
    rig.run (settle);

    auto& in = rig.feed().input;
    auto& out = rig.feed().output;
    for (auto* tap : {&in, &out})
        for (int ch = 0; ch < 2; ++ch)
            qv::core::meter::take (tap->peak[ch]), qv::core::meter::take (tap->rms[ch]);

    auto block = constant (2, 4800, 0.5f);
    for (int i = 0; i < 4800; ++i)
        block.setSample (1, i, 1.25f * (float) std::sin (6.283185307179586 * 100.0 * i / 48000.0));
    rig.run (block);

    EXPECT_FLOAT_EQ (in.peak[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (in.rms[0].load(), 0.5f);
    EXPECT_NEAR (in.peak[1].load(), 1.25f, 1.0e-4f);
    EXPECT_NEAR (in.rms[1].load(), 1.25f / std::sqrt (2.0f), 1.0e-4f);
    EXPECT_TRUE (in.clipped.load());
    EXPECT_GT (out.peak[0].load(), 0.0f) << "output tap is read before the bypass fade";

    // Producers only raise: a quieter block leaves the readings until a reader takes them.
    auto quiet = constant (2, 4800, 0.1f);
    rig.run (quiet);
    EXPECT_FLOAT_EQ (in.peak[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (qv::core::meter::take (in.rms[0]), 0.5f);
    EXPECT_EQ (in.rms[0].load(), 0.0f);

    // A buffer flagged as silent changes no reading.
    auto silent = constant (2, 4800, 0.0f);
    silent.clear();
    rig.run (silent);
    EXPECT_EQ (in.rms[0].load(), 0.0f);
}

TEST (CompressorProcessor, nonFiniteInputSamplesAreSilence)
{
    // A decoded file with a few broken samples: single ones, a run across a block boundary, both
    // channels. Every output sample is finite and equals the output for the same file with those
    // samples at 0, through the filter, the mix, bypass and its fade; the meters stay numbers.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Poison
    {
        int channel, index;
        float value;
    };
    const Poison poisons[] = {{0, 0, nan},    {0, 900, inf},   {1, 901, -inf},   {0, 1020, nan},
                              {0, 1021, nan}, {0, 1022, -inf}, {0, 1023, inf},   {0, 1024, nan},
                              {1, 1024, inf}, {1, 5000, nan},  {0, 12345, -inf}, {1, 23999, inf}};

    for (const double scHpf : {20.0, 150.0})
    {
        for (const int channels : {1, 2})
        {
            for (const bool bypassLater : {false, true})
            {
                Settings s = heavy();
                s.scHpf = scHpf, s.mix = 60.0;
                Rig rig (48000.0, 256, s, channels);
                Rig twin (48000.0, 256, s, channels);

                auto zeroed = makeMixedSignal (48000.0, 0.5);
                zeroed.setSize (channels, zeroed.getNumSamples(), true);
                auto poisoned = zeroed;
                for (const auto& p : poisons)
                {
                    if (p.channel >= channels)
                        continue;
                    zeroed.setSample (p.channel, p.index, 0.0f);
                    poisoned.setSample (p.channel, p.index, p.value);
                }

                // Halfway through, bypass may switch on, so its fade and its dry copy are covered too.
                const int half = 12000;
                juce::AudioBuffer<float> views[2][2] = {
                    {juce::AudioBuffer<float> (poisoned.getArrayOfWritePointers(), channels, 0, half),
                     juce::AudioBuffer<float> (poisoned.getArrayOfWritePointers(), channels, half, half)},
                    {juce::AudioBuffer<float> (zeroed.getArrayOfWritePointers(), channels, 0, half),
                     juce::AudioBuffer<float> (zeroed.getArrayOfWritePointers(), channels, half, half)}};
                rig.runInBlocks (views[0][0], 256);
                twin.runInBlocks (views[1][0], 256);
                s.bypass = bypassLater;
                rig.set (s);
                twin.set (s);
                rig.runInBlocks (views[0][1], 256);
                twin.runInBlocks (views[1][1], 256);

                const auto where = ::testing::Message() << "scHpf " << scHpf << ", channels " << channels
                                                        << ", bypass " << bypassLater;
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < poisoned.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (poisoned.getSample (ch, i))) << where << ": " << i;
                EXPECT_TRUE (bitIdentical (poisoned, zeroed, channels)) << where;

                auto& feed = rig.feed();
                for (auto* tap : {&feed.input, &feed.output})
                    for (int ch = 0; ch < channels; ++ch)
                        EXPECT_TRUE (std::isfinite (tap->peak[ch].load()) &&
                                     std::isfinite (tap->rms[ch].load()))
                            << where;
                EXPECT_EQ (feed.input.peak[0].load(), twin.feed().input.peak[0].load()) << where;
                EXPECT_TRUE (std::isfinite (feed.gainReductionDb[0].load())) << where;
            }
        }
    }
}

TEST (CompressorProcessor, overflowingInputStaysFiniteAndTheStateRecovers)
{
    // Finite samples so large that the detector's power overflows and makeup pushes the output past
    // the float range: the output is limited to finite values, and the block after sounds like a
    // freshly prepared compressor.
    const float hugeValues[] = {3.0e38f, -std::numeric_limits<float>::max(), 1.0e30f};
    for (const double scHpf : {20.0, 150.0})
    {
        for (const int channels : {1, 2})
        {
            for (const float huge : hugeValues)
            {
                Settings s = heavy();
                s.scHpf = scHpf;
                Rig rig (48000.0, 256, s, channels);
                auto signal = makeMixedSignal (48000.0, 0.5);
                signal.setSize (channels, signal.getNumSamples(), true);

                // The huge samples sit in the last block before `rest`, so the repair happens right at its end.
                auto first = signal;
                first.setSize (channels, 1024, true);
                first.setSample (0, 900, huge);
                first.setSample (channels - 1, 901, huge);
                rig.runInBlocks (first, 256);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < first.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (first.getSample (ch, i))) << i;

                // Every later block is finite and sounds exactly like a freshly prepared compressor.
                juce::AudioBuffer<float> rest (channels, signal.getNumSamples() - 1024);
                for (int ch = 0; ch < channels; ++ch)
                    rest.copyFrom (ch, 0, signal, ch, 1024, rest.getNumSamples());
                auto fromFresh = rest;
                Rig fresh (48000.0, 256, s, channels);
                rig.runInBlocks (rest, 256);
                fresh.runInBlocks (fromFresh, 256);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < rest.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (rest.getSample (ch, i))) << i;
                EXPECT_TRUE (bitIdentical (rest, fromFresh, channels))
                    << "value " << huge << ", channels " << channels << ", scHpf " << scHpf;
                EXPECT_TRUE (std::isfinite (rig.feed().gainReductionDb[0].load()));
            }
        }
    }
}

TEST (CompressorProcessor, outputNeverHoldsDenormals)
{
    Settings s = heavy();
    s.release = 1000.0, s.mix = 70.0;
    Rig rig (44100.0, 512, s);

    // A loud burst, then a tail decaying through the denormal range, then silence.
    const int n = 44100 * 2;
    juce::AudioBuffer<float> buffer (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double env = i < 4410 ? 1.0 : std::pow (10.0, -(i - 4410) / 1500.0);
        const float v = (float) (env * std::sin (0.07 * i));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, i > n / 2 ? 0.0f : -v);
    }
    rig.runInBlocks (buffer, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_NE (std::fpclassify (buffer.getSample (ch, i)), FP_SUBNORMAL) << ch << ", " << i;
}

TEST (CompressorProcessor, processBlockNeverAllocates)
{
    if (!qv::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation hooks are off in sanitizer builds";

    struct Row
    {
        int prepared, hostBlock, channels;
    };
    const Row rows[] = {{256, 100, 2}, {256, 256, 2}, {256, 1000, 2}, {64, 1000, 1}, {1, 7, 2}};

    for (const auto& row : rows)
    {
        Settings s = heavy();
        Rig rig (48000.0, row.prepared, s, row.channels);
        auto signal = makeMixedSignal (48000.0, 0.25);
        signal.setSize (row.channels, signal.getNumSamples(), true);

        for (int round = 0; round < 4; ++round)
        {
            // Parameter moves between rounds: filter on/off, bypass fades, makeup and mix ramps.
            s.scHpf = round % 2 == 0 ? 20.0 : 200.0;
            s.bypass = round == 1;
            s.mix = 50.0 + 10.0 * round;
            s.makeup = 2.0 * round;
            rig.set (s);

            auto buffer = signal;
            size_t count = 0;
            {
                qv::test::AllocationCounter counter;
                rig.runInBlocks (buffer, row.hostBlock);
                count = counter.count();
            }
            EXPECT_EQ (count, 0u) << "prepared " << row.prepared << ", host block " << row.hostBlock
                                  << ", round " << round;
        }
    }
}
