#include "Renderer.h"

#include "DemoSignal.h"
#include "LevelPlot.h"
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
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

juce::String dbText (double db)
{
    return std::isfinite (db) ? juce::String (db, 1) : juce::String ("-inf");
}

/** Where the demo signal itself is written: next to the output, "<output name>-input.wav". */
juce::File demoInputFileFor (const juce::File& output)
{
    return output.getSiblingFile (output.getFileNameWithoutExtension() + "-input.wav");
}

/** A float WAV writer on a temporary file that replaces its target on commit. */
struct PendingWav
{
    PendingWav (const juce::File& target, double sampleRate, int channels)
        : temp (target, juce::TemporaryFile::useHiddenFile)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->failedToOpen())
            return;
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate,
                                                              (unsigned int) channels, 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
    }

    bool write (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    }

    bool commit()
    {
        writer.reset(); // flushes and closes before the rename
        return temp.overwriteTargetFileWithTemporary();
    }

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
    Processor processor;
    const auto& presets = processor.getPresetManager();
    for (const auto& name : presets.getFactoryPresetNames())
        std::printf ("%s\n", name.toRawUTF8());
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
            if (!std::isfinite (d[i]))
            {
                ++nonFinite;
                continue;
            }
            peak = std::max (peak, std::abs (d[i]));
            sumOfSquares += (double) d[i] * d[i];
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
    return samples > 0 ? toDb (std::sqrt (sumOfSquares / (double) samples)) : toDb (0.0);
}

//==============================================================================
juce::Result Renderer::checkFiles() const
{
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

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return juce::Result::ok();
}

juce::Result Renderer::configure (Processor& processor) const
{
    // A preset is named, or given as a path to its file.
    auto& presets = processor.getPresetManager();
    const auto& preset = options.preset;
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

juce::String Renderer::describeParameters (Processor& processor)
{
    juce::StringArray parts;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            parts.add (ranged->paramID + " " + ranged->getCurrentValueAsText() +
                       (ranged->getLabel().isNotEmpty() ? " " + ranged->getLabel() : juce::String()));
    return parts.joinIntoString (", ");
}

void Renderer::showProgress (juce::int64 done, juce::int64 total)
{
    const int percent = total > 0 ? (int) (100 * done / total) : 100;
    if (percent == lastPercent)
        return;
    lastPercent = percent;

    constexpr int width = 40;
    const int filled = percent * width / 100;
    std::fprintf (stderr, "\rrendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), percent);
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

juce::Result Renderer::render()
{
    if (auto r = checkFiles(); r.failed())
        return r;

    // The source: the demo in memory, or a reader on the input file.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> demo;
    double sampleRate = DemoSignal::sampleRate;
    int channels = 2;
    juce::int64 length = 0;

    if (options.usesDemo())
    {
        demo = DemoSignal::create();
        length = demo.getNumSamples();
    }
    else
    {
        auto stream = options.input().createInputStream();
        if (stream == nullptr)
            return juce::Result::fail ("cannot open " + options.input().getFullPathName());
        // The readers trust the sizes a header claims; a hostile one would make them allocate
        // gigabytes and stall before a single sample is read.
        if (const auto fault = core::AudioFileCheck::findFault (*stream); fault.isNotEmpty())
            return juce::Result::fail (options.input().getFullPathName() + ": " + fault);
        reader.reset (formats.createReaderFor (std::move (stream)));
        if (reader == nullptr)
            return juce::Result::fail ("cannot read audio from " + options.input().getFullPathName() +
                                       " (not a WAV, AIFF, FLAC or Ogg file?)");
        sampleRate = reader->sampleRate;
        channels = (int) reader->numChannels;
        length = reader->lengthInSamples;
        if (channels < 1 || channels > 2)
            return juce::Result::fail ("only mono and stereo files can be rendered; " +
                                       options.input().getFileName() + " has " + juce::String (channels) +
                                       " channels");
        if (sampleRate < 8000.0 || sampleRate > 768000.0)
            return juce::Result::fail ("unsupported sample rate " + juce::String (sampleRate) + " Hz in " +
                                       options.input().getFileName());
        if (length <= 0)
            return juce::Result::fail (options.input().getFileName() + " holds no audio");
        // A header may claim any sample size; the readers convert the standard ones only, and the
        // AIFF reader never ends on a frame larger than its buffer.
        if (!isStandardSampleSize (reader->bitsPerSample))
            return juce::Result::fail ("unsupported sample size of " + juce::String (reader->bitsPerSample) +
                                       " bits in " + options.input().getFileName());
    }

    Processor processor;
    if (auto r = configure (processor); r.failed())
        return r;

    const int block = options.blockSize;
    processor.setPlayConfigDetails (channels, channels, sampleRate, block);
    processor.prepareToPlay (sampleRate, block);
    auto& feed = processor.getMeterFeed();
    for (auto& slot : feed.gainReductionDb)
        core::meter::take (slot);

    PendingWav output (options.output, sampleRate, channels);
    if (output.writer == nullptr)
        return juce::Result::fail ("cannot write " + options.output.getFullPathName());

    std::unique_ptr<PendingWav> demoInput;
    if (options.usesDemo())
    {
        demoInput = std::make_unique<PendingWav> (demoInputFileFor (options.output), sampleRate, channels);
        if (!demoInput->write (demo, demo.getNumSamples()))
            return juce::Result::fail ("cannot write " + demoInputFileFor (options.output).getFullPathName());
    }

    // Render in host-sized blocks, as a host would.
    // The progress bar redraws one line in place, so it is only drawn on a terminal.
#if JUCE_WINDOWS
    const bool onTerminal = _isatty (_fileno (stderr)) != 0;
#else
    const bool onTerminal = isatty (fileno (stderr)) != 0;
#endif
    const bool showBar = options.showProgress && onTerminal && length > (juce::int64) (sampleRate * 10.0);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    inputLevels = {};
    outputLevels = {};
    LevelPlot plot;
    deepestReductionDb = 0.0f;

    for (juce::int64 position = 0; position < length; position += block)
    {
        const int n = (int) std::min ((juce::int64) block, length - position);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);

        if (reader != nullptr)
        {
            if (!reader->read (&view, 0, n, position, true, channels > 1))
                return juce::Result::fail ("reading " + options.input().getFileName() + " failed at sample " +
                                           juce::String (position));
        }
        else
        {
            for (int ch = 0; ch < channels; ++ch)
                view.copyFrom (ch, 0, demo, ch, (int) position, n);
        }

        inputLevels.add (view, n);
        processor.processBlock (view, midi);
        outputLevels.add (view, n);

        const float inPeak =
            std::max (core::meter::take (feed.input.peak[0]), core::meter::take (feed.input.peak[1]));
        const float outPeak =
            std::max (core::meter::take (feed.output.peak[0]), core::meter::take (feed.output.peak[1]));
        const float reduction = core::meter::take (feed.gainReductionDb[0]);
        core::meter::take (feed.gainReductionDb[1]);
        deepestReductionDb = std::min (deepestReductionDb, reduction);
        plot.add ((double) (position + n) / sampleRate, inPeak, outPeak, reduction);

        if (!output.write (view, n))
            return juce::Result::fail ("writing " + options.output.getFullPathName() + " failed");

        if (showBar)
            showProgress (position + n, length);
    }

    // Everything rendered: draw the plot, then put all files in place.
    juce::MemoryOutputStream png;
    if (options.plot != juce::File())
    {
        const auto title =
            "QvCompressor  " + (options.preset.isNotEmpty() ? options.preset : juce::String ("(settings)")) +
            "  -  " + (options.usesDemo() ? juce::String ("demo signal") : options.input().getFileName());
        if (!juce::PNGImageFormat().writeImageToStream (plot.render (1200, 560, title), png))
            return juce::Result::fail ("cannot draw the plot");
    }

    juce::Array<juce::File> written;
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

    if (options.plot != juce::File() && !options.plot.replaceWithData (png.getData(), png.getDataSize()))
    {
        undo();
        return juce::Result::fail ("cannot write the plot: " + options.plot.getFullPathName());
    }

    renderedSampleRate = sampleRate;
    renderedChannels = channels;
    renderedSeconds = (double) length / sampleRate;
    parametersText = describeParameters (processor) + ", block " + juce::String (block);
    return juce::Result::ok();
}

void Renderer::printSummary() const
{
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

    if (const auto warning = clipWarning(); warning.isNotEmpty())
        std::fprintf (stderr, "qv_render: warning: %s\n", warning.toRawUTF8());
}

juce::String Renderer::summaryLine() const
{
    return (options.usesDemo() ? juce::String ("demo") : options.input().getFileName()) + " -> " +
           options.output.getFullPathName() + ": " + juce::String (renderedSeconds, 2) + " s, in " +
           inputLevels.describe() + "; out " + outputLevels.describe() + "; max GR " +
           dbText (deepestReductionDb) + " dB";
}

juce::String Renderer::clipWarning() const
{
    // A float WAV keeps levels above full scale, but most players and converters clip them.
    if (outputLevels.peak <= 1.0f)
        return {};
    const auto over = dbText (outputLevels.peakDb());
    return options.output.getFileName() + " peaks at +" + over + " dBFS, " + over + " dB above full scale";
}

} // namespace qv::tools
