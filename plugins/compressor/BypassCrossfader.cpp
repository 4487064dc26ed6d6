/*
 * Fades between processed audio and a saved copy of the input. The start of a block sets the
 * target and decides whether the copy is needed; the end of the block relies on that decision, so
 * the two calls must come in pairs with equal sample counts.
 */
#include "BypassCrossfader.h"

namespace qv::plugins::qvcompressor
{

void BypassCrossfader::prepare (double sampleRate, int maxBlockSize, double rampLengthSeconds)
{
    fade.reset (sampleRate, rampLengthSeconds);
    fade.setCurrentAndTargetValue (1.0f);
    copy.setSize (2, juce::jmax (1, maxBlockSize), false, true, false);
    active = false;
}

void BypassCrossfader::beginBlock (const juce::AudioBuffer<float>& input, int numChannels,
                                   bool bypassed) noexcept
{
    fade.setTargetValue (bypassed ? 0.0f : 1.0f);
    // Both tests are needed: a resting bypass no longer smooths but has target 0, while a fade
    // back has target 1 but still smooths.
    active = fade.isSmoothing() || fade.getTargetValue() < 1.0f;
    if (!active)
        return;

    const int n = input.getNumSamples();
    jassert (n <= copy.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
        copy.copyFrom (ch, 0, input, ch, 0, n);
}

void BypassCrossfader::endBlock (juce::AudioBuffer<float>& output, int numChannels) noexcept
{
    if (!active)
        return;

    const int n = output.getNumSamples();

    // Settled on the input: hand back the untouched copy.
    if (!fade.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            output.copyFrom (ch, 0, copy, ch, 0, n);
        return;
    }

    float* out[2] = {output.getWritePointer (0), numChannels > 1 ? output.getWritePointer (1) : nullptr};
    const float* in[2] = {copy.getReadPointer (0), copy.getReadPointer (1)};

    for (int i = 0; i < n; ++i)
    {
        // Advances once per frame, so both channels share the same weight; 0.25 mixes three
        // quarters input with one quarter processed.
        const float x = fade.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] = (1.0f - x) * in[ch][i] + x * out[ch][i];
    }
}

} // namespace qv::plugins::qvcompressor
