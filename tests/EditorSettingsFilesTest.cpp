/*
 * Checks how the interface scale and language are read from and written to small text files. Tests
 * put text or raw bytes into a file in a temporary folder and ask the static readers what they
 * make of it; whatever cannot be used must lead to the host's scale and to English. A local
 * encoder supplies the same text in four encodings for the byte-order-mark tests. The write tests
 * run the other way, comparing the exact text on disk and looking for temporary files left behind.
 */
#include "ScopedConfigHome.h"

#include "core/AtomicFileWriter.h"
#include "gui/EditorSettingsFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using qv::gui::EditorSettingsFiles;
using qv::gui::i18n::Lang;

namespace
{
struct SettingsFolder : ::testing::Test
{
    qv::test::ScopedConfigHome home;
    // Declared after home because its initialiser uses home.folder. The file does not exist until
    // a test writes it, and each test gets a new fixture.
    juce::File file = home.folder.getChildFile ("settings.txt");

    // Writes UTF-8 without a mark and leaves line endings as they are, so the file holds just the
    // given text. An ASSERT in a helper like this leaves the helper, not the calling test.
    void write (const juce::String& text)
    {
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    void writeBytes (const void* data, size_t size)
    {
        // appendData adds to what is already there, so the previous content has to go first.
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (data, size));
    }

    // Names of everything below the folder, subfolders included, since the settings files lie in
    // nested ones.
    juce::StringArray leftovers() const
    {
        juce::StringArray names;
        for (const auto& f : home.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getFileName());
        return names;
    }
};
} // namespace

TEST_F (SettingsFolder, ScaleFileWinsWithinItsBandAndIsIgnoredOtherwise)
{
    struct Row
    {
        const char* text;
        float hostScale;
        float expected;
    };

    // The limits are 0.75 and 2.0 with a little slack. A value just outside is pulled in (0.74
    // gives 0.75, 2.01 gives 2.0), while one far outside, such as 0.5 or 3, is dropped for the
    // host's scale. The host's scale is clamped too: "abc" with host 3.0 gives 2.0. The whole text
    // must be one finite number, apart from white space around it.
    const Row rows[] = {
        {"1.5", 1.0f, 1.5f},     {"2.009", 1.0f, 2.0f},        {"0.74", 1.0f, 0.75f},    {"2.01", 1.0f, 2.0f},
        {"0.5", 1.0f, 1.0f},     {"3", 1.25f, 1.25f},          {" 1.25\n", 1.0f, 1.25f}, {"abc", 1.0f, 1.0f},
        {"", 1.0f, 1.0f},        {"1.5 and more", 1.0f, 1.0f}, {"nan", 1.0f, 1.0f},      {"inf", 1.0f, 1.0f},
        {"1e400", 1.0f, 1.0f},   {"-1.5", 1.0f, 1.0f},         {"abc", 3.0f, 2.0f},      {"abc", 0.1f, 0.75f},
        {"1.2500", 1.0f, 1.25f},
    };

    for (const auto& row : rows)
    {
        write (row.text);
        EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (row.hostScale, file), row.expected)
            << "file \"" << row.text << "\", host " << row.hostScale;
    }
}

TEST_F (SettingsFolder, HostScaleIsClampedWhenThereIsNoUsableFile)
{
    EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (1.0f, file), 1.0f);
    EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (5.0f, file), 2.0f);
    // NaN fails every comparison, so a plain clamp could let it through; the expected answer is 1.
    EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (std::numeric_limits<float>::quiet_NaN(), file), 1.0f);
    // An empty juce::File names no file at all, so the host's scale is used.
    EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (1.5f, juce::File()), 1.5f);
}

TEST_F (SettingsFolder, LanguageFileRules)
{
    struct Row
    {
        const char* utf8;
        Lang expected;
    };

    // White space and case are ignored and the first two letters decide: "deutsch" starts with de,
    // "trxyz" with tr. The Turkish word for Turkish has a u-umlaut as its second letter and so
    // falls to English. Its literal is split because the following e is a hex digit and would
    // become part of the \xa7 escape.
    const Row rows[] = {
        {"de", Lang::german},
        {"DE\n", Lang::german},
        {"  deutsch  ", Lang::german},
        {"tr", Lang::turkish},
        {"trxyz", Lang::turkish},
        {"t\xc3\xbcrk\xc3\xa7"
         "e",
         Lang::english},
        {"en", Lang::english},
        {"fr", Lang::english},
        {"", Lang::english},
    };

    for (const auto& row : rows)
    {
        write (juce::String::fromUTF8 (row.utf8));
        EXPECT_EQ (EditorSettingsFiles::readLanguage (file), row.expected) << row.utf8;
    }

    file.deleteFile();
    EXPECT_EQ (EditorSettingsFiles::readLanguage (file), Lang::english);
}

TEST_F (SettingsFolder, HostileFilesAreIgnoredWithoutBlocking)
{
    // Asks all three readers, so one call covers scale, language and the raw text. Host scale 1
    // and English are the fallbacks, so a file that was used by mistake shows up as another value.
    const auto expectIgnored = [this] (const char* what)
    {
        EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (1.0f, file), 1.0f) << what;
        EXPECT_EQ (EditorSettingsFiles::readLanguage (file), Lang::english) << what;
        EXPECT_FALSE (EditorSettingsFiles::readSmallTextFile (file).has_value()) << what;
    };

    // A huge file that starts like a valid one.
    {
        // One mebibyte beginning "1.111". Reading only its start would give a scale of about 1.11,
        // which differs from the expected 1.
        juce::MemoryBlock big (1 << 20);
        big.fillWith ('1');
        big[0] = '1';
        big[1] = '.';
        writeBytes (big.getData(), big.getSize());
        expectIgnored ("huge");
    }

    // Binary content: a valid start followed by a zero byte, and broken UTF-8.
    {
        // A reader that stopped at the zero byte would see "de" and answer German.
        const char withZero[] = {'d', 'e', 0, '1', '.', '5'};
        writeBytes (withZero, sizeof (withZero));
        expectIgnored ("zero byte");

        const unsigned char broken[] = {'d', 'e', 0xff, 0xfe};
        writeBytes (broken, sizeof (broken));
        expectIgnored ("broken utf-8");
    }

    // A folder of that name.
    file.deleteFile();
    ASSERT_TRUE (file.createDirectory());
    expectIgnored ("folder");
    // Writing onto a folder must fail and must not replace the folder.
    EXPECT_FALSE (EditorSettingsFiles::writeScale (file, 1.0f));
    EXPECT_TRUE (file.isDirectory());
    // The name has to be free again, because mkfifo fails on an existing path.
    file.deleteRecursively();

#if !JUCE_WINDOWS
    // A fifo with no writer would block a plain open for reading forever.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    // A reader that opened the fifo would hang here rather than fail a check, so a test run that
    // stops at this point means that the file type is no longer looked at before opening.
    expectIgnored ("fifo");
    file.deleteFile();
#endif
}

namespace
{
// Failure messages print these as the numbers 0 to 3, in this order.
enum class Encoding
{
    utf8,
    utf8WithMark,
    utf16LittleEndian,
    utf16BigEndian
};

/** The bytes a text editor saves for the text in that encoding, byte-order mark included. */
juce::MemoryBlock encode (const juce::String& text, Encoding encoding)
{
    juce::MemoryOutputStream out;
    if (encoding == Encoding::utf8 || encoding == Encoding::utf8WithMark)
    {
        if (encoding == Encoding::utf8WithMark)
            out.write ("\xEF\xBB\xBF", 3);
        // The byte count leaves out the terminating zero, which would otherwise end up in the file
        // as content.
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return out.getMemoryBlock();
    }

    const bool big = encoding == Encoding::utf16BigEndian;
    // Writes one 16-bit unit in the chosen byte order. The mark 0xfeff goes through it as well and
    // comes out as FE FF for big-endian and FF FE for little-endian.
    const auto unit = [&out, big] (unsigned int u)
    {
        const char bytes[] = {(char) (big ? u >> 8 : u & 0xff), (char) (big ? u & 0xff : u >> 8)};
        out.write (bytes, 2);
    };

    unit (0xfeff);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = (unsigned int) p.getAndAdvance();
        // Characters from 0x10000 up need two units. For 0x1f1e9 the remainder is 0xf1e9: its
        // upper bits 0x3c give 0xd83c and its lower ten bits 0x1e9 give 0xdde9.
        if (c < 0x10000)
            unit (c);
        else
            unit (0xd800 + ((c - 0x10000) >> 10)), unit (0xdc00 + ((c - 0x10000) & 0x3ff));
    }
    return out.getMemoryBlock();
}
} // namespace

TEST_F (SettingsFolder, FilesSavedWithAByteOrderMarkOrAsUtf16AreRead)
{
    struct Row
    {
        const char* utf8;
        Lang language;
        float scale; // from a host scale of 1
    };

    // Each text is read both as a language and as a scale, so "1.25" must give English and "de"
    // must leave the scale at 1.
    const Row rows[] = {
        {"de", Lang::german, 1.0f},
        {"tr\r\n", Lang::turkish, 1.0f},
        {"  DE\r\n", Lang::german, 1.0f},
        {"1.25", Lang::english, 1.25f},
        {"1.5000\r\n", Lang::english, 1.5f},
        {"t\xc3\xbcrk\xc3\xa7"
         "e",
         Lang::english, 1.0f},
        {"de \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", Lang::german, 1.0f}, // beyond the first 65536 characters
        {"", Lang::english, 1.0f},
    };

    for (const auto encoding :
         {Encoding::utf8, Encoding::utf8WithMark, Encoding::utf16LittleEndian, Encoding::utf16BigEndian})
        for (const auto& row : rows)
        {
            const auto text = juce::String::fromUTF8 (row.utf8);
            const auto bytes = encode (text, encoding);
            writeBytes (bytes.getData(), bytes.getSize());

            const auto where = "encoding " + std::to_string ((int) encoding) + ", text \"" + row.utf8 + "\"";
            // The text must come back without its mark but otherwise unchanged, line ends and
            // spaces included. An empty file counts as readable and gives an empty string, not a
            // missing value.
            EXPECT_EQ (EditorSettingsFiles::readSmallTextFile (file), std::optional<juce::String> (text))
                << where;
            EXPECT_EQ (EditorSettingsFiles::readLanguage (file), row.language) << where;
            EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (1.0f, file), row.scale) << where;
        }
}

TEST_F (SettingsFolder, BrokenUtf16AndMarksWithoutTheirEncodingAreIgnored)
{
    struct Row
    {
        std::vector<unsigned char> bytes;
        const char* what;
    };

    // Most rows carry the letters d and e, so a lenient reader would answer German. Without a mark
    // the bytes are taken as UTF-8, where the zero bytes of UTF-16 are refused. 0xd83c is a high
    // surrogate and must be followed by a low one; 0xdc00 is a low one and may not stand alone.
    const Row rows[] = {
        {{'d', 0, 'e', 0}, "little-endian without a mark"},
        {{0, 'd', 0, 'e'}, "big-endian without a mark"},
        {{0xff, 0xfe, 'd', 0, 'e'}, "odd byte count"},
        {{0xff, 0xfe, 'd', 0, 0, 0, 'e', 0}, "zero character"},
        {{0xfe, 0xff, 0, 'd', 0xd8, 0x3c}, "high surrogate at the end"},
        {{0xfe, 0xff, 0xd8, 0x3c, 0, 'd'}, "high surrogate without its low one"},
        {{0xff, 0xfe, 0x00, 0xdc, 'd', 0}, "low surrogate alone"},
        {{0xef, 0xbb, 0xbf, 'd', 'e', 0}, "UTF-8 mark before a zero byte"},
        {{0xef, 0xbb, 0xbf, 'd', 0xff}, "UTF-8 mark before broken UTF-8"},
        {{0xef, 0xbb, 'd', 'e'}, "half a UTF-8 mark"},
        {{0xfe, 'd', 'e'}, "half a UTF-16 mark"},
    };

    for (const auto& row : rows)
    {
        writeBytes (row.bytes.data(), row.bytes.size());
        EXPECT_FALSE (EditorSettingsFiles::readSmallTextFile (file).has_value()) << row.what;
        EXPECT_EQ (EditorSettingsFiles::readLanguage (file), Lang::english) << row.what;
        EXPECT_FLOAT_EQ (EditorSettingsFiles::initialScale (1.0f, file), 1.0f) << row.what;
    }

    // The size limit counts bytes, whatever the encoding: 127 characters of UTF-16 fit, 128 do not.
    for (const auto& [characters, readable] : {std::pair{127, true}, std::pair{128, false}})
    {
        // With the two-byte mark, 127 characters make 2 + 254 = 256 bytes and 128 make 258. The
        // padding is spaces, which are trimmed, so the language is still German when the file is
        // accepted.
        const auto bytes =
            encode ("de" + juce::String::repeatedString (" ", characters - 2), Encoding::utf16BigEndian);
        writeBytes (bytes.getData(), bytes.getSize());
        EXPECT_EQ (EditorSettingsFiles::readLanguage (file), readable ? Lang::german : Lang::english)
            << characters;
    }
}

TEST_F (SettingsFolder, WritesExactTextThroughATemporaryFileAndCreatesTheFolder)
{
    // Neither folder exists yet, so the first write has to create both.
    const auto scaleFile =
        home.folder.getChildFile ("Maker").getChildFile ("Product").getChildFile ("ui-scale.txt");

    struct Row
    {
        float scale;
        const char* expected;
    };
    const Row rows[] = {
        {1.0f, "1.0000"}, {1.25f, "1.2500"}, {0.75f, "0.7500"}, {2.0f, "2.0000"}, {1.123456f, "1.1235"}};

    for (const auto& row : rows)
    {
        ASSERT_TRUE (EditorSettingsFiles::writeScale (scaleFile, row.scale));
        EXPECT_EQ (scaleFile.loadFileAsString(), row.expected);
    }

    // A scale that is not finite is refused before the file is touched: it still holds the last
    // row's text, 1.123456 rounded to four decimals.
    EXPECT_FALSE (EditorSettingsFiles::writeScale (scaleFile, std::numeric_limits<float>::infinity()));
    EXPECT_EQ (scaleFile.loadFileAsString(), "1.1235");

    const auto languageFile = home.folder.getChildFile ("Maker").getChildFile ("language.txt");
    // 7 is outside the named languages and is written as "en".
    const std::pair<Lang, const char*> languages[] = {
        {Lang::german, "de"}, {Lang::turkish, "tr"}, {Lang::english, "en"}, {static_cast<Lang> (7), "en"}};
    for (const auto& [lang, expected] : languages)
    {
        ASSERT_TRUE (EditorSettingsFiles::writeLanguage (languageFile, lang));
        EXPECT_EQ (languageFile.loadFileAsString(), expected);
    }

    // Runs after successful and refused writes alike, so neither may leave a temporary file
    // behind.
    for (const auto& name : leftovers())
        EXPECT_FALSE (name.endsWith (qv::core::AtomicFileWriter::temporaryExtension)) << name;
}

TEST_F (SettingsFolder, FilesLiveInTheMakerAndProductFolders)
{
    qv::core::ProcessorConfig config;
    config.name = "QvCompressor";
    config.manufacturer = "Qv Audio";

    // The scale is kept per product, but the language file lies one level higher, so a maker's
    // products share it.
    EXPECT_EQ (
        EditorSettingsFiles::scaleFile (config),
        home.folder.getChildFile ("Qv Audio").getChildFile ("QvCompressor").getChildFile ("ui-scale.txt"));
    EXPECT_EQ (EditorSettingsFiles::languageFile (config),
               home.folder.getChildFile ("Qv Audio").getChildFile ("language.txt"));
}
