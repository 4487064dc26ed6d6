/*
 * The tests look up interface texts by key and language and compare them with the expected
 * wording. The keys are partly German sentences in plain ASCII, so a German result can equal its
 * key or differ just in its umlauts. A failed lookup returns the key itself, and the second test
 * uses this to tell a found row from a miss.
 */
#include "gui/Translations.h"

#include <gtest/gtest.h>

using qv::gui::i18n::Lang;
using qv::gui::i18n::translate;

namespace
{
// The expected texts hold UTF-8 bytes above 127, which the plain juce::String constructor for char
// pointers does not accept, so they are converted explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (Translations, Lookups)
{
    struct Case
    {
        Lang lang;
        const char* key;
        juce::String expected;
    };

    // One literal below is split before its last "e" on purpose: a hex escape takes in every hex
    // digit that follows, so "\x9f" directly followed by "e" would be read as one oversized
    // character. The German row for makeup expects its own key back, as that text needs no umlaut.
    const Case cases[] = {
        {Lang::german, "ratio: kompressionsverhaeltnis 1:1 bis 20:1",
         utf8 ("ratio: kompressionsverh\xc3\xa4ltnis 1:1 bis 20:1")},
        {Lang::english, "ratio: kompressionsverhaeltnis 1:1 bis 20:1",
         "ratio: compression ratio 1:1 to 20:1"},
        {Lang::turkish, "ratio: kompressionsverhaeltnis 1:1 bis 20:1",
         utf8 ("ratio: s\xc4\xb1k\xc4\xb1\xc5\x9ft\xc4\xb1rma oran\xc4\xb1 1:1 ile 20:1")},
        {Lang::german, "makeup: pegelausgleich 0-24 dB", "makeup: pegelausgleich 0-24 dB"},
        {Lang::english, "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
         "sc filter: sidechain high-pass in the detector 20-500 Hz, 20 = off"},
        {Lang::turkish, "auto makeup: pegelausgleich automatisch", "auto makeup: otomatik seviye telafisi"},
        {Lang::english, "info", "info"},
        {Lang::german, "info", "info"},
        {Lang::turkish, "info", "bilgi"},
        {Lang::german, "window size",
         utf8 ("fenstergr\xc3\xb6\xc3\x9f"
               "e")},
        {Lang::turkish, "samples", utf8 ("\xc3\xb6rnek")},
        {Lang::german, "latency", "latenz"},
        // Misses come back unchanged: unknown keys, keys differing in case, untranslated keys.
        {Lang::turkish, "Info", "Info"},
        {Lang::german, "LANGUAGE", "LANGUAGE"},
        {Lang::german, "mix: parallel-compression 0-100 %", "mix: parallel-compression 0-100 %"},
        {Lang::english, "", ""},
        // A language outside the enumeration reads as English.
        {static_cast<Lang> (7), "language", "language"},
        {static_cast<Lang> (-1), "attack: ansprechzeit 0.1-100 ms", "attack: attack time 0.1-100 ms"},
    };

    // The message prints the language as a number, so the two rows with values outside the
    // enumeration can be told apart too.
    for (const auto& c : cases)
        EXPECT_EQ (translate (c.lang, c.key), c.expected) << c.key << " / " << int (c.lang);
}

TEST (Translations, EveryProductKeyHasAllThreeLanguages)
{
    const char* keys[] = {"threshold: ab hier wird komprimiert, -60 bis 0 dB",
                          "ratio: kompressionsverhaeltnis 1:1 bis 20:1",
                          "makeup: pegelausgleich 0-24 dB",
                          "attack: ansprechzeit 0.1-100 ms",
                          "release: erholzeit 10-1000 ms",
                          "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
                          "auto makeup: pegelausgleich automatisch",
                          "window size",
                          "info",
                          "language",
                          "latency",
                          "samples",
                          "support"};

    for (auto* key : keys)
    {
        // The trace adds the key to each failure in this round, since the checks below carry no
        // message of their own.
        SCOPED_TRACE (key);
        // A found row differs from its key in Turkish (every Turkish text is its own).
        EXPECT_NE (translate (Lang::turkish, key), juce::String (key));
        // A miss would pass these two checks, because it returns the non-empty key. They catch a
        // row whose English or German text was left blank, while the Turkish check proves that the
        // row exists. Comparing with the key would be wrong here: "info" is the same in both
        // languages.
        EXPECT_TRUE (translate (Lang::english, key).isNotEmpty());
        EXPECT_TRUE (translate (Lang::german, key).isNotEmpty());
    }
}
