/*
 * Stands in for a product so that tests can see how ProcessorBase prepares and cuts up audio. The
 * base calls the protected hooks; both processing hooks go through record, which logs the call and
 * then doubles the samples. Tests read the public fields afterwards.
 */
#pragma once

#include "core/ProcessorBase.h"

#include <array>

namespace qv::test
{

/** A minimal product on the processor frame that records how the frame calls its hooks. */
class TestProcessor : public core::ProcessorBase
{
public:
    // The config and layout helpers are static because they run before the base class is
    // constructed.
    explicit TestProcessor (core::ProcessorConfig productConfig = defaultConfig())
        : core::ProcessorBase (std::move (productConfig), makeLayout(), {}, {})
    {
    }

    static core::ProcessorConfig defaultConfig()
    {
        core::ProcessorConfig c;
        c.name = "TestProduct";
        c.version = "0.0.1";
        c.stateVersion = 2;
        c.manufacturer = "Qv Audio";
        return c;
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // The range is symmetric, so the default of 0 sits at 0.5 normalised.
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID ("gain", 1), "Gain", juce::NormalisableRange<float> (-10.0f, 10.0f), 0.0f));
        return layout;
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    struct Call
    {
        // Meant for comparing addresses, to tell in-place processing from a copy; the samples may
        // be gone after the call.
        const float* data = nullptr; // first channel's first sample as the product saw it
        int numSamples = 0;
        // -1 means the hook without a sidechain ran; 0 means the sidechain hook ran with an empty
        // side buffer.
        int numSidechainChannels = -1;
    };

    // A fixed size, so logging allocates nothing during processing.
    std::array<Call, 64> calls{};
    int numCalls = 0;
    int prepareCount = 0;
    int lastPreparedBlock = 0;

protected:
    void prepareDsp (double, int maximumBlockSize) override
    {
        ++prepareCount;
        lastPreparedBlock = maximumBlockSize;
    }

    void processDspWithSidechain (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& side) override
    {
        record (main, side.getNumChannels());
    }

    void processDsp (juce::AudioBuffer<float>& buffer) override { record (buffer, -1); }

private:
    void record (juce::AudioBuffer<float>& buffer, int sideChannels)
    {
        // Calls beyond the 64th are counted but not stored: after 70 calls numCalls is 70 with 64
        // entries filled. The buffer needs at least one channel.
        if (numCalls < (int) calls.size())
            calls[(size_t) numCalls] = {buffer.getReadPointer (0), buffer.getNumSamples(), sideChannels};
        ++numCalls;
        buffer.applyGain (2.0f); // a visible, in-place change
    }
};

} // namespace qv::test
