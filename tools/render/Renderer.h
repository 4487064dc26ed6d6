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

    /** Does the job and prints its summary. The summary goes to stdout, the progress bar and a warning
        when the output exceeds full scale to stderr; a failure comes back as a one-line message. */
    juce::Result run();

    /** Does the job without printing anything; the figures are kept for the summaries below. */
    juce::Result render();

    /** The summary of a rendered job on several lines (stdout), with the clipping warning (stderr). */
    void printSummary() const;

    /** The summary of a rendered job on one line, for batches. */
    juce::String summaryLine() const;

    /** Empty unless the rendered output exceeds full scale; then says by how much. */
    juce::String clipWarning() const;

    double getRenderedSeconds() const noexcept { return renderedSeconds; }

    /** Prints the factory preset names, then the user preset names, one a line. */
    static void listPresets();

private:
    /** Peak and RMS of the finite samples; non-finite ones are counted apart and add nothing. */
    struct Levels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 samples = 0;
        juce::int64 nonFinite = 0;

        void add (const juce::AudioBuffer<float>& buffer, int numSamples);
        double peakDb() const;
        double rmsDb() const;
        juce::String describe() const;
    };

    juce::Result checkFiles() const;
    juce::Result configure (plugins::qvcompressor::Processor& processor) const;
    static juce::Result applySetting (plugins::qvcompressor::Processor& processor, const juce::String& id,
                                      const juce::String& valueText);
    static juce::String describeParameters (plugins::qvcompressor::Processor& processor);
    void showProgress (juce::int64 done, juce::int64 total);

    RenderOptions options;
    int lastPercent = -1;

    Levels inputLevels, outputLevels;
    float deepestReductionDb = 0.0f;
    double renderedSampleRate = 0.0, renderedSeconds = 0.0;
    int renderedChannels = 0;
    juce::String parametersText;
};

} // namespace qv::tools
