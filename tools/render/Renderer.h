#pragma once

#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>

namespace qv::plugins::qvcompressor
{
class Processor;
}

namespace qv::tools
{

/** Runs the compressor's real processor over the input in host-sized blocks at the input's sample
    rate, writes a 32-bit float WAV, optionally a level plot, and prints a summary with the levels and
    the loudness of input and output.
    With level matching the job runs twice: a first pass measures the output's loudness, the second
    writes it with the constant gain that brings it to the input's loudness or to the target.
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

    /** The summary of a rendered job on several lines (stdout), with its warnings (stderr). */
    void printSummary() const;

    /** The summary of a rendered job on one line, for batches. */
    juce::String summaryLine() const;

    /** What a rendered job warns about: an output above full scale, a true peak above 0 dBTP after
        the level-matching gain, a loudness that could not be matched. */
    juce::StringArray warnings() const;

    /** The job's record for the JSON report: its figures when it rendered, else `result`'s error. */
    juce::var reportRecord (const juce::Result& result) const;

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
        juce::var toVar() const;
    };

    /** Integrated loudness, loudness range and true peak of one side of the job. */
    struct Loudness
    {
        double integratedLufs = -std::numeric_limits<double>::infinity();
        double rangeLu = std::numeric_limits<double>::quiet_NaN();
        double truePeakDbtp = -std::numeric_limits<double>::infinity();

        juce::String describe() const;
    };

    /** The input, as a demo buffer in memory or a reader on the input file. */
    struct Source;

    /** Handles one block of a pass, before or after the processor ran over it. */
    using BlockHandler = std::function<juce::Result (juce::AudioBuffer<float>& block, juce::int64 position)>;

    juce::Result checkFiles() const;
    juce::Result openSource (Source& source) const;
    juce::Result configure (plugins::qvcompressor::Processor& processor) const;
    juce::Result prepare (plugins::qvcompressor::Processor& processor, const Source& source) const;
    juce::Result runPass (Source& source, plugins::qvcompressor::Processor& processor, int pass,
                          const BlockHandler& beforeProcessing, const BlockHandler& afterProcessing);
    juce::Result chooseLoudnessGain (Source& source);
    juce::String clipWarning() const;
    juce::String gainDescription() const;
    static juce::Result applySetting (plugins::qvcompressor::Processor& processor, const juce::String& id,
                                      const juce::String& valueText);
    static juce::String describeParameters (plugins::qvcompressor::Processor& processor);
    static juce::var parameterValues (plugins::qvcompressor::Processor& processor);
    void showProgress (juce::int64 done, juce::int64 total);

    RenderOptions options;
    int lastPercent = -1;
    bool showBar = false;
    int passes = 1;

    bool rendered = false;

    Levels inputLevels, outputLevels;
    float deepestReductionDb = 0.0f;
    double renderedSampleRate = 0.0, renderedSeconds = 0.0;
    int renderedChannels = 0;
    juce::String parametersText;
    juce::var parametersVar;

    Loudness inputLoudness, outputLoudness;
    double gainDb = 0.0;          // the level-matching gain applied to the output
    juce::String unmatchedReason; // why no level-matching gain could be chosen
};

} // namespace qv::tools
