#include "EditorSettingsFiles.h"

#include "../core/AtomicFileWriter.h"
#include "../core/NumberText.h"
#include "../core/platform/AppDataFolder.h"

#include <cmath>
#include <cstring>

#if !JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv::gui
{

juce::File EditorSettingsFiles::scaleFile (const core::ProcessorConfig& config)
{
    const auto appData = core::platform::applicationDataFolder();
    if (appData == juce::File())
        return {};
    return appData.getChildFile (config.manufacturer)
        .getChildFile (config.name)
        .getChildFile ("ui-scale.txt");
}

juce::File EditorSettingsFiles::languageFile (const core::ProcessorConfig& config)
{
    const auto appData = core::platform::applicationDataFolder();
    if (appData == juce::File())
        return {};
    return appData.getChildFile (config.manufacturer).getChildFile ("language.txt");
}

float EditorSettingsFiles::initialScale (float hostScale, const juce::File& file)
{
    auto scale = std::isfinite (hostScale) ? juce::jlimit (minScale, maxScale, hostScale) : 1.0f;

    if (const auto text = readSmallTextFile (file))
        if (const auto number = parseNumber (*text))
            if (*number >= 0.74 && *number <= 2.01)
                scale = juce::jlimit (minScale, maxScale, (float) *number);

    return scale;
}

i18n::Lang EditorSettingsFiles::readLanguage (const juce::File& file)
{
    const auto text = readSmallTextFile (file);
    if (!text)
        return i18n::Lang::english;

    const auto code = text->trim().toLowerCase();
    if (code.startsWith ("de"))
        return i18n::Lang::german;
    if (code.startsWith ("tr"))
        return i18n::Lang::turkish;
    return i18n::Lang::english;
}

juce::String EditorSettingsFiles::formatScale (float scale)
{
    return juce::String (scale, 4);
}

bool EditorSettingsFiles::writeScale (const juce::File& file, float scale)
{
    if (!std::isfinite (scale) || scale <= 0.0f)
        return false;
    return writeText (file, formatScale (scale));
}

bool EditorSettingsFiles::writeLanguage (const juce::File& file, i18n::Lang lang)
{
    const char* code = lang == i18n::Lang::german ? "de" : lang == i18n::Lang::turkish ? "tr" : "en";
    return writeText (file, code);
}

bool EditorSettingsFiles::writeText (const juce::File& file, const juce::String& text)
{
    if (file == juce::File() || file.getParentDirectory().createDirectory().failed())
        return false;

    return core::AtomicFileWriter::replace (file, [&text] (juce::OutputStream& out)
                                            { return out.writeText (text, false, false, nullptr); });
}

std::optional<juce::String> EditorSettingsFiles::readSmallTextFile (const juce::File& file)
{
    if (file == juce::File())
        return std::nullopt;

#if JUCE_WINDOWS
    if (!file.existsAsFile() || file.getSize() > maxFileBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxFileBytes)
        return std::nullopt;
#else
    // Opened without blocking and checked on the open descriptor, so a fifo or device put in the
    // file's place (even between a check and the open) can never stall the message thread.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;

    struct stat info
    {
    };
    juce::MemoryBlock bytes;
    auto usable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxFileBytes;

    if (usable)
    {
        char buffer[maxFileBytes + 1];
        const auto count = ::read (fd, buffer, sizeof (buffer));
        usable = count >= 0 && count <= maxFileBytes;
        if (usable)
            bytes.append (buffer, (size_t) count);
    }

    ::close (fd);

    if (!usable)
        return std::nullopt;
#endif

    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();
    if (size == 0)
        return juce::String();

    // Text with zero bytes or broken UTF-8 is not something this program wrote.
    if (std::memchr (data, 0, (size_t) size) != nullptr ||
        !juce::CharPointer_UTF8::isValidString (data, size))
        return std::nullopt;

    return juce::String::fromUTF8 (data, size);
}

std::optional<double> EditorSettingsFiles::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.+-eE") ||
        !trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // Not the framework's text reader: it overflows an int on exponents such as "1e99999999999".
    const auto value = core::NumberText::toDouble (trimmed);
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

} // namespace qv::gui
