#include "PresetName.h"

namespace qv::core
{

namespace
{
// Longest file name the common file systems accept: 255 UTF-16 code units on NTFS,
// 255 bytes (UTF-8) on the usual Linux and macOS file systems.
constexpr int maxFileNameLength = 255;
} // namespace

const juce::String PresetName::fileExtension (".qvpreset");

bool PresetName::isUsableAsFileName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    // Windows silently drops a trailing dot or space, so such a name would name another file there.
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return false;

    return !hasForbiddenCharacter (name) && !isWindowsDeviceName (name) &&
           fitsFileNameLength (toFileName (name));
}

juce::String PresetName::toFileName (const juce::String& name)
{
    return name + fileExtension;
}

bool PresetName::hasForbiddenCharacter (const juce::String& name)
{
    // Both platforms' separators and everything else Windows refuses in a file name.
    static const juce::String forbidden ("<>:\"/\\|?*");

    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        const bool isControl = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        if (isControl || forbidden.containsChar (c))
            return true;
    }

    return false;
}

bool PresetName::isWindowsDeviceName (const juce::String& name)
{
    // Windows maps these names to devices whatever extension follows ("NUL.qvpreset" is NUL), and it
    // ignores spaces before the first dot, so the part up to the first dot is what counts.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    static const juce::StringArray plainNames{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (plainNames.contains (stem))
        return true;

    if (stem.length() != 4 || !(stem.startsWith ("COM") || stem.startsWith ("LPT")))
        return false;

    // COM0..COM9 and LPT0..LPT9, and the superscript digits one to three that Windows also accepts.
    const auto digit = stem[3];
    return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

bool PresetName::fitsFileNameLength (const juce::String& fileName)
{
#if JUCE_WINDOWS
    const auto length = (int) (juce::CharPointer_UTF16::getBytesRequiredFor (fileName.getCharPointer()) /
                               sizeof (juce::CharPointer_UTF16::CharType));
#else
    const auto length = (int) fileName.getNumBytesAsUTF8();
#endif
    return length <= maxFileNameLength;
}

} // namespace qv::core
