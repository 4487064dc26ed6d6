/*
 * Looks up interface texts in one constant table whose rows hold a key and its wording in three
 * languages. translate walks the rows from the top, lets cellFor pick the column for the language
 * and converts the bytes to a juce::String. Nothing is cached or changed by a lookup, so adding a
 * text means adding a row.
 */
#include "Translations.h"

namespace qv::gui::i18n
{

namespace
{
// Rows are filled by position, so the field order here must match the order of the texts in the
// table. A row that ends early gets null for the missing cells, which translate turns into an
// empty string.
struct Row
{
    const char* key;
    const char* english;
    // A hex escape takes in every hex digit that follows it. Where the next letter is one of a to
    // f, the literal has to be split in two, as in the German text for "next preset": unsplit, the
    // c of "chstes" would become part of the escape before it.
    const char* german;
    const char* turkish;
};

// Knob and footer tooltips first, then accessible titles, then the words of the settings menu.
// UTF-8 throughout.
constexpr Row table[] = {
    {"threshold: ab hier wird komprimiert, -60 bis 0 dB", "threshold: compression starts here, -60 to 0 dB",
     "threshold: ab hier wird komprimiert, -60 bis 0 dB",
     "threshold: s\xc4\xb1k\xc4\xb1\xc5\x9ft\xc4\xb1rma buradan ba\xc5\x9flar, -60 ile 0 dB"},
    {"ratio: kompressionsverhaeltnis 1:1 bis 20:1", "ratio: compression ratio 1:1 to 20:1",
     "ratio: kompressionsverh\xc3\xa4ltnis 1:1 bis 20:1",
     "ratio: s\xc4\xb1k\xc4\xb1\xc5\x9ft\xc4\xb1rma oran\xc4\xb1 1:1 ile 20:1"},
    {"makeup: pegelausgleich 0-24 dB", "makeup: level compensation 0-24 dB", "makeup: pegelausgleich 0-24 dB",
     "makeup: seviye telafisi 0-24 dB"},
    {"attack: ansprechzeit 0.1-100 ms", "attack: attack time 0.1-100 ms", "attack: ansprechzeit 0.1-100 ms",
     "attack: tepki s\xc3\xbcresi 0.1-100 ms"},
    {"release: erholzeit 10-1000 ms", "release: release time 10-1000 ms", "release: erholzeit 10-1000 ms",
     "release: b\xc4\xb1rakma s\xc3\xbcresi 10-1000 ms"},
    {"sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
     "sc filter: sidechain high-pass in the detector 20-500 Hz, 20 = off",
     "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
     "sc filter: dedekt\xc3\xb6rde sidechain y\xc3\xbckse"
     "k ge\xc3\xa7iren 20-500 Hz, 20 = kapal\xc4\xb1"},
    {"auto makeup: pegelausgleich automatisch", "auto makeup: automatic level compensation",
     "auto makeup: pegelausgleich automatisch", "auto makeup: otomatik seviye telafisi"},
    // Accessible titles and the words of the windows' readings: keys are the English words.
    {"threshold", "threshold", "schwelle", "e\xc5\x9fik"},
    {"ratio", "ratio", "verh\xc3\xa4ltnis", "oran"},
    {"makeup", "makeup", "aufholverst\xc3\xa4rkung", "telafi kazanc\xc4\xb1"},
    {"attack", "attack", "ansprechzeit", "atak"},
    {"release", "release", "erholzeit", "b\xc4\xb1rakma"},
    {"sc filter", "sc filter", "sidechain-filter", "sidechain filtresi"},
    {"auto makeup", "auto makeup", "automatischer pegelausgleich", "otomatik telafi"},
    {"mix", "mix", "mischung", "kar\xc4\xb1\xc5\x9f\xc4\xb1m"},
    {"bypass", "bypass", "bypass", "baypas"},
    {"previous preset", "previous preset", "vorheriges preset", "\xc3\xb6nceki preset"},
    {"next preset", "next preset",
     "n\xc3\xa4"
     "chstes preset",
     "sonraki preset"},
    {"preset", "preset", "preset", "preset"},
    {"modified", "modified", "ge\xc3\xa4ndert", "de\xc4\x9fi\xc5\x9ftirildi"},
    {"compare slot a", "compare slot a", "vergleichsplatz a",
     "kar\xc5\x9f\xc4\xb1la\xc5\x9ft\xc4\xb1rma yuvas\xc4\xb1 a"},
    {"compare slot b", "compare slot b", "vergleichsplatz b",
     "kar\xc5\x9f\xc4\xb1la\xc5\x9ft\xc4\xb1rma yuvas\xc4\xb1 b"},
    {"undo", "undo",
     "r\xc3\xbc"
     "ckg\xc3\xa4ngig",
     "geri al"},
    {"redo", "redo", "wiederholen", "yinele"},
    {"help", "help", "hilfe", "yard\xc4\xb1m"},
    {"settings", "settings", "einstellungen", "ayarlar"},
    {"transfer curve", "transfer curve", "kennlinie", "aktar\xc4\xb1m e\xc4\x9frisi"},
    {"gain reduction", "gain reduction", "pegelreduktion", "kazan\xc3\xa7 azaltma"},
    {"maximum", "maximum", "maximum", "en fazla"},
    {"meters", "meters", "pegelanzeige", "seviye g\xc3\xb6stergesi"},
    {"input", "input", "eingang", "giri\xc5\x9f"},
    {"output", "output", "ausgang", "\xc3\xa7\xc4\xb1k\xc4\xb1\xc5\x9f"},
    {"silent", "silent", "stille", "sessiz"},
    // Accessible descriptions of the controls whose tooltip shows the same text in every language.
    {"mix description", "mix: parallel compression 0-100 %", "mix: parallel-kompression 0-100 %",
     "mix: paralel s\xc4\xb1k\xc4\xb1\xc5\x9ft\xc4\xb1rma 0-100 %"},
    {"bypass description", "bypass: pass the sound through unprocessed",
     "bypass: plugin klanglos durchschleifen", "bypass: sesi i\xc5\x9flemeden ge\xc3\xa7ir"},

    {"window size", "window size",
     "fenstergr\xc3\xb6\xc3\x9f"
     "e",
     "pencere boyutu"},
    {"info", "info", "info", "bilgi"},
    {"language", "language", "sprache", "dil"},
    {"latency", "latency", "latenz", "gecikme"},
    {"samples", "samples", "samples", "\xc3\xb6rnek"},
    {"support", "support", "support", "destek"},
};

// The result points into a string literal, so nobody has to free it and it stays valid for the
// whole run.
const char* cellFor (const Row& row, Lang lang)
{
    switch (lang)
    {
        case Lang::german: return row.german;
        case Lang::turkish: return row.turkish;
        // English shares its branch with default. A language added to the enumeration would
        // therefore read as English until it gets a case here and a column in Row.
        case Lang::english:
        default: return row.english;
    }
}
} // namespace

juce::String translate (Lang lang, const juce::String& key)
{
    for (const auto& row : table)
    {
        // The whole key is compared, case included: "threshold" does not find the longer tooltip
        // row that begins with the same word. If two rows had the same key, the upper one would
        // win.
        if (key == juce::String::fromUTF8 (row.key))
        {
            const auto* cell = cellFor (row, lang);
            // The cells hold UTF-8 bytes, and String's plain char constructor expects ASCII.
            // Through fromUTF8 the two bytes c3 a4 become the single letter ä.
            return cell != nullptr ? juce::String::fromUTF8 (cell) : juce::String();
        }
    }

    // The caller gets something to show even without a row. An empty key stays empty, and
    // TooltipLayer::showNow places no box for an empty text.
    return key;
}

} // namespace qv::gui::i18n
