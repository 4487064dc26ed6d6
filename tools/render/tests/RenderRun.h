#pragma once

// Runs qv_render as a user does, and writes and reads the audio files its tests use.

#include "tests/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

#include <sys/wait.h>

namespace qv::test
{

/** A fresh, empty folder for the running test, under the run's scratch folder. */
inline juce::File renderScratchFolder()
{
    return freshTestFolder ("render");
}

struct RenderRun
{
    int exitCode = -1;
    juce::String out, err;
};

/** Runs qv_render in `folder` with the arguments (each single-quoted) and its own configuration home. */
inline RenderRun runRender (const juce::File& folder, const juce::StringArray& args)
{
    juce::String command ("cd '" + folder.getFullPathName() + "' && XDG_CONFIG_HOME='" +
                          folder.getChildFile ("config").getFullPathName() + "' '" QV_RENDER_PATH "'");
    for (const auto& a : args)
        command << " '" << a << "'";
    command << " > out.txt 2> err.txt";

    RenderRun run;
    const auto status = std::system (command.toRawUTF8());
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = folder.getChildFile ("out.txt").loadFileAsString();
    run.err = folder.getChildFile ("err.txt").loadFileAsString();
    return run;
}

/** Writes the buffer as a 32-bit float WAV. */
inline void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** The whole of an audio file, with its sample rate; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return buffer;
}

} // namespace qv::test
