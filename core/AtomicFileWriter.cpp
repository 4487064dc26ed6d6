#include "AtomicFileWriter.h"

namespace qv::core
{

const juce::String AtomicFileWriter::temporaryExtension (".tmp");

juce::File AtomicFileWriter::makeTemporarySibling (const juce::File& target)
{
    // A short name of its own rather than one derived from the target: a target name close to the
    // file-name length limit must still leave room for its temporary file.
    const auto tag = juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return target.getSiblingFile (".save-" + tag + temporaryExtension).getNonexistentSibling (false);
}

bool AtomicFileWriter::replace (const juce::File& target, const ContentWriter& writeContent)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // Deletes the temporary file on every way out unless it has become the target.
    juce::TemporaryFile temporary (target, makeTemporarySibling (target));

    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk())
            return false;

        if (!writeContent (out))
            return false;

        out.flush(); // also syncs the file to disk
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace qv::core
