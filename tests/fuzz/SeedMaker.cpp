// Writes the fuzzers' structured seeds into one folder per fuzzer: the real documents (the embedded
// layout description, a saved host state, a saved preset) and variants of them with a numeric field
// replaced by an extreme value, so fuzzing starts deep inside well-formed documents; plus settings
// texts, typed values and small audio files of every basic format.
//   qv_fuzz_seeds <output folder> <preset file>
#include "FieldExtremes.h"
#include "FuzzEnvironment.h"

#include "BinaryData.h"
#include "plugins/compressor/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <iterator>

using qv::fuzz::FieldExtremes;

namespace
{
// Creates the folder on demand and replaces a file of the same name, so names must differ within a
// folder, even between two makers that share it.
void write (const juce::File& folder, const juce::String& name, const void* data, size_t size)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void writeText (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the file ends with the last character of
    // the text.
    write (folder, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The embedded document, then every fifth number with the values taken in turn. */
int layoutSeeds (const juce::File& folder)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("layout_json", size);
    const auto text = juce::String::fromUTF8 (data, size);
    writeText (folder, "layout.json", text);

    const auto numbers = FieldExtremes::jsonNumbers (text);
    const auto& values = FieldExtremes::jsonValues();
    // Starts at 1 for the unchanged document written above.
    int written = 1;
    // Here i is the place of the number in the document and i / 5 the turn of the value: numbers
    // 0, 5 and 10 get values 0, 1 and 2, and the modulo starts the values again when they run out.
    for (size_t i = 0; i < numbers.size(); i += 5, ++written)
        writeText (folder, "layout-" + juce::String ((int) i) + ".json",
                   FieldExtremes::withJsonValue (text, numbers[i], values[(i / 5) % values.size()]));
    return written;
}

/** A saved host state, then every numeric field with every value. */
int stateSeeds (const juce::File& folder)
{
    qv::plugins::qvcompressor::Processor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    write (folder, "saved.bin", saved.getData(), saved.getSize());

    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    const auto values = FieldExtremes::treeValues();
    // f numbers the fields and v the values, so state-2-0.bin is the third field with the first
    // value. With F fields and V values the count comes to 1 + F * V.
    int written = 1, f = 0;
    for (const auto& field : FieldExtremes::treeNumbers (tree))
    {
        for (size_t v = 0; v < values.size(); ++v, ++written)
        {
            const auto bytes = FieldExtremes::withTreeValue (tree, field, values[v]);
            write (folder, "state-" + juce::String (f) + "-" + juce::String ((int) v) + ".bin",
                   bytes.getData(), bytes.getSize());
        }
        ++f;
    }
    return written;
}

/** A saved preset, then every value attribute with every number form. */
int presetSeeds (const juce::File& folder, const juce::File& preset)
{
    const auto text = preset.loadFileAsString();
    writeText (folder, "saved.qvpreset", text);

    // Several forms sit at the edge of a number type: 3.5e38 is just over the largest float, about
    // 3.4e38, while 1e308 still fits a double, and 9223372036854775808 is one more than the
    // largest signed 64-bit integer. Others are no plain decimal number at all, such as the empty
    // text and x.
    const juce::StringArray values{"0",
                                   "-0",
                                   "1e-45",
                                   "3.5e38",
                                   "-3.5e38",
                                   "1e308",
                                   "NaN",
                                   "inf",
                                   "1e99999999999",
                                   "-1e-99999999999",
                                   "",
                                   "x",
                                   "0x7fffffff",
                                   "9223372036854775808",
                                   "123456789012345678901234567890123456789012345678901234567890"};
    int written = 1, field = 0;
    // The search is for plain text, not parsed XML, so an attribute whose name merely ends in
    // value matches as well. Going on from at + 1 keeps the same match from being found again.
    // With no match there are no variants and the count stays 1.
    for (int at = text.indexOf ("value=\""); at >= 0; at = text.indexOf (at + 1, "value=\""), ++field)
    {
        // 7 is the length of value=" with its opening quote. For value="0.5" found at 10, start is
        // 17 and end is 20, the closing quote; the variant keeps both quotes and swaps only the
        // three characters between them.
        const auto start = at + 7;
        const auto end = text.indexOfChar (start, '"');
        for (int v = 0; v < values.size(); ++v, ++written)
            writeText (folder, "preset-" + juce::String (field) + "-" + juce::String (v) + ".qvpreset",
                       text.substring (0, start) + values[v] + text.substring (end));
    }
    return written;
}

// Names follow the place in the list, so putting a new text anywhere but last renames the seeds
// after it.
int textSeeds (const juce::File& folder, const juce::StringArray& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        writeText (folder, "text-" + juce::String (i) + ".txt", texts[i]);
    return texts.size();
}

/** The texts as a text editor saves them in UTF-16 with a byte-order mark, in both byte orders. */
int utf16Seeds (const juce::File& folder, const juce::StringArray& texts)
{
    for (const bool bigEndian : {false, true})
        for (int i = 0; i < texts.size(); ++i)
        {
            juce::MemoryOutputStream out;
            // Writes one 16-bit unit, low byte first unless bigEndian is set, and drops any higher
            // bits. The byte-order mark 0xfeff becomes FF FE or FE FF, and the d of de, 0x64,
            // becomes 64 00 or 00 64.
            const auto unit = [&out, bigEndian] (juce::juce_wchar u)
            {
                const char first = (char) (u & 0xff), second = (char) ((u >> 8) & 0xff);
                out.writeByte (bigEndian ? second : first);
                out.writeByte (bigEndian ? first : second);
            };

            unit (0xfeff);
            for (auto p = texts[i].getCharPointer(); !p.isEmpty();)
                unit (p.getAndAdvance()); // the seeds stay within the first 65536 characters
            write (folder, (bigEndian ? "utf16be-" : "utf16le-") + juce::String (i) + ".txt", out.getData(),
                   out.getDataSize());
        }
    return 2 * texts.size();
}

/** A few hundred samples of a sine in every basic format and a few sample formats. */
int audioSeeds (const juce::File& folder)
{
    juce::AudioBuffer<float> signal (2, 300);
    // The second channel runs at twice the frequency of the first, so the two differ in the stereo
    // files. At 0.05 radians a step, 300 samples hold a little over two periods of the first.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i * (c + 1))));

    struct Kind
    {
        juce::AudioFormat* format;
        const char* name;
        int channels, bits;
        double rate;
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const Kind kinds[] = {{&wav, "16.wav", 2, 16, 44100.0},   {&wav, "24.wav", 1, 24, 48000.0},
                          {&wav, "32.wav", 2, 32, 96000.0},   {&aiff, "16.aiff", 2, 16, 44100.0},
                          {&aiff, "24.aiff", 1, 24, 8000.0},  {&flac, "16.flac", 2, 16, 44100.0},
                          {&flac, "24.flac", 1, 24, 192000.0}};

    folder.createDirectory();
    for (const auto& kind : kinds)
    {
        juce::MemoryBlock bytes;
        {
            // The writer takes over the stream. The inner block destroys both before bytes is
            // read, because the final lengths in the header and any buffered output are settled
            // when they are destroyed.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                kind.format->createWriterFor (new juce::MemoryOutputStream (bytes, false), kind.rate,
                                              (unsigned int) kind.channels, kind.bits, {}, 0));
            if (writer == nullptr)
                continue;
            writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
        }
        write (folder, kind.name, bytes.getData(), bytes.getSize());
    }
    return (int) std::size (kinds);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: qv_fuzz_seeds <output folder> <preset file>\n";
        return 2;
    }

    qv::fuzz::initialiseOnce();
    // A relative path is taken from the working directory and an absolute one is used as it
    // stands. The folder is then deleted with all its contents, so it must hold nothing else worth
    // keeping, and the preset must not lie inside it, since it is read only afterwards.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.deleteRecursively();

    // The Unicode minus sign, a different character from the hyphen the other negative values use.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    // The calls run in the order written, as a braced list guarantees. Both textSeeds and
    // utf16Seeds write into settings; their prefixes text- and utf16le- or utf16be- keep the names
    // apart.
    const int counts[] = {
        layoutSeeds (out.getChildFile ("layout")),
        stateSeeds (out.getChildFile ("state")),
        presetSeeds (out.getChildFile ("preset"), juce::File (juce::String::fromUTF8 (argv[2]))),
        textSeeds (out.getChildFile ("settings"), {"1.2500", "0.7500\n", " 2.0100 ", "0.74", "1e308", "-0",
                                                   "NaN", "1e99999999999", "de", "tr\r\n", "en", "DE-at",
                                                   juce::String::fromUTF8 ("\xEF\xBB\xBF"
                                                                           "de"),
                                                   "t", ""}),
        utf16Seeds (out.getChildFile ("settings"), {"de", "tr\r\n", "1.2500", "0.7500\n"}),
        textSeeds (out.getChildFile ("valuechip"), {"-18",
                                                    "-18.0 dB",
                                                    minus + "12,5 dB",
                                                    "4:1",
                                                    "4.0:1",
                                                    "30 ms",
                                                    "0.25",
                                                    "1.5k",
                                                    "2,5 kHz",
                                                    "120 Hz",
                                                    "off",
                                                    "Off",
                                                    "100 %",
                                                    "50",
                                                    "1e38",
                                                    "3.5e38",
                                                    "-1e39",
                                                    "1e99",
                                                    "1e999999999",
                                                    "9223372036854775808",
                                                    "NaN",
                                                    "inf",
                                                    "+-.",
                                                    "12345678901234567890123456789012345678901234567890"}),
        audioSeeds (out.getChildFile ("audio")),
    };

    int total = 0;
    for (const auto n : counts)
        total += n;
    std::cout << "wrote " << total << " seeds into " << out.getFullPathName() << "\n";
    return 0;
}
