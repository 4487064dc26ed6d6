// Cost of the compressor's processBlock in ns per stereo frame at 48 kHz, next to a trivial plug-in
// on the same frame that only copies its block, so the frame's own overhead is visible.

#include "core/ProcessorBase.h"
#include "plugins/compressor/Processor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

/** Two seconds of stereo pink noise scaled to an RMS level in dBFS (independent channels). */
juce::AudioBuffer<float> pinkNoise (float rmsDb)
{
    const int n = (int) sampleRate * 2;
    juce::AudioBuffer<float> buffer (2, n);
    std::mt19937 rng (12345);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Three one-pole sections approximate the −3 dB per octave slope.
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        double sum = 0.0;
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const float w = white (rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            d[i] = b0 + b1 + b2 + w * 0.1848f;
            sum += (double) d[i] * d[i];
        }
        const auto scale = (float) (std::pow (10.0, rmsDb / 20.0) / std::sqrt (sum / n));
        juce::FloatVectorOperations::multiply (d, scale, n);
    }
    return buffer;
}

/** The cheapest possible product: copies its block out and back. */
class CopyProcessor : public qv::core::ProcessorBase
{
public:
    CopyProcessor()
        : qv::core::ProcessorBase (config(), {}, {}, {})
    {
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

protected:
    void prepareDsp (double, int maximumBlockSize) override { scratch.setSize (2, maximumBlockSize); }

    void processDsp (juce::AudioBuffer<float>& buffer) override
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            scratch.copyFrom (ch, 0, buffer, ch, 0, buffer.getNumSamples());
            buffer.copyFrom (ch, 0, scratch, ch, 0, buffer.getNumSamples());
        }
    }

private:
    static qv::core::ProcessorConfig config()
    {
        qv::core::ProcessorConfig c;
        c.name = "CopyBaseline";
        c.version = "1";
        c.stateVersion = 1;
        c.manufacturer = "Qv Audio";
        return c;
    }

    juce::AudioBuffer<float> scratch;
};

struct Setting
{
    float noiseDb, threshold, ratio, mix, scHpf;
    int nanEvery = 0; // a NaN in the left channel every this many samples (0: none)
};

void setParameter (juce::AudioProcessorValueTreeState& apvts, const char* id, float value)
{
    auto* p = apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** Runs blocks of the noise through processBlock in place; the noise is restored (untimed) on wrap. */
void runBlocks (benchmark::State& state, juce::AudioProcessor& processor,
                const juce::AudioBuffer<float>& source)
{
    const int block = (int) state.range (0);
    processor.setPlayConfigDetails (2, 2, sampleRate, block);
    processor.prepareToPlay (sampleRate, block);

    auto work = source;
    juce::MidiBuffer midi;
    const int n = source.getNumSamples() - source.getNumSamples() % block;
    int position = 0;

    for (auto _ : state)
    {
        if (position == n)
        {
            state.PauseTiming();
            work.makeCopyOf (source, true);
            position = 0;
            state.ResumeTiming();
        }
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, position, block);
        processor.processBlock (view, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0)[position]);
        position += block;
    }

    // Time per stereo frame; shown in seconds with an SI prefix (n = ns).
    state.counters["per_frame"] = benchmark::Counter (
        (double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void compressor (benchmark::State& state, Setting setting)
{
    qv::plugins::qvcompressor::Processor processor;
    auto& apvts = processor.getStateManager().apvts;
    setParameter (apvts, "threshold", setting.threshold);
    setParameter (apvts, "ratio", setting.ratio);
    setParameter (apvts, "mix", setting.mix);
    setParameter (apvts, "scHpf", setting.scHpf);
    auto noise = pinkNoise (setting.noiseDb);
    for (int i = setting.nanEvery - 1; setting.nanEvery > 0 && i < noise.getNumSamples();
         i += setting.nanEvery)
        noise.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
    runBlocks (state, processor, noise);
}

void copyBaseline (benchmark::State& state)
{
    CopyProcessor processor;
    runBlocks (state, processor, pinkNoise (-6.0f));
}
} // namespace

// Pink noise levels are RMS. Below threshold: the default settings never reach the knee.
BENCHMARK_CAPTURE (compressor, belowThreshold, Setting{-40.0f, -18.0f, 4.0f, 100.0f, 20.0f})
    ->Arg (32)
    ->Arg (256)
    ->Arg (1024);
BENCHMARK_CAPTURE (compressor, compressingHard, Setting{-6.0f, -30.0f, 8.0f, 100.0f, 20.0f})
    ->Arg (32)
    ->Arg (256)
    ->Arg (1024);
BENCHMARK_CAPTURE (compressor, scFilterMix50, Setting{-6.0f, -30.0f, 8.0f, 50.0f, 100.0f})
    ->Arg (32)
    ->Arg (256)
    ->Arg (1024);
// A broken source: one NaN per 1000 samples, so nearly every block takes the path that silences them.
BENCHMARK_CAPTURE (compressor, nanEvery1000, Setting{-6.0f, -30.0f, 8.0f, 50.0f, 100.0f, 1000})->Arg (256);
BENCHMARK (copyBaseline)->Arg (32)->Arg (256)->Arg (1024);

// The processors need a JUCE environment that outlives every benchmark and ends before static teardown.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceEnvironment;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
