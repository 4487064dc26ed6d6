#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qv::core
{

/** Replaces a file so that it either holds the complete new content or stays exactly as it was.

    The content goes into a temporary file next to the target (same folder, so the final rename never
    crosses file systems), is flushed to disk, and only then takes the target's place. A failed or
    abandoned write removes the temporary file and leaves the target untouched. */
class AtomicFileWriter
{
public:
    /** Writes the content into the stream; returns false to abandon the write. */
    using ContentWriter = std::function<bool (juce::OutputStream&)>;

    /** Writes `target` through a temporary sibling; true when the target now holds the new content. */
    static bool replace (const juce::File& target, const ContentWriter& writeContent);

    /** The temporary files are hidden and carry this extension, so no wildcard for real files matches them. */
    static const juce::String temporaryExtension;

private:
    static juce::File makeTemporarySibling (const juce::File& target);
};

} // namespace qv::core
