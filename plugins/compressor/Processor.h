#pragma once

#include "BlockLevels.h"
#include "BypassCrossfader.h"
#include "CompressorKernel.h"
#include "core/MeterFeed.h"
#include "core/ProcessorBase.h"

#include <array>
#include <atomic>

namespace qv::plugins::qvcompressor
{

/** The compressor: a single-band, feed-forward, stereo-linked peak compressor with a 6 dB soft knee,
    a fading high-pass in the detector, a crest-factor controlled release, makeup, mix and a click-free
    bypass. Zero latency. */
class Processor : public core::ProcessorBase
{
public:
    /** The signal path's loops and the meters run on the given path where the processor runs it, else on
        the narrow one; the default is the fastest this processor runs. */
    explicit Processor (VectorPath path = bestVectorPath());
    ~Processor() override;

    juce::AudioProcessorEditor* createEditor() override;

    core::MeterFeed& getMeterFeed() noexcept { return meterFeed; }

protected:
    void prepareDsp (double sampleRate, int maximumBlockSize) override;
    void processDsp (juce::AudioBuffer<float>& buffer) override;

private:
    /** The parameter's atomic raw value, or a shared zero if the id does not exist. */
    std::atomic<float>* rawValue (const juce::String& id);

    /** The kernel's settings from the parameters, each read exactly once. */
    CompressorKernel::Settings readSettings() const noexcept;

    /** Linear makeup gain: the makeup in dB, plus half the reduction at 0 dBFS of a signal at the
        threshold when automatic makeup is on; 0 at or below −100 dB. */
    static float makeupGainFor (float makeupDb, bool automatic, float thresholdDb, float ratio) noexcept;

    /** Measures the block's input for the input meter; a NaN or infinite sample is replaced by silence
        here, before the bypass copy and the signal path see it. */
    void takeInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    static void publishLevels (core::LevelTap& tap, const BlockLevels* levels, int numChannels) noexcept;

    core::MeterFeed meterFeed;

    std::atomic<float>* threshold = nullptr;
    std::atomic<float>* ratio = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* makeup = nullptr;
    std::atomic<float>* autoMakeup = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* scHpf = nullptr;

    VectorPath vectorPath; // the path the kernel and the meters run on
    CompressorKernel kernel;
    BypassCrossfader bypassCrossfader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace qv::plugins::qvcompressor
