// Bytes as the editor's scale file and as its language file, read as the editor opens: plain UTF-8,
// UTF-8 after a byte-order mark or UTF-16 after one, or refused.
#include "FuzzEnvironment.h"

#include "gui/EditorSettingsFiles.h"

#include <cmath>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    using Files = qv::gui::EditorSettingsFiles;

    // The scratch configuration folder the environment made for this run.
    static const auto file = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
                                 .getChildFile ("settings.txt");
    file.replaceWithData (data, size);

    // The host project's own scale may be anything a damaged project holds.
    for (const auto hostScale : {1.0f, 0.0f, -1.0f, 1.0e30f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()})
    {
        const auto scale = Files::initialScale (hostScale, file);
        if (!std::isfinite (scale) || scale < Files::minScale || scale > Files::maxScale)
            std::abort();
    }

    // Whatever the encoding, a text never holds more characters than the file had bytes.
    if (const auto text = Files::readSmallTextFile (file); text && text->length() > (int) size)
        std::abort();

    const auto lang = Files::readLanguage (file);
    if (lang != qv::gui::i18n::Lang::english && lang != qv::gui::i18n::Lang::german &&
        lang != qv::gui::i18n::Lang::turkish)
        std::abort();
    return 0;
}
