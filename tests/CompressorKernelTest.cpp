#include "CompressorTestSupport.h"
#include "VectorPathTest.h"

#include "plugins/compressor/BlockLevels.h"
#include "plugins/compressor/CompressorKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace qv::test::compressor;
using qv::plugins::qvcompressor::BlockLevels;
using qv::plugins::qvcompressor::CompressorKernel;
using qv::plugins::qvcompressor::VectorPath;

namespace
{
CompressorKernel::Settings kernelSettings (const Settings& s)
{
    CompressorKernel::Settings k;
    k.thresholdDb = (float) s.threshold;
    k.ratio = (float) s.ratio;
    k.attackMs = (float) s.attack;
    k.releaseMs = (float) s.release;
    k.makeupGain = std::pow (10.0f, (float) s.makeup * 0.05f);
    k.mix = (float) s.mix * 0.01f;
    k.detectorHighPassHz = (float) s.scHpf;
    return k;
}

class CompressorKernelPaths : public qv::test::OnEachVectorPath
{
};
} // namespace

// The kernel alone, on plain arrays and without a host, gives the samples of the plug-in on the same path.
TEST_P (CompressorKernelPaths, isTheWholeSignalPathWithoutAHost)
{
    Settings a;
    a.threshold = -35.0, a.ratio = 6.0, a.attack = 2.0, a.release = 90.0, a.makeup = 5.0, a.mix = 80.0,
    a.scHpf = 140.0;
    Settings b = a;
    b.threshold = -20.0, b.scHpf = 20.0, b.mix = 100.0;

    for (const int channels : {1, 2})
    {
        constexpr double rate = 44100.0;
        constexpr int block = 200;
        qv::plugins::qvcompressor::Processor processor (path());
        processor.setPlayConfigDetails (channels, channels, rate, block);
        auto held = applySettings (processor, a);
        processor.prepareToPlay (rate, block);

        CompressorKernel kernel (path());
        kernel.prepare (rate, kernelSettings (held));

        auto viaPlugin = makeMixedSignal (rate, 1.0, 3);
        viaPlugin.setSize (channels, viaPlugin.getNumSamples(), true);
        auto viaKernel = viaPlugin;

        juce::MidiBuffer midi;
        for (int start = 0; start + block <= viaPlugin.getNumSamples(); start += block)
        {
            if (start == 20000)
                held = applySettings (processor, b);
            juce::AudioBuffer<float> view (viaPlugin.getArrayOfWritePointers(), channels, start, block);
            processor.processBlock (view, midi);

            kernel.setSettings (kernelSettings (held));
            kernel.process (viaKernel.getWritePointer (0) + start,
                            channels > 1 ? viaKernel.getWritePointer (1) + start : nullptr, block);
        }

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (viaPlugin.getReadPointer (ch), viaKernel.getReadPointer (ch),
                                    sizeof (float) * (size_t) viaPlugin.getNumSamples()),
                       0)
                << channels << " channel(s)";
    }
}

QV_ON_EACH_VECTOR_PATH (CompressorKernelPaths);

// Asking for the wide loops where the processor lacks them runs the narrow ones, sample for sample, and the
// meters measure with the narrow loop (only a processor without AVX2 shows the difference).
TEST (CompressorKernel, aWidePathRequestRunsWhereverThePathCan)
{
    const auto runnable = qv::plugins::qvcompressor::runnableVectorPath (VectorPath::wide);
    constexpr double rate = 48000.0;
    Settings s;
    s.threshold = -30.0, s.ratio = 8.0, s.attack = 1.0, s.scHpf = 150.0, s.mix = 70.0;

    const auto input = makeMixedSignal (rate, 0.5, 5);
    auto asked = input, given = input;
    CompressorKernel askedKernel (VectorPath::wide), givenKernel (runnable);
    askedKernel.prepare (rate, kernelSettings (s));
    givenKernel.prepare (rate, kernelSettings (s));
    EXPECT_EQ (askedKernel.getVectorPath(), runnable);

    const int n = input.getNumSamples();
    askedKernel.process (asked.getWritePointer (0), asked.getWritePointer (1), n);
    givenKernel.process (given.getWritePointer (0), given.getWritePointer (1), n);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (
            std::memcmp (asked.getReadPointer (ch), given.getReadPointer (ch), sizeof (float) * (size_t) n),
            0)
            << "channel " << ch;

    const auto askedLevels = BlockLevels::measure (input.getReadPointer (0), n, VectorPath::wide);
    const auto givenLevels = BlockLevels::measure (input.getReadPointer (0), n, runnable);
    EXPECT_EQ (askedLevels.peak, givenLevels.peak);
    EXPECT_EQ (askedLevels.rms, givenLevels.rms);
}
