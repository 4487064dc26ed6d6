#pragma once

#include <juce_core/juce_core.h>

namespace qv::core
{

/** The identity of a product built on ProcessorBase; handed over once and never changed. */
struct ProcessorConfig
{
    juce::String name;         // product name: getName, log lines, diagnostics file stem
    juce::String version;      // product version text for the construction log line
    int stateVersion = 1;      // current version of the host-state layout
    bool stereoOnly = false;   // main buses must be stereo (otherwise mono or stereo)
    bool hasSidechain = false; // adds a "Sidechain" input bus and the side-chain processing path
    bool acceptsMidi = false;  // answer of acceptsMidi; also enables the MIDI hook
    juce::String manufacturer; // maker's display name: first folder level of diagnostics and presets
};

} // namespace qv::core
