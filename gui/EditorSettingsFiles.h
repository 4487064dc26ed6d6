#pragma once

#include "Translations.h"
#include "core/ProcessorConfig.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace qv::gui
{

/** The two small text files the editor keeps outside the host project: the window scale of each
    product ("ui-scale.txt" in <application data>/<maker>/<product>) and the interface language shared
    by the maker's products ("language.txt" in <application data>/<maker>).

    Both are written through a temporary file and a rename, so a crash never leaves half a file.
    Reading never trusts the file: anything that is not a small regular file (a folder, a fifo, a
    device, something huge) is ignored without being opened, and text that does not read as expected
    falls back to the default. Every failure is silent. */
class EditorSettingsFiles
{
public:
    static constexpr float minScale = 0.75f;
    static constexpr float maxScale = 2.0f;

    /** Files larger than this are not settings files; they are not read. */
    static constexpr juce::int64 maxFileBytes = 256;

    /** The scale file of a product; an invalid file when the application-data folder is unknown. */
    static juce::File scaleFile (const core::ProcessorConfig& config);

    /** The maker's language file; an invalid file when the application-data folder is unknown. */
    static juce::File languageFile (const core::ProcessorConfig& config);

    /** The host project's scale clamped to the allowed range, replaced by the scale file's number
        when that lies within 0.74 ... 2.01 (then clamped as well). */
    static float initialScale (float hostScale, const juce::File& scaleFile);

    /** The language the file names: text starting with "de" is German, "tr" Turkish, anything
        else (or no usable file) English. */
    static i18n::Lang readLanguage (const juce::File& languageFile);

    /** The scale as written to the file: four digits after the point, no line end. */
    static juce::String formatScale (float scale);

    /** Replace the file's content, creating its folder; true when the file now holds the text. */
    static bool writeScale (const juce::File& scaleFile, float scale);
    static bool writeLanguage (const juce::File& languageFile, i18n::Lang lang);

    /** The whole text of a small regular file, in UTF-8 with or without a byte-order mark or in
        UTF-16 with one; nothing for a missing, special or oversized file or for bytes that are not
        such text. */
    static std::optional<juce::String> readSmallTextFile (const juce::File& file);

private:
    static std::optional<juce::String> decodeText (const unsigned char* data, size_t size);
    static std::optional<juce::String> decodeUtf16 (const unsigned char* data, size_t size, bool bigEndian);
    static bool isSmallRegularFile (const juce::File& file);
    static bool writeText (const juce::File& file, const juce::String& text);
    static std::optional<double> parseNumber (const juce::String& text);
};

} // namespace qv::gui
