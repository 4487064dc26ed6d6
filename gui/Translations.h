#pragma once

#include <juce_core/juce_core.h>

namespace qv::gui::i18n
{

/** The user-interface languages. Their names in the language menu are never translated:
    "english", "deutsch", "türkçe". */
enum class Lang
{
    english = 0,
    german = 1,
    turkish = 2
};

/** The text for a key in the given language. Tooltip keys are the German texts spelled in plain
    ASCII, menu keys the English words. A key without a row comes back unchanged, and a language
    outside the enumeration reads as English. Safe from any thread. */
juce::String translate (Lang lang, const juce::String& key);

} // namespace qv::gui::i18n
