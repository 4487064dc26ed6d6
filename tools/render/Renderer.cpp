/*
 * Renders one job: a sound file or the demo signal goes through the compressor into a 32-bit float
 * WAV, with levels, loudness and an optional plot taken on the way. render() checks the paths,
 * opens the source and, when the loudness is to be matched, makes a first pass that only measures
 * and picks a gain. The final pass runs a fresh processor, applies that gain behind it and hands
 * each block to the meters, the plot and the writer. Target files are replaced only after that
 * pass has succeeded. The summary and the report record read members that render() fills in, so
 * they come after it.
 */
#include "Renderer.h"

#include "DemoSignal.h"
#include "LevelPlot.h"
#include "LoudnessMeter.h"
#include "ParameterText.h"
#include "core/AudioFileCheck.h"
#include "plugins/compressor/Processor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qv::tools
{

using plugins::qvcompressor::Processor;

namespace
{
/** Sample sizes the basic formats' readers convert: 8, 16, 24 and 32-bit integers, 32 and 64-bit floats. */
bool isStandardSampleSize (unsigned int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

double toDb (double linear)
{
    // An amplitude of 1.0 gives 0 dB and 0.5 about -6.02 dB. Zero gives minus infinity instead of
    // a logarithm of zero; dbText shows it as "-inf" and reportNumber makes it null.
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

juce::String dbText (double db)
{
    return std::isfinite (db) ? juce::String (db, 1) : juce::String ("-inf");
}

/** A gain with its sign, e.g. "+3.42 dB". */
juce::String signedDbText (double db)
{
    // A negative number brings its own minus sign, so only the plus has to be added.
    return (db >= 0.0 ? "+" : "") + juce::String (db, 2) + " dB";
}

/** A figure for the report: rounded to a hundredth, null when it is not finite (silence, unmeasurable). */
juce::var reportNumber (double value)
{
    // JSON has no way to write infinity or NaN, hence the null. -18.347 becomes -18.35.
    return std::isfinite (value) ? juce::var (std::round (value * 100.0) / 100.0) : juce::var();
}

/** Where the demo signal itself is written: next to the output, "<output name>-input.wav". */
juce::File demoInputFileFor (const juce::File& output)
{
    return output.getSiblingFile (output.getFileNameWithoutExtension() + "-input.wav");
}

/** A float WAV writer on a temporary file that replaces its target on commit. */
struct PendingWav
{
    // A constructor cannot return a failure, so a file that cannot be opened leaves writer null;
    // callers test that or get false from write(). The temporary file lies beside its target and
    // is deleted with this object if it was not moved into place.
    PendingWav (const juce::File& target, double sampleRate, int channels)
        : temp (target, juce::TemporaryFile::useHiddenFile)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->failedToOpen())
            return;
        // The stream stays with the unique_ptr until the writer exists, so it is still deleted
        // when no writer can be made for this format.
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate,
                                                              (unsigned int) channels, 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    // Ends the file: after this call write() returns false.
    bool commit()
    {
        writer.reset(); // flushes and closes before the rename
        return temp.overwriteTargetFileWithTemporary();
    }

    // Declared before the writer and so destroyed after it: the file is closed by the time the
    // temporary file is deleted, which Windows requires.
    juce::TemporaryFile temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace

Renderer::Renderer (RenderOptions o)
    : options (std::move (o))
{
}

void Renderer::listPresets()
{
    // A processor is built here just to reach its preset manager.
    Processor processor;
    const auto& presets = processor.getPresetManager();
    for (const auto& name : presets.getFactoryPresetNames())
        std::printf ("%s\n", name.toRawUTF8());
    // The text in brackets is not part of the name that --preset takes.
    for (const auto& name : presets.getUserPresetNames())
        std::printf ("%s (user preset)\n", name.toRawUTF8());
}

//==============================================================================
void Renderer::Levels::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* d = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // A single NaN or infinity would stay in the sum for the rest of the file, so such
            // samples are counted apart and left out of peak, sum and sample count.
            if (!std::isfinite (d[i]))
            {
                ++nonFinite;
                continue;
            }
            peak = std::max (peak, std::abs (d[i]));
            // Summed in double, since a float sum would soon lose the small squares of a long
            // file.
            sumOfSquares += (double) d[i] * d[i];
            // Counts the samples of all channels together, so the RMS is an average over them: a
            // steady 0.5 on the left and silence on the right give the root of 0.125, about -9.0
            // dB.
            ++samples;
        }
    }
}

juce::String Renderer::Levels::describe() const
{
    auto text = "peak " + dbText (peakDb()) + " dBFS, RMS " + dbText (rmsDb()) + " dBFS";
    if (nonFinite > 0)
        text << ", " << juce::String (nonFinite) << " non-finite sample" << (nonFinite == 1 ? "" : "s")
             << " (not counted in the levels)";
    return text;
}

double Renderer::Levels::peakDb() const
{
    return toDb (peak);
}

double Renderer::Levels::rmsDb() const
{
    // With no finite sample counted, the division by zero is avoided and the level is minus
    // infinity, as for silence.
    return samples > 0 ? toDb (std::sqrt (sumOfSquares / (double) samples)) : toDb (0.0);
}

juce::var Renderer::Levels::toVar() const
{
    // The returned var owns the object; reportRecord adds the loudness figures to this same
    // object.
    auto* object = new juce::DynamicObject();
    object->setProperty ("peakDbfs", reportNumber (peakDb()));
    object->setProperty ("rmsDbfs", reportNumber (rmsDb()));
    object->setProperty ("nonFiniteSamples", nonFinite);
    return object;
}

juce::String Renderer::Loudness::describe() const
{
    // Figures that could not be measured arrive as non-finite values and are shown as words, "-"
    // or "-inf".
    return (std::isfinite (integratedLufs) ? juce::String (integratedLufs, 1) + " LUFS"
                                           : juce::String ("too quiet or too short to measure")) +
           ", range " + (std::isfinite (rangeLu) ? juce::String (rangeLu, 1) + " LU" : juce::String ("-")) +
           ", true peak " + dbText (truePeakDbtp) + " dBTP";
}

//==============================================================================
juce::Result Renderer::checkFiles() const
{
    // Shared by the output and the plot. Both are tested before any audio is read, so a mistyped
    // folder does not surface only at the end of a long render.
    auto folderOf = [] (const juce::File& f, const char* what) -> juce::Result
    {
        if (!f.getParentDirectory().isDirectory())
            return juce::Result::fail (juce::String ("folder for the ") + what +
                                       " does not exist: " + f.getParentDirectory().getFullPathName());
        if (f.isDirectory())
            return juce::Result::fail (juce::String ("the ") + what + " is a folder: " + f.getFullPathName());
        return juce::Result::ok();
    };

    if (!options.output.hasFileExtension ("wav"))
        return juce::Result::fail ("the output must be a .wav file: " + options.output.getFullPathName());
    if (auto r = folderOf (options.output, "output"); r.failed())
        return r;

    if (!options.usesDemo())
    {
        if (!options.input().existsAsFile())
            return juce::Result::fail ("input file not found: " + options.input().getFullPathName());
        if (options.input() == options.output)
            return juce::Result::fail ("the output would overwrite the input: " +
                                       options.output.getFullPathName());
    }
    else if (demoInputFileFor (options.output) == options.plot)
        return juce::Result::fail ("the plot would overwrite the demo input: " +
                                   options.plot.getFullPathName());

    if (options.plot != juce::File())
    {
        if (!options.plot.hasFileExtension ("png"))
            return juce::Result::fail ("the plot must be a .png file: " + options.plot.getFullPathName());
        if (auto r = folderOf (options.plot, "plot"); r.failed())
            return r;
        // For the demo, input() is an empty File, which cannot equal a plot path that was given;
        // the demo's own WAV is compared above.
        if (options.plot == options.output || options.plot == options.input())
            return juce::Result::fail ("the plot would overwrite an audio file: " +
                                       options.plot.getFullPathName());
    }
    return juce::Result::ok();
}

juce::Result Renderer::applySetting (Processor& processor, const juce::String& id,
                                     const juce::String& valueText)
{
    auto& apvts = processor.getStateManager().apvts;
    auto* parameter = apvts.getParameter (id);
    if (parameter == nullptr)
    {
        // Lists the known ids in the message, so that a misspelt one can be corrected from it.
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                ids.add (withId->paramID);
        return juce::Result::fail ("unknown parameter \"" + id +
                                   "\" (parameters: " + ids.joinIntoString (", ") + ")");
    }

    float value = 0.0f;
    if (auto r = ParameterText::toPlainValue (*parameter, valueText, value); r.failed())
        return r;

    // The parameter takes a normalised value: in a linear range from -60 to 0, -24 becomes 0.6.
    // The notifying call is used so that listeners, among them the parameter tree, learn of the
    // change.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return juce::Result::ok();
}

// Loads the preset first and puts the settings on top in the order given, so --set overrides the
// preset and the last of two settings for one id wins. Without either, the processor keeps its
// initial values.
juce::Result Renderer::configure (Processor& processor) const
{
    // A preset is named, or given as a path to its file.
    auto& presets = processor.getPresetManager();
    const auto& preset = options.preset;
    // A slash or backslash anywhere makes it a path, so a preset with one in its name cannot be
    // picked by name. A path without either is recognised by its extension.
    const bool isPath =
        preset.endsWithIgnoreCase (".qvpreset") || preset.containsChar ('/') || preset.containsChar ('\\');
    if (isPath)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (preset);
        if (!file.existsAsFile())
            return juce::Result::fail ("preset file not found: " + file.getFullPathName());
        if (!presets.loadPresetFile (file))
            return juce::Result::fail ("not a readable preset file: " + file.getFullPathName());
    }
    else if (preset.isNotEmpty() && !presets.loadPreset (preset))
        return juce::Result::fail ("unknown preset \"" + preset + "\" (see --list-presets)");

    for (const auto& [id, value] : options.settings)
        if (auto r = applySetting (processor, id, value); r.failed())
            return r;

    return juce::Result::ok();
}

// Gives values in the parameter's own unit rather than 0 to 1, rounded to three decimals so that a
// float holding 0.1 is reported as 0.1 and not with its rounding error.
juce::var Renderer::parameterValues (Processor& processor)
{
    auto* values = new juce::DynamicObject();
    for (auto* p : processor.getParameters())
    {
        // Tested before the general case because a bool parameter is a ranged one too and would
        // otherwise be reported as a number.
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            values->setProperty (toggle->paramID, toggle->get());
        else if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const double plain = ranged->convertFrom0to1 (ranged->getValue());
            values->setProperty (ranged->paramID, std::round (plain * 1000.0) / 1000.0);
        }
    }
    return values;
}

juce::String Renderer::describeParameters (Processor& processor)
{
    // Uses the text each parameter shows for itself, where parameterValues gives bare numbers and
    // booleans.
    juce::StringArray parts;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parts.add (ranged->paramID + " " + ranged->getCurrentValueAsText() +
                       (ranged->getLabel().isNotEmpty() ? " " + ranged->getLabel() : juce::String()));
    return parts.joinIntoString (", ");
}

// Called after each block but redraws only when the whole percentage has changed. done and total
// count samples over all passes, so the bar runs once from start to end even with a measuring
// pass.
void Renderer::showProgress (juce::int64 done, juce::int64 total)
{
    const int percent = total > 0 ? (int) (100 * done / total) : 100;
    if (percent == lastPercent)
        return;
    lastPercent = percent;

    constexpr int width = 40;
    // Rounds down: 37 percent fills 14 of the 40 places and leaves 26 dots.
    const int filled = percent * width / 100;
    std::fprintf (stderr, "\rrendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), percent);
    // The percentage is rounded down as well, so it reaches 100 only when done reaches total, and
    // the line is ended once.
    if (done >= total)
        std::fprintf (stderr, "\n");
    std::fflush (stderr);
}

//==============================================================================
juce::Result Renderer::run()
{
    const auto result = render();
    if (result.wasOk())
        printSummary();
    return result;
}

// What a pass reads from: a null reader means the demo buffer, and the defaults for rate and
// channels are those of the demo. Blocks are fetched by position, so the same Source serves the
// measuring pass and the final one.
struct Renderer::Source
{
    juce::AudioBuffer<float> demo;
    std::unique_ptr<juce::AudioFormatReader> reader;
    double sampleRate = DemoSignal::sampleRate;
    int channels = 2;
    juce::int64 length = 0;
};

// Fills in the source or refuses it. After success the later code relies on one or two channels, a
// rate from 8000 to 768000 Hz and a length above zero, for instance when it divides by the rate.
juce::Result Renderer::openSource (Source& source) const
{
    if (options.usesDemo())
    {
        source.demo = DemoSignal::create();
        source.length = source.demo.getNumSamples();
        return juce::Result::ok();
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = options.input().createInputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot open " + options.input().getFullPathName());
    // The readers trust the sizes a header claims; a hostile one would make them allocate
    // gigabytes and stall before a single sample is read.
    if (const auto fault = core::AudioFileCheck::findFault (*stream); fault.isNotEmpty())
        return juce::Result::fail (options.input().getFullPathName() + ": " + fault);
    source.reader.reset (formats.createReaderFor (std::move (stream)));
    if (source.reader == nullptr)
        return juce::Result::fail ("cannot read audio from " + options.input().getFullPathName() +
                                   " (not a WAV, AIFF, FLAC or Ogg file?)");
    source.sampleRate = source.reader->sampleRate;
    source.channels = (int) source.reader->numChannels;
    source.length = source.reader->lengthInSamples;
    if (source.channels < 1 || source.channels > 2)
        return juce::Result::fail ("only mono and stereo files can be rendered; " +
                                   options.input().getFileName() + " has " + juce::String (source.channels) +
                                   " channels");
    if (source.sampleRate < 8000.0 || source.sampleRate > 768000.0)
        return juce::Result::fail ("unsupported sample rate " + juce::String (source.sampleRate) + " Hz in " +
                                   options.input().getFileName());
    if (source.length <= 0)
        return juce::Result::fail (options.input().getFileName() + " holds no audio");
    // A header may claim any sample size; the readers convert the standard ones only, and the
    // AIFF reader never ends on a frame larger than its buffer.
    if (!isStandardSampleSize (source.reader->bitsPerSample))
        return juce::Result::fail ("unsupported sample size of " +
                                   juce::String (source.reader->bitsPerSample) + " bits in " +
                                   options.input().getFileName());
    return juce::Result::ok();
}

// Used for both passes, so the measuring pass runs with the same settings, layout and block size
// as the final one. The parameters are set before prepareToPlay, so the processor is prepared with
// the values it will run with.
juce::Result Renderer::prepare (Processor& processor, const Source& source) const
{
    if (auto r = configure (processor); r.failed())
        return r;

    processor.setPlayConfigDetails (source.channels, source.channels, source.sampleRate, options.blockSize);
    processor.prepareToPlay (source.sampleRate, options.blockSize);
    // Takes the reduction readings once and drops them, so that the first one used by render()
    // belongs to the first block.
    for (auto& slot : processor.getMeterFeed().gainReductionDb)
        core::meter::take (slot);
    return juce::Result::ok();
}

// Sends the whole source through the processor once. Processing is in place: beforeProcessing sees
// a block's input, and afterProcessing finds the output in the same memory. A failure in a read or
// in either handler ends the pass at once.
juce::Result Renderer::runPass (Source& source, Processor& processor, int pass,
                                const BlockHandler& beforeProcessing, const BlockHandler& afterProcessing)
{
    // Render in host-sized blocks, as a host would.
    const int block = options.blockSize;
    juce::AudioBuffer<float> buffer (source.channels, block);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < source.length; position += block)
    {
        const int n = (int) std::min ((juce::int64) block, source.length - position);
        // The view shares the buffer's memory but is only as long as the samples left, so nothing
        // stale is processed or written at the end: 1000 samples in blocks of 512 give views of
        // 512 and 488.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), source.channels, 0, n);

        if (source.reader != nullptr)
        {
            if (!source.reader->read (&view, 0, n, position, true, source.channels > 1))
                return juce::Result::fail ("reading " + options.input().getFileName() + " failed at sample " +
                                           juce::String (position));
        }
        else
        {
            for (int ch = 0; ch < source.channels; ++ch)
                view.copyFrom (ch, 0, source.demo, ch, (int) position, n);
        }

        if (auto r = beforeProcessing (view, position); r.failed())
            return r;
        processor.processBlock (view, midi);
        if (auto r = afterProcessing (view, position); r.failed())
            return r;

        // With two passes, the end of pass 0 stands at 50 percent.
        if (showBar)
            showProgress (pass * source.length + position + n, passes * source.length);
    }
    return juce::Result::ok();
}

// Sets either gainDb or unmatchedReason. Loudness that cannot be measured is no failure: the gain
// stays at 0 dB, the file is still rendered and warnings() gives the reason. With the input at
// -18.2 LUFS and the output at -21.0, matching gives +2.8 dB and a target of -16 gives +5.0 dB.
juce::Result Renderer::chooseLoudnessGain (Source& source)
{
    // The gain comes after the processor, so it does not change what the processor does: one pass
    // without it tells how loud the output is.
    Processor processor;
    // This processor ends with the function and render() makes another, so no state from the
    // measuring pass reaches the final output.
    if (auto r = prepare (processor, source); r.failed())
        return r;

    LoudnessMeter in (source.channels, source.sampleRate, LoudnessMeter::Scope::integrated);
    LoudnessMeter out (source.channels, source.sampleRate, LoudnessMeter::Scope::integrated);
    // Makes a block handler for the given meter. The handler holds a reference, so the meter must
    // outlive the pass, as in and out do here.
    const auto measure = [] (LoudnessMeter& meter)
    {
        return [&meter] (juce::AudioBuffer<float>& block, juce::int64)
        {
            meter.add (block, block.getNumSamples());
            return juce::Result::ok();
        };
    };
    if (auto r = runPass (source, processor, 0, measure (in), measure (out)); r.failed())
        return r;

    const double seconds = (double) source.length / source.sampleRate;
    const double inputLufs = in.integratedLufs(), outputLufs = out.integratedLufs();
    auto tooQuiet = [] (const char* side)
    {
        return juce::String ("the ") + side +
               " is silent or too quiet to measure its loudness (below the -70 LUFS gate)";
    };

    // The order picks the most telling reason. Silence at the input usually means silence at the
    // output, so the input is named first where both fail. With a target, an input that cannot be
    // measured does not matter as long as the output can.
    if (seconds < LoudnessMeter::shortestMeasurableSeconds)
        unmatchedReason = "the input is too short to measure its loudness (" + juce::String (seconds, 2) +
                          " s, at least " + juce::String (LoudnessMeter::shortestMeasurableSeconds, 1) +
                          " s)";
    else if (options.matchLoudness && !std::isfinite (inputLufs))
        unmatchedReason = tooQuiet ("input");
    else if (!std::isfinite (outputLufs))
        unmatchedReason = tooQuiet (std::isfinite (inputLufs) ? "output" : "input");
    else
        gainDb = (options.matchLoudness ? inputLufs : *options.targetLufs) - outputLufs;
    return juce::Result::ok();
}

juce::Result Renderer::render()
{
    // Cleared first, so a run that fails early leaves no figures from a previous one for the
    // report. chooseLoudnessGain sets only one of the gain and the reason, so both must start out
    // neutral.
    rendered = false;
    gainDb = 0.0;
    unmatchedReason = {};

    if (auto r = checkFiles(); r.failed())
        return r;

    Source source;
    if (auto r = openSource (source); r.failed())
        return r;
    const double sampleRate = source.sampleRate;
    const int channels = source.channels;

    // The progress bar redraws one line in place, so it is only drawn on a terminal.
#if JUCE_WINDOWS
    const bool onTerminal = _isatty (_fileno (stderr)) != 0;
#else
    const bool onTerminal = isatty (fileno (stderr)) != 0;
#endif
    // Only sources longer than ten seconds get a bar; at 48000 Hz that is more than 480000
    // samples.
    showBar = options.showProgress && onTerminal && source.length > (juce::int64) (sampleRate * 10.0);
    // Must be set before chooseLoudnessGain, whose pass already uses it to work out the progress.
    passes = options.matchesLevel() ? 2 : 1;
    // No percentage equals -1, so the first call draws the bar even at 0 percent.
    lastPercent = -1;

    if (options.matchesLevel())
        if (auto r = chooseLoudnessGain (source); r.failed())
            return r;

    Processor processor;
    if (auto r = prepare (processor, source); r.failed())
        return r;
    auto& feed = processor.getMeterFeed();

    // Opened before the final pass, so a place that cannot be written to is reported before that
    // work is done.
    PendingWav output (options.output, sampleRate, channels);
    if (output.writer == nullptr)
        return juce::Result::fail ("cannot write " + options.output.getFullPathName());

    std::unique_ptr<PendingWav> demoInput;
    if (options.usesDemo())
    {
        demoInput = std::make_unique<PendingWav> (demoInputFileFor (options.output), sampleRate, channels);
        // Also false when the file could not be opened, so no separate test of the writer is
        // needed. The demo stays in its temporary file until the output has been moved into place.
        if (!demoInput->write (source.demo, source.demo.getNumSamples()))
            return juce::Result::fail ("cannot write " + demoInputFileFor (options.output).getFullPathName());
    }

    inputLevels = {};
    outputLevels = {};
    LevelPlot plot;
    deepestReductionDb = 0.0f;
    LoudnessMeter inputMeter (channels, sampleRate, LoudnessMeter::Scope::everything);
    LoudnessMeter outputMeter (channels, sampleRate, LoudnessMeter::Scope::everything);
    // Decibels to a factor: +6 dB gives about 1.995. A gain of 0 dB gives exactly 1, for which
    // afterProcessing leaves the samples untouched.
    const auto gain = (float) std::pow (10.0, gainDb / 20.0);

    // The plot takes a short-term loudness reading every 100 ms (or every block, when blocks are longer).
    const bool plotting = options.plot != juce::File();
    const auto readingStep = std::max ((juce::int64) 1, (juce::int64) std::lround (sampleRate / 10.0));
    juce::int64 nextReading = readingStep;

    const auto beforeProcessing = [&] (juce::AudioBuffer<float>& block, juce::int64)
    {
        // The input has to be measured here, since the processor is about to overwrite the block.
        inputLevels.add (block, block.getNumSamples());
        inputMeter.add (block, block.getNumSamples());
        return juce::Result::ok();
    };

    const auto afterProcessing = [&] (juce::AudioBuffer<float>& block, juce::int64 position)
    {
        const int n = block.getNumSamples();
        if (gain != 1.0f)
            block.applyGain (gain);
        // Measured after the gain, so the figures describe the file as it is written.
        outputLevels.add (block, n);
        outputMeter.add (block, n);

        // These peaks come from the processor's own meters, the louder channel counting. They do
        // not include the loudness gain, which is why the plot gets outPeak times gain.
        const float inPeak =
            std::max (core::meter::take (feed.input.peak[0]), core::meter::take (feed.input.peak[1]));
        const float outPeak =
            std::max (core::meter::take (feed.output.peak[0]), core::meter::take (feed.output.peak[1]));
        const float reduction = core::meter::take (feed.gainReductionDb[0]);
        core::meter::take (feed.gainReductionDb[1]);
        // Reduction counts as negative decibels, so the deepest is the minimum, and 0 means there
        // was none.
        deepestReductionDb = std::min (deepestReductionDb, reduction);
        // The time at the end of the block, not at its start.
        const double seconds = (double) (position + n) / sampleRate;
        plot.add (seconds, inPeak, outPeak * gain, reduction);

        if (plotting && position + n >= nextReading)
        {
            plot.addLoudness (seconds, (float) inputMeter.shortTermLufs(),
                              (float) outputMeter.shortTermLufs());
            // Moves on to the next multiple of the step. At 48000 Hz the step is 4800: with blocks
            // of 512 the first reading falls at 5120 and the next is due at 9600. A block of 65536
            // passes many steps but gives one reading, with the next due at 67200.
            nextReading = ((position + n) / readingStep + 1) * readingStep;
        }

        if (!output.write (block, n))
            return juce::Result::fail ("writing " + options.output.getFullPathName() + " failed");
        return juce::Result::ok();
    };

    // The index of the last pass: 1 after a measuring pass, so the bar goes on from the middle,
    // otherwise 0.
    if (auto r = runPass (source, processor, passes - 1, beforeProcessing, afterProcessing); r.failed())
        return r;

    // Everything rendered: draw the plot, then put all files in place.
    juce::MemoryOutputStream png;
    // The image is built in memory, so a failure to draw it returns before any target file has
    // been replaced.
    if (plotting)
    {
        const auto title =
            "QvCompressor  " + (options.preset.isNotEmpty() ? options.preset : juce::String ("(settings)")) +
            "  -  " + (options.usesDemo() ? juce::String ("demo signal") : options.input().getFileName());
        if (!juce::PNGImageFormat().writeImageToStream (plot.render (1200, 560, title), png))
            return juce::Result::fail ("cannot draw the plot");
    }

    juce::Array<juce::File> written;
    // Deletes what has already been moved into place, so a failure further on does not leave an
    // incomplete set of results behind. The output goes first and has nothing to undo.
    auto undo = [&written]
    {
        for (auto& f : written)
            f.deleteFile();
    };

    if (!output.commit())
        return juce::Result::fail ("cannot move the result into place: " + options.output.getFullPathName());
    written.add (options.output);

    if (demoInput != nullptr)
    {
        if (!demoInput->commit())
        {
            undo();
            return juce::Result::fail ("cannot write " + demoInputFileFor (options.output).getFullPathName());
        }
        written.add (demoInputFileFor (options.output));
    }

    if (plotting && !options.plot.replaceWithData (png.getData(), png.getDataSize()))
    {
        undo();
        return juce::Result::fail ("cannot write the plot: " + options.plot.getFullPathName());
    }

    // The figures are stored only once all files are in place, and rendered is set last, so it
    // vouches for the whole set.
    renderedSampleRate = sampleRate;
    renderedChannels = channels;
    renderedSeconds = (double) source.length / sampleRate;
    // Read back from the processor, so the text shows the values in effect after preset, settings
    // and clamping, not what was typed.
    parametersText = describeParameters (processor) + ", block " + juce::String (options.blockSize);
    parametersVar = parameterValues (processor);
    inputLoudness = {inputMeter.integratedLufs(), inputMeter.rangeLu(), inputMeter.truePeakDbtp()};
    outputLoudness = {outputMeter.integratedLufs(), outputMeter.rangeLu(), outputMeter.truePeakDbtp()};
    rendered = true;
    return juce::Result::ok();
}

void Renderer::printSummary() const
{
    // Pads the label to nine characters so that the texts line up; the empty label continues the
    // loudness entry. File names are passed as arguments, so a "%" in one is printed as it stands.
    auto line = [] (const char* label, const juce::String& text)
    { std::printf ("%-9s %s\n", label, text.toRawUTF8()); };
    line ("input",
          (options.usesDemo() ? demoInputFileFor (options.output).getFullPathName() + " (built-in demo)"
                              : options.input().getFullPathName()) +
              ", " + juce::String (renderedSampleRate, 0) + " Hz, " + juce::String (renderedChannels) +
              " ch, " + juce::String (renderedSeconds, 2) + " s");
    line ("output", options.output.getFullPathName() + " (32-bit float WAV)");
    if (options.plot != juce::File())
        line ("plot", options.plot.getFullPathName());
    if (options.preset.isNotEmpty())
        line ("preset", options.preset);
    line ("settings", parametersText);
    line ("in", inputLevels.describe());
    line ("out", outputLevels.describe());
    line ("max GR", dbText (deepestReductionDb) + " dB");
    line ("loudness", "in  " + inputLoudness.describe());
    line ("", "out " + outputLoudness.describe());
    if (options.matchesLevel())
        line ("gain", gainDescription());

    // Warnings go to stderr, apart from the figures on stdout.
    for (const auto& warning : warnings())
        std::fprintf (stderr, "qv_render: warning: %s\n", warning.toRawUTF8());
}

// The printSummary figures as a single line for the caller to print. Settings and warnings are not
// part of it, so a caller that wants the latter has to ask warnings().
juce::String Renderer::summaryLine() const
{
    return (options.usesDemo() ? juce::String ("demo") : options.input().getFileName()) + " -> " +
           options.output.getFullPathName() + ": " + juce::String (renderedSeconds, 2) + " s, in " +
           inputLevels.describe() + "; out " + outputLevels.describe() + "; max GR " +
           dbText (deepestReductionDb) + " dB; loudness in " + inputLoudness.describe() + "; out " +
           outputLoudness.describe() +
           (options.matchesLevel() ? "; gain " + gainDescription() : juce::String());
}

// Call it only when matchesLevel() is true, as both callers do: without --match-loudness it reads
// targetLufs, which must then hold a value.
juce::String Renderer::gainDescription() const
{
    if (unmatchedReason.isNotEmpty())
        return "none (" + unmatchedReason + ")";
    return signedDbText (gainDb) +
           (options.matchLoudness
                ? ", the output matched to the input's " + juce::String (inputLoudness.integratedLufs, 1) +
                      " LUFS"
                : ", the output brought to the target of " + juce::String (*options.targetLufs, 1) + " LUFS");
}

juce::StringArray Renderer::warnings() const
{
    juce::StringArray list;
    if (const auto clip = clipWarning(); clip.isNotEmpty())
        list.add (clip);
    // Without a gain the reason is reported; with one, the true peak is checked as well, because
    // it can exceed 0 dBTP between samples while the sample peak stays below full scale.
    if (unmatchedReason.isNotEmpty())
        list.add (options.output.getFileName() + " has no loudness gain: " + unmatchedReason);
    else if (options.matchesLevel() && outputLoudness.truePeakDbtp > 0.0)
        list.add ("with the loudness gain of " + signedDbText (gainDb) + " the true peak of " +
                  options.output.getFileName() + " is +" + juce::String (outputLoudness.truePeakDbtp, 2) +
                  " dBTP, above 0 dBTP");
    return list;
}

juce::var Renderer::reportRecord (const juce::Result& result) const
{
    // The result comes from the caller, so both are needed: rendered rules out a job whose
    // render() never finished, and the result a failure reported for it.
    const bool ok = rendered && result.wasOk();
    // A failed job keeps the same keys as a good one, with null in place of its figures, so
    // readers of the report need not cope with absent fields.
    auto side = [ok] (const Levels& levels, const Loudness& loudness) -> juce::var
    {
        if (!ok)
            return {};
        auto figures = levels.toVar();
        figures.getDynamicObject()->setProperty ("integratedLufs", reportNumber (loudness.integratedLufs));
        figures.getDynamicObject()->setProperty ("loudnessRangeLu", reportNumber (loudness.rangeLu));
        figures.getDynamicObject()->setProperty ("truePeakDbtp", reportNumber (loudness.truePeakDbtp));
        return figures;
    };
    auto whenRendered = [ok] (const juce::var& value) { return ok ? value : juce::var(); };

    juce::Array<juce::var> errors, warningList;
    if (result.failed())
        errors.add (result.getErrorMessage());
    // Warnings are built from the measured levels, which mean nothing after a failure.
    if (ok)
        for (const auto& warning : warnings())
            warningList.add (warning);

    auto* record = new juce::DynamicObject();
    record->setProperty ("name", options.usesDemo() ? juce::String ("demo") : options.input().getFileName());
    record->setProperty (
        "inputFile",
        (options.usesDemo() ? demoInputFileFor (options.output) : options.input()).getFullPathName());
    record->setProperty ("outputFile", options.output.getFullPathName());
    record->setProperty ("preset", options.preset.isNotEmpty() ? juce::var (options.preset) : juce::var());
    record->setProperty ("settings", whenRendered (parametersVar));
    record->setProperty ("blockSize", options.blockSize);
    // A whole rate is written as an integer, 48000 and not 48000.0; a fractional one stays as it
    // is.
    const auto wholeRate = (int) renderedSampleRate;
    record->setProperty ("sampleRate",
                         whenRendered (wholeRate == renderedSampleRate ? juce::var (wholeRate)
                                                                       : juce::var (renderedSampleRate)));
    record->setProperty ("channels", whenRendered (renderedChannels));
    record->setProperty ("seconds", whenRendered (reportNumber (renderedSeconds)));
    record->setProperty ("input", side (inputLevels, inputLoudness));
    record->setProperty ("output", side (outputLevels, outputLoudness));
    record->setProperty ("maxGainReductionDb", whenRendered (reportNumber (deepestReductionDb)));
    record->setProperty ("levelMatching",
                         options.matchLoudness ? "input" : (options.targetLufs ? "target" : "none"));
    record->setProperty ("targetLufs", options.targetLufs ? juce::var (*options.targetLufs) : juce::var());
    record->setProperty ("gainDb", whenRendered (reportNumber (gainDb)));
    record->setProperty ("errors", errors);
    record->setProperty ("warnings", warningList);
    return record;
}

// Empty when nothing exceeds full scale; a peak of exactly 1.0 still counts as within it.
juce::String Renderer::clipWarning() const
{
    // A float WAV keeps levels above full scale, but most players and converters clip them.
    if (outputLevels.peak <= 1.0f)
        return {};
    // Above 1.0 the decibel value is not negative, so the message can put the plus in front: a
    // peak of 1.5 reads "+3.5 dBFS".
    const auto over = dbText (outputLevels.peakDb());
    return options.output.getFileName() + " peaks at +" + over + " dBFS, " + over + " dB above full scale";
}

} // namespace qv::tools
