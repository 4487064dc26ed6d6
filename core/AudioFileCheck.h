#pragma once

#include <juce_core/juce_core.h>

namespace qv::core
{

/** Walks the chunk headers of a WAV (RIFF, RIFX, RF64) or AIFF (FORM) file without reading their
    contents, and tells whether handing the file to the framework's readers is safe. Those readers
    trust the sizes and counts a header claims: a metadata chunk claiming a gigabyte makes them
    allocate a gigabyte and build an entry for every claimed loop. A file is refused when any chunk
    claims more bytes than remain in the file, when a loop or cue count claims more entries than its
    chunk holds, or when it is made of an absurd number of chunks. Other formats pass unchecked. */
class AudioFileCheck
{
public:
    /** Returns an empty string when the stream may be read, else why not, as one short sentence.
        The stream's position is left where it was. */
    static juce::String findFault (juce::InputStream& stream);

    static constexpr int maxChunks = 4096;
};

} // namespace qv::core
