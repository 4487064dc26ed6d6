#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qv::tools
{

/** A few seconds of stereo test material that needs no file: a drum pattern (kick, snare, hi-hat)
    over a sustained chord that swells, so compression and release are easy to hear and see. Its
    loudest sample peaks at peakDb, like a mastered mix that leaves headroom. */
struct DemoSignal
{
    static constexpr double sampleRate = 48000.0;
    static constexpr double seconds = 6.0;
    static constexpr double peakDb = -7.0;

    static juce::AudioBuffer<float> create();
};

} // namespace qv::tools
