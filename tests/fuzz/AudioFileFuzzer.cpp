// Bytes as an audio file opened the way the renderer opens its input: every basic format's reader
// picks the file apart, then the first blocks are read as the renderer reads them.
#include "FuzzEnvironment.h"
#include "core/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    static auto& formats = []() -> juce::AudioFormatManager&
    {
        auto* manager = new juce::AudioFormatManager();
        manager->registerBasicFormats();
        return *manager;
    }();

    // The renderer refuses a file whose chunk headers claim more than the file holds before any
    // reader sees it.
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    if (qv::core::AudioFileCheck::findFault (*stream).isNotEmpty())
        return 0;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return 0;

    // The renderer's own limits: mono or stereo, a sane rate, some audio, a standard sample size.
    const auto channels = (int) reader->numChannels;
    const auto bits = reader->bitsPerSample;
    if (channels < 1 || channels > 2 || reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0 ||
        reader->lengthInSamples <= 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64))
        return 0;

    // The framework's FLAC sample conversion shifts negative samples left, which C++17 leaves
    // undefined; every real FLAC file with a negative sample does it, so only its header is read here.
    if (reader->getFormatName().containsIgnoreCase ("FLAC"))
        return 0;

    constexpr int block = 512;
    juce::AudioBuffer<float> buffer (channels, block);
    const auto length = juce::jmin (reader->lengthInSamples, (juce::int64) 8 * block);
    for (juce::int64 position = 0; position < length; position += block)
    {
        const int n = (int) juce::jmin ((juce::int64) block, length - position);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
        if (!reader->read (&view, 0, n, position, true, channels > 1))
            break;
    }
    return 0;
}
