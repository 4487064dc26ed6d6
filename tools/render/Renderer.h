#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace qv::plugins::qvcompressor
{
class Processor;
}

namespace qv::tools
{

/** Runs the compressor's real processor over the input in host-sized blocks at the input's sample
    rate, writes a 32-bit float WAV, optionally a level plot, and prints a summary.
    Every output goes to a temporary file first and replaces its target only when the whole job
    succeeded, so a failure never leaves a partial file behind. */
class Renderer
{
public:
    explicit Renderer (RenderOptions options);

    /** Does the job. The summary goes to stdout, the progress bar to stderr; a failure comes back as
        a one-line message. */
    juce::Result run();

    /** Prints the factory preset names, one a line. */
    static void listPresets();

private:
    struct Levels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 samples = 0;

        void add (const juce::AudioBuffer<float>& buffer, int numSamples);
        double peakDb() const;
        double rmsDb() const;
    };

    juce::Result checkFiles() const;
    juce::Result configure (plugins::qvcompressor::Processor& processor) const;
    static juce::Result applySetting (plugins::qvcompressor::Processor& processor, const juce::String& id,
                                      const juce::String& valueText);
    static juce::String describeParameters (plugins::qvcompressor::Processor& processor);
    void showProgress (juce::int64 done, juce::int64 total);

    RenderOptions options;
    int lastPercent = -1;
};

} // namespace qv::tools
