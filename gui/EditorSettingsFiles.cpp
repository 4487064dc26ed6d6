/*
 * Stores the editor's scale and language as small text files below the application data folder and
 * reads them back defensively. Reading runs from readSmallTextFile(), which limits the file's
 * size, through decodeText(), which accepts UTF-8 or UTF-16, to the scale or language parser.
 * Content that fails a check yields an empty optional, and the caller falls back to the host's
 * scale or to English. Writing goes through writeText(), which replaces the file by way of
 * AtomicFileWriter.
 */
#include "EditorSettingsFiles.h"

#include "core/AtomicFileWriter.h"
#include "core/NumberText.h"
#include "core/platform/AppDataFolder.h"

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
    // An empty File means there is nowhere to store settings; readSmallTextFile() and writeText()
    // both test for it.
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
    // Sits in the manufacturer's folder, not the product's, so products with the same manufacturer
    // name share one language.
    return appData.getChildFile (config.manufacturer).getChildFile ("language.txt");
}

float EditorSettingsFiles::initialScale (float hostScale, const juce::File& file)
{
    // Finiteness is tested first because clamping does not remove a NaN.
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

    // Only the start counts, after trimming and lower-casing, so " DE-at" selects German; any
    // unknown text ends as English.
    const auto code = text->trim().toLowerCase();
    if (code.startsWith ("de"))
        return i18n::Lang::german;
    if (code.startsWith ("tr"))
        return i18n::Lang::turkish;
    return i18n::Lang::english;
}

juce::String EditorSettingsFiles::formatScale (float scale)
{
    // Four decimals, so 1.25 is stored as "1.2500".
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
    // The parent folders may not exist on a first save, so they are created before the file is
    // replaced.
    if (file == juce::File() || file.getParentDirectory().createDirectory().failed())
        return false;

    // The two false flags select UTF-8 without a byte-order mark, and the null line ending leaves
    // line breaks as they are.
    return core::AtomicFileWriter::replace (file, [&text] (juce::OutputStream& out)
                                            { return out.writeText (text, false, false, nullptr); });
}

std::optional<juce::String> EditorSettingsFiles::readSmallTextFile (const juce::File& file)
{
    if (file == juce::File())
        return std::nullopt;

#if JUCE_WINDOWS
    // The size is checked before loading, to avoid reading a huge file into memory, and again
    // afterwards, because the file may have grown in between.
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
        // The one extra byte reveals a file that grew after fstat: a read of maxFileBytes + 1
        // bytes is rejected rather than cut short.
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

    return decodeText (static_cast<const unsigned char*> (bytes.getData()), bytes.getSize());
}

std::optional<juce::String> EditorSettingsFiles::decodeText (const unsigned char* data, size_t size)
{
    // Text editors mark the encoding with a byte-order mark: "UTF-8 with BOM", or UTF-16 (which
    // some editors call "Unicode") in either byte order. One mark is skipped; it is not text.
    if (size >= 2 && data[0] == 0xff && data[1] == 0xfe)
        return decodeUtf16 (data + 2, size - 2, false);
    if (size >= 2 && data[0] == 0xfe && data[1] == 0xff)
        return decodeUtf16 (data + 2, size - 2, true);
    if (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        data += 3, size -= 3;

    // An empty file, or one holding only a mark, is valid empty text; parseNumber() turns it down
    // and readLanguage() gives English.
    if (size == 0)
        return juce::String();

    // Text with zero bytes or broken UTF-8 is not something this program or a text editor wrote.
    const auto* text = reinterpret_cast<const char*> (data);
    if (std::memchr (text, 0, size) != nullptr || !juce::CharPointer_UTF8::isValidString (text, (int) size))
        return std::nullopt;

    return juce::String::fromUTF8 (text, (int) size);
}

std::optional<juce::String> EditorSettingsFiles::decodeUtf16 (const unsigned char* data, size_t size,
                                                              bool bigEndian)
{
    // Whole code units only (of a small file); no zero characters and no surrogate without its partner.
    if (size % 2 != 0 || size > (size_t) maxFileBytes)
        return std::nullopt;

    const auto unitAt = [data, bigEndian] (size_t index) -> juce::juce_wchar
    {
        const auto first = (juce::juce_wchar) data[2 * index],
                   second = (juce::juce_wchar) data[2 * index + 1];
        // Little-endian bytes 0x64 0x00 give 0x0064, the letter d; big-endian text stores the same
        // letter as 0x00 0x64.
        return bigEndian ? (first << 8) | second : (second << 8) | first;
    };

    const auto units = size / 2;
    // Each unit yields at most one character, so half of maxFileBytes is enough; the extra zeroed
    // slot keeps the text terminated.
    juce::juce_wchar characters[maxFileBytes / 2 + 1]{};
    size_t count = 0;

    for (size_t i = 0; i < units; ++i)
    {
        auto c = unitAt (i);
        if (c == 0 || (c >= 0xdc00 && c <= 0xdfff))
            return std::nullopt;

        if (c >= 0xd800 && c <= 0xdbff)
        {
            // A high surrogate at the very end gets 0 as its partner, which fails the range check
            // below. Otherwise ++i consumes the partner so that the loop does not meet it again.
            const auto low = i + 1 < units ? unitAt (++i) : 0;
            if (low < 0xdc00 || low > 0xdfff)
                return std::nullopt;
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }

        characters[count++] = c;
    }

    return juce::String (juce::CharPointer_UTF32 (characters), count);
}

std::optional<double> EditorSettingsFiles::parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character filter keeps out words such as "nan" and "inf" as well as decimal commas, and
    // the digit test rejects leftovers such as "+-" or "e".
    if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.+-eE") ||
        !trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // Not the framework's text reader: it overflows an int on exponents such as "1e99999999999".
    const auto value = core::NumberText::toDouble (trimmed);
    // Callers compare the result with ranges, so infinities and NaN stop here.
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

} // namespace qv::gui
