#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace qv::fuzz
{

/** A JUCE environment and a scratch configuration folder for the whole fuzzing run, so presets and
    diagnostics never land in the real application data. */
inline void initialiseOnce()
{
    static const bool done = []
    {
        const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("qv_fuzz_" + juce::String (juce::Time::currentTimeMillis()));
        scratch.createDirectory();
        setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
        static juce::ScopedJuceInitialiser_GUI juce;
        return true;
    }();
    (void) done;
}

} // namespace qv::fuzz
