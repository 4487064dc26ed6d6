#pragma once

#include "../../core/MeterFeed.h"
#include "../../core/ProcessorBase.h"

#include <array>
#include <atomic>

namespace qv::plugins::qvcompressor
{

/** The compressor: a single-band, feed-forward, stereo-linked compressor with zero latency. */
class Processor : public core::ProcessorBase
{
public:
    Processor();
    ~Processor() override;

    juce::AudioProcessorEditor* createEditor() override;

    core::MeterFeed& getMeterFeed() noexcept { return meterFeed; }

protected:
    void prepareDsp (double sampleRate, int maximumBlockSize) override;
    void processDsp (juce::AudioBuffer<float>& buffer) override;

private:
    /** The parameter's atomic raw value, or a shared zero if the id does not exist. */
    std::atomic<float>* rawValue (const juce::String& id);

    core::MeterFeed meterFeed;

    std::atomic<float>* threshold = nullptr;
    std::atomic<float>* ratio = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* makeup = nullptr;
    std::atomic<float>* autoMakeup = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* scHpf = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace qv::plugins::qvcompressor
