#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace qv::tools
{

/** The renderer's command line:
        qv_render [input] output [options]
        qv_render input... -o folder/ [options]
    With only one file name the input is the built-in demo signal. With -o every other file name is an
    input; several inputs (or a folder given as -o) write "<input name>.wav" into that folder. */
struct RenderOptions
{
    juce::Array<juce::File> inputs; // empty: render the demo signal
    juce::File output;              // the output file, or the folder in batch mode
    bool outputIsFolder = false;
    juce::String preset; // a preset name, or a path to a .qvpreset file
    std::vector<std::pair<juce::String, juce::String>> settings; // id, value text, in order given
    int blockSize = 512;
    juce::File plot;                  // empty: no plot
    juce::File report;                // empty: no JSON report
    bool matchLoudness = false;       // output gain that gives the output the input's integrated loudness
    std::optional<double> targetLufs; // output gain that brings the output to this integrated loudness
    bool showProgress = true;         // a progress bar on a terminal for long files
    bool showHelp = false;
    bool listPresets = false;
    bool showVersion = false;

    bool usesDemo() const { return inputs.isEmpty(); }

    /** True when a constant output gain is chosen from the loudness (--match-loudness, --target-lufs). */
    bool matchesLevel() const { return matchLoudness || targetLufs.has_value(); }

    /** The single input of a one-file job (an invalid file for the demo). */
    juce::File input() const { return inputs.isEmpty() ? juce::File() : inputs.getFirst(); }

    /** Where an input's result goes in batch mode: "<input name>.wav" in the output folder. */
    juce::File outputFor (const juce::File& inputFile) const;

    /** Parses the arguments (without the program name). On failure the result holds a one-line message. */
    static juce::Result parse (const juce::StringArray& args, RenderOptions& options);

    static juce::String usage();
};

} // namespace qv::tools
