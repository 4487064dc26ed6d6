// The chunk walk that guards the audio readers: hostile headers are refused before a reader sees
// them, real files pass, and the renderer reports a refusal as one line without writing anything.
#include "core/AudioFileCheck.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/wait.h>

using qv::core::AudioFileCheck;

namespace
{
constexpr juce::uint32 claimedSmplBytes = 0x4C4B4000; // about 1.28 GB

/** The RIFF header around a body that starts with its form type ("WAVE"). */
juce::MemoryBlock riffFile (const juce::MemoryOutputStream& body)
{
    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt ((int) body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

/** A 16-bit mono 44.1 kHz WAV of a few dozen bytes: header, fmt, an `smpl` chunk claiming
    `smplSize` bytes and holding only `smplBody`, then a tiny data chunk. */
juce::MemoryBlock wavWithSmpl (juce::uint32 smplSize, const juce::MemoryBlock& smplBody)
{
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    body.writeInt (16);
    body.writeShort (1);       // PCM
    body.writeShort (1);       // channels
    body.writeInt (44100);     // sample rate
    body.writeInt (44100 * 2); // bytes per second
    body.writeShort (2);       // bytes per frame
    body.writeShort (16);      // bits per sample
    body.write ("smpl", 4);
    body.writeInt ((int) smplSize);
    body << smplBody;
    body.write ("data", 4);
    body.writeInt (4);
    body.writeInt (0);

    return riffFile (body);
}

/** An smpl body whose loop count is `loops`, listing `listed` loops. */
juce::MemoryBlock smplClaimingLoops (juce::uint32 loops, int listed = 0)
{
    juce::MemoryOutputStream s;
    for (int i = 0; i < 7; ++i)
        s.writeInt (0);
    s.writeInt ((int) loops);
    s.writeInt (0);
    for (int i = 0; i < listed * 6; ++i)
        s.writeInt (0);
    return s.getMemoryBlock();
}

/** An smpl chunk claiming about 1.28 GB and two billion loops while holding 36 bytes: an unguarded
    reader allocates the claimed size and lists loops until it runs out of it. */
juce::MemoryBlock hostileWav()
{
    return wavWithSmpl (claimedSmplBytes, smplClaimingLoops (0x7fffffff));
}

juce::MemoryBlock aiffWithChunk (juce::uint32 claimed)
{
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    aiff.writeIntBigEndian (4 + 8 + 4);
    aiff.write ("AIFFSSND", 8);
    aiff.writeIntBigEndian ((int) claimed);
    aiff.writeIntBigEndian (0);
    return aiff.getMemoryBlock();
}

juce::MemoryBlock manyEmptyChunks (int count)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);
    for (int i = 0; i < count; ++i)
    {
        body.write ("JUNK", 4);
        body.writeInt (0);
    }
    return riffFile (body);
}

/** A real file of 64 frames of silence, written by the framework's own writer. */
juce::MemoryBlock written (juce::AudioFormat& format, int bits, const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock data;
    {
        auto* stream = new juce::MemoryOutputStream (data, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, 48000.0, 2, bits, metadata, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, 64);
    }
    return data;
}

juce::String faultOf (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream stream (data, false);
    return AudioFileCheck::findFault (stream);
}
} // namespace

TEST (AudioFileCheck, chunksClaimingMoreThanTheFileOrAbsurdCountsAreRefused)
{
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
        const char* fault;
    } cases[] = {
        {"smpl chunk claiming 1.28 GB", hostileWav(), "a chunk claims more bytes than the file holds"},
        {"last chunks one byte beyond the end", wavWithSmpl (21, juce::MemoryBlock (8, true)),
         "a chunk claims more bytes"},
        {"AIFF chunk claiming 2 GB", aiffWithChunk (0x80000000u), "a chunk claims more bytes"},
        {"smpl loop count beyond its chunk", wavWithSmpl (36, smplClaimingLoops (50000000)), "loop count"},
        {"a file of endless empty chunks", manyEmptyChunks (AudioFileCheck::maxChunks + 1), "more chunks"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE (faultOf (c.data).contains (c.fault)) << c.what << ": " << faultOf (c.data);
}

TEST (AudioFileCheck, realFilesAndOtherFormatsPassAndTheStreamIsLeftWhereItWas)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::StringPairArray loops;
    loops.set ("NumSampleLoops", "1");
    loops.set ("Loop0Start", "0");
    loops.set ("Loop0End", "32");
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
    } cases[] = {
        {"16-bit WAV", written (wav, 16)},
        {"32-bit float WAV with a loop", written (wav, 32, loops)},
        {"24-bit AIFF", written (aiff, 24)},
        {"smpl chunk listing its one loop", wavWithSmpl (60, smplClaimingLoops (1, 1))},
        {"not an audio file", juce::MemoryBlock ("hello, world", 12)},
        {"empty", juce::MemoryBlock()},
    };
    for (const auto& c : cases)
    {
        juce::MemoryInputStream stream (c.data, false);
        EXPECT_EQ (AudioFileCheck::findFault (stream), juce::String()) << c.what;
        EXPECT_EQ (stream.getPosition(), 0) << c.what;
    }
}

TEST (Render, aWavWhoseChunkClaimsMoreThanTheFileIsRefusedBeforeAnyReaderSeesIt)
{
    const auto base = juce::SystemStats::getEnvironmentVariable ("QV_TEST_TMP", {});
    const auto root =
        base.isNotEmpty() ? juce::File (base) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto folder = root.getChildFile ("render-chunk-check");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto data = hostileWav();
    ASSERT_LT (data.getSize(), 100u);
    const auto input = folder.getChildFile ("huge-smpl.wav");
    ASSERT_TRUE (input.replaceWithData (data.getData(), data.getSize()));

    // Unguarded, the reader spends many seconds allocating and listing loops; the guard stops a
    // run that has not ended well before then, which shows as exit code 124.
    const juce::String command ("cd '" + folder.getFullPathName() + "' && XDG_CONFIG_HOME='" +
                                folder.getChildFile ("config").getFullPathName() +
                                "' timeout 8 '" QV_RENDER_PATH
                                "' huge-smpl.wav out.wav > out.txt 2> err.txt");
    const auto status = std::system (command.toRawUTF8());
    ASSERT_TRUE (WIFEXITED (status));
    const auto err = folder.getChildFile ("err.txt").loadFileAsString().trimEnd();
    EXPECT_EQ (WEXITSTATUS (status), 1) << err;
    EXPECT_EQ (err, "qv_render: error: " + input.getFullPathName() +
                        ": a chunk claims more bytes than the file holds");
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}
