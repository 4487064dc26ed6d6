#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qv::tools
{

/** The renderer's command line: [input] output [--preset NAME] [--set id=value …] [--block N] [--plot FILE].
    With only one file name the input is the built-in demo signal. */
struct RenderOptions
{
    juce::File input; // empty: render the demo signal
    juce::File output;
    juce::String preset;
    std::vector<std::pair<juce::String, juce::String>> settings; // id, value text, in order given
    int blockSize = 512;
    juce::File plot; // empty: no plot
    bool showHelp = false;
    bool listPresets = false;

    bool usesDemo() const { return input == juce::File(); }

    /** Parses the arguments (without the program name). On failure the result holds a one-line message. */
    static juce::Result parse (const juce::StringArray& args, RenderOptions& options);

    static juce::String usage();
};

} // namespace qv::tools
