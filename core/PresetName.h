#pragma once

#include <juce_core/juce_core.h>

namespace qv::core
{

/** The rules that turn a user preset name into a file name inside the presets folder.

    A preset name comes from the user and becomes part of a path, so only names that stay a single,
    ordinary file name on every platform we ship for are accepted: no path separators, no "." or "..",
    no control characters or characters Windows forbids in file names, no trailing dot or space,
    no Windows device names and nothing longer than a file name may be. Any other text, including
    non-ASCII text, is fine. */
class PresetName
{
public:
    /** The extension every user preset file carries. */
    static const juce::String fileExtension;

    /** True when `name` can be stored as a preset file of its own in the presets folder. */
    static bool isUsableAsFileName (const juce::String& name);

    /** The preset's file name: the name with the preset extension appended. */
    static juce::String toFileName (const juce::String& name);

private:
    static bool hasForbiddenCharacter (const juce::String& name);
    static bool isWindowsDeviceName (const juce::String& name);
    static bool fitsFileNameLength (const juce::String& fileName);
};

} // namespace qv::core
