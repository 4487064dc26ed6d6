#pragma once

#include "SignalConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qv::plugins::qvcompressor
{

/** Click-free bypass: fades between the processed block and a copy of the block's input over a fixed
    ramp. While it rests on "processed" it neither copies nor touches the audio. */
class BypassCrossfader
{
public:
    /** Sizes the copy buffer and restarts at "processed" with no ramp running. Allocates. */
    void prepare (double sampleRate, int maxBlockSize, double rampLengthSeconds = rampSeconds);

    /** Sets the fade's target for this block and keeps a copy of the input if the block will need it.
        Call before the block is processed. */
    void beginBlock (const juce::AudioBuffer<float>& input, int numChannels, bool bypassed) noexcept;

    /** Blends the processed block with the input copy. Call after the block is processed. */
    void endBlock (juce::AudioBuffer<float>& output, int numChannels) noexcept;

    /** True while a fade runs or the target is the unprocessed input. */
    bool isActive() const noexcept { return active; }

    /** Current weight of the processed signal (1 = processed, 0 = input). */
    float getCurrentValue() const noexcept { return fade.getCurrentValue(); }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fade{1.0f};
    juce::AudioBuffer<float> copy;
    bool active = false;
};

} // namespace qv::plugins::qvcompressor
