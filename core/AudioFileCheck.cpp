#include "AudioFileCheck.h"

#include <cstring>

namespace qv::core
{
namespace
{
constexpr const char* tooLarge = "a chunk claims more bytes than the file holds";

struct Header
{
    char id[4]{};
    juce::uint32 size = 0;
};

bool readExactly (juce::InputStream& stream, void* dest, int numBytes)
{
    return stream.read (dest, numBytes) == numBytes;
}

juce::uint32 toUInt32 (const unsigned char* b, bool bigEndian)
{
    return bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
}

bool idIs (const char* id, const char* name)
{
    return std::memcmp (id, name, 4) == 0;
}

/** A count at `offset` in a chunk's body, of entries of `entrySize` bytes after `headerSize` bytes,
    must fit in the chunk; the readers would otherwise build an entry for every claimed one. */
bool countFits (juce::InputStream& stream, juce::int64 bodyStart, juce::uint32 bodySize, int offset,
                int headerSize, int entrySize, bool bigEndian)
{
    if (bodySize < (juce::uint32) (offset + 4))
        return true;
    unsigned char raw[4];
    if (!stream.setPosition (bodyStart + offset) || !readExactly (stream, raw, 4))
        return false;
    const auto count = (juce::uint64) toUInt32 (raw, bigEndian);
    return count * (juce::uint64) entrySize + (juce::uint64) headerSize <= (juce::uint64) bodySize;
}

juce::String walk (juce::InputStream& stream, juce::int64 fileEnd)
{
    unsigned char top[12];
    if (!readExactly (stream, top, 12))
        return {};

    const auto* tag = reinterpret_cast<const char*> (top);
    const auto* form = reinterpret_cast<const char*> (top + 8);
    const bool riff = idIs (tag, "RIFF") || idIs (tag, "RF64");
    const bool rifx = idIs (tag, "RIFX");
    const bool aiff = idIs (tag, "FORM") && (idIs (form, "AIFF") || idIs (form, "AIFC"));
    if (!((riff || rifx) && idIs (form, "WAVE")) && !aiff)
        return {}; // not a format this check knows; its reader is trusted

    const bool bigEndian = rifx || aiff;
    const bool rf64 = idIs (tag, "RF64");
    const auto start = stream.getPosition() - 12;

    // The walk stops where the outer chunk says the file ends, if that is inside the file: trailing
    // bytes past it are not the readers' business.
    auto end = fileEnd;
    if (!rf64)
        end = juce::jmin (fileEnd, start + 8 + (juce::int64) toUInt32 (top + 4, bigEndian));

    juce::int64 rf64DataSize = -1;
    auto position = start + 12;
    for (int chunks = 0; position + 8 <= end; ++chunks)
    {
        if (chunks >= AudioFileCheck::maxChunks)
            return "the file is made of more chunks than an audio file has";

        unsigned char raw[8];
        if (!stream.setPosition (position) || !readExactly (stream, raw, 8))
            return {};
        Header h;
        std::memcpy (h.id, raw, 4);
        h.size = toUInt32 (raw + 4, bigEndian);

        const auto bodyStart = position + 8;
        auto bodySize = (juce::int64) h.size;

        // An RF64 file keeps its large sizes in the ds64 chunk; the data chunk then claims all ones.
        if (rf64 && idIs (h.id, "ds64") && h.size >= 16)
        {
            unsigned char sizes[16];
            if (!readExactly (stream, sizes, 16))
                return tooLarge;
            rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (sizes + 8);
        }
        if (rf64 && idIs (h.id, "data") && h.size == 0xffffffffu)
            bodySize = rf64DataSize;

        if (bodySize < 0 || bodySize > fileEnd - bodyStart)
            return tooLarge;

        if (!aiff && idIs (h.id, "smpl") && !countFits (stream, bodyStart, h.size, 28, 36, 24, bigEndian))
            return "a loop count claims more loops than its chunk holds";
        if (!aiff && idIs (h.id, "cue ") && !countFits (stream, bodyStart, h.size, 0, 4, 24, bigEndian))
            return "a cue count claims more cue points than its chunk holds";

        position = bodyStart + bodySize + (bodySize & 1);
    }
    return {};
}
} // namespace

juce::String AudioFileCheck::findFault (juce::InputStream& stream)
{
    const auto origin = stream.getPosition();
    const auto total = stream.getTotalLength();
    if (total < 0)
        return {};
    auto fault = walk (stream, total);
    stream.setPosition (origin);
    return fault;
}

} // namespace qv::core
