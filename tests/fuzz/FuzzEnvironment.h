#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace qv::fuzz
{

/** A JUCE environment and a scratch configuration folder for the whole fuzzing run, so presets and
    diagnostics never land in the real application data. Both live until the process ends: the
    fuzzer exits from inside a run, where tearing JUCE down under a live processor is not safe. */
inline void initialiseOnce()
{
    static const bool done = []
    {
        const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("qv_fuzz_" + juce::String (juce::Time::currentTimeMillis()));
        scratch.createDirectory();
        setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        (void) juce;
        return true;
    }();
    (void) done;
}

} // namespace qv::fuzz
