/*
 * Checks against the real Windows system that the diagnostic log and the user's files work. The
 * freeze test parks threads with known ids, opens a log whose interface never beats, waits for the
 * freeze report and parses its stacks and dump. The other tests compare ids with the system's own,
 * or point APPDATA at a folder with non-ASCII letters and write a log, a preset and settings
 * beneath it. APPDATA belongs to the whole process, so a scoped object puts the old value back.
 */
#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#include "core/DiagLog.h"
#include "core/platform/AppDataFolder.h"
#include "gui/EditorSettingsFiles.h"

#include "DiagLogLines.h"
#include "ScopedConfigHome.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

using qv::core::DiagLog;
using qv::core::platform::applicationDataFolder;
using qv::core::platform::nativeDiagPlatform;

namespace
{
/** Threads blocked in a system wait for the length of a test, each knowing its system id. */
struct ParkedThreads
{
    // Returns after all count threads have recorded their ids. From then on nothing writes to ids,
    // so a test may read the set without the lock.
    explicit ParkedThreads (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back (
                [this]
                {
                    {
                        // The inner block drops the lock before the wait. A thread that parked
                        // while holding it would block parkedCount() and the constructor would
                        // never finish.
                        const std::lock_guard<std::mutex> lock (idsLock);
                        ids.insert ((unsigned long) ::GetCurrentThreadId());
                    }
                    ::WaitForSingleObject (release, INFINITE);
                });

        while (parkedCount() < count)
            ::Sleep (1);
    }

    ~ParkedThreads()
    {
        ::SetEvent (release);
        // The joins come before the handle is closed, so no thread can still be waiting on it.
        for (auto& t : threads)
            t.join();
        ::CloseHandle (release);
    }

    int parkedCount()
    {
        const std::lock_guard<std::mutex> lock (idsLock);
        return (int) ids.size();
    }

    // The second argument makes this a manual-reset event: one SetEvent lets every waiter go and
    // the event stays set. With an auto-reset event a single SetEvent would wake one thread, and
    // joining the others would hang.
    HANDLE release = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::mutex idsLock;
    std::set<unsigned long> ids;
    std::vector<std::thread> threads;
};

/** Points APPDATA at a folder for as long as it lives. */
struct ScopedAppData
{
    // The old value is read in the initialiser list, before the body overwrites the variable.
    explicit ScopedAppData (const juce::File& folder)
        : previous (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}))
    {
        qv::test::setEnvironment ("APPDATA", folder.getFullPathName());
    }
    ~ScopedAppData() { qv::test::setEnvironment ("APPDATA", previous); }

    const juce::String previous;
};

/** A user folder with letters outside any single code page: a German umlaut and a Turkish s-cedilla. */
juce::File nonAsciiFolderIn (const juce::File& parent)
{
    auto folder =
        parent.getChildFile (juce::CharPointer_UTF8 ("M\xc3\xbcller Ba\xc5\x9fkan\\AppData\\Roaming"));
    // Creates the missing parent folders as well, so the whole path down to Roaming exists
    // afterwards.
    folder.createDirectory();
    return folder;
}
} // namespace

//==============================================================================
TEST (DiagPlatformWindows, freezeReportHasSymbolisedStacksAndAMinidump)
{
    // Declared before the log, so the threads are parked when the watchdog takes its stacks and
    // are released after the log has been destroyed.
    ParkedThreads parked (2);
    const auto appData = nonAsciiFolderIn (qv::test::freshTestFolder ("diagwin"));

    DiagLog::Settings settings;
    settings.applicationDataFolder = appData;
    // Polling every 20 ms against a limit of 300 ms lets the freeze be noticed soon after the
    // interface falls silent.
    settings.pollIntervalMs = 20;
    settings.freezeAfterMs = 300;
    DiagLog diag (settings);

    diag.registerProcessor ("Maker", "Prod");
    diag.editorOpened(); // and never beats again
    const auto start = DiagLog::nowMs();
    // The awaited line says that the freeze data is written, so parsing starts from a finished
    // report. After 60 seconds the loop gives up and the checks below fail instead of the test
    // hanging.
    while (!diag.getLogFile().loadFileAsString().contains ("!!! Freeze-Daten geschrieben") &&
           DiagLog::nowMs() - start < 60000)
        ::Sleep (50);
    diag.deregisterProcessor();

    const auto lines = juce::StringArray::fromLines (diag.getLogFile().loadFileAsString());
    // The first number is the thread that wrote the line, the second the thread whose stack
    // follows. "[t  812] --- Stack Thread 4711 ---" gives watchdog 812 and current 4711.
    const std::regex stackHeader (R"(\[t *(\d+)\] --- Stack Thread (\d+) ---$)");
    // Matches a frame that names a module, a symbol and a hexadecimal offset, such as "]
    // foo.dll  bar +0x1c". Case is ignored because module names may be in capitals.
    const std::regex symbolised (R"(\]     \S+\.(dll|exe) +\S.* \+0x[0-9a-f]+$)", std::regex::icase);

    std::map<unsigned long, int> framesPerThread;
    unsigned long watchdog = 0, current = 0;
    int symbolisedFrames = 0;
    juce::File dump;

    for (const auto& l : lines)
    {
        const auto line = l.toStdString();
        std::smatch m;
        if (std::regex_search (line, m, stackHeader))
        {
            watchdog = std::stoul (m[1]);
            current = std::stoul (m[2]);
            // The entry is made at the header, so a section without frames shows up as 0 and not
            // as a missing thread. Frame lines count towards the latest header; before the first
            // header current is 0 and they are skipped.
            framesPerThread[current] = 0;
        }
        else if (current != 0 && l.contains ("]     "))
        {
            ++framesPerThread[current];
            symbolisedFrames += std::regex_search (line, symbolised) ? 1 : 0;
        }
        else if (l.contains ("] Minidump: "))
            dump = juce::File (l.fromFirstOccurrenceOf ("] Minidump: ", false, false).trim());
    }

    // A section with frames for every parked thread, none for the watchdog that writes them.
    for (const auto id : parked.ids)
    {
        // count() has to come before operator[], which would itself insert an entry of 0 for a
        // missing thread.
        ASSERT_EQ (framesPerThread.count (id), 1u) << "no stack for thread " << id;
        EXPECT_GT (framesPerThread[id], 0) << id;
    }
    EXPECT_EQ (framesPerThread.count (watchdog), 0u);
    for (const auto& [id, frames] : framesPerThread)
        EXPECT_LE (frames, DiagLog::maxStackFrames) << id;
    EXPECT_GT (symbolisedFrames, 0) << lines.joinIntoString ("\n");

    // The dump lies beside the log under the non-ASCII path and is a real minidump.
    ASSERT_TRUE (dump.existsAsFile()) << dump.getFullPathName();
    EXPECT_EQ (dump.getParentDirectory(), diag.getLogFile().getParentDirectory());
    // The whole name must match: the product, this process's id and one more number, for example
    // freeze-Prod-4312-17.dmp for process 4312.
    EXPECT_TRUE (std::regex_match (
        dump.getFileName().toStdString(),
        std::regex ("freeze-Prod-" + std::to_string (::GetCurrentProcessId()) + R"(-\d+\.dmp)")));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (dump.loadFileAsData (bytes));
    // Guards the next line, which reads four bytes for the signature at the start of a minidump.
    ASSERT_GT (bytes.getSize(), 4u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "MDMP");
}

TEST (DiagPlatformWindows, idsAreTheSystemsAndLogLinesCarryTheCallingThread)
{
    auto& os = nativeDiagPlatform();
    EXPECT_EQ (os.processId(), (unsigned long) ::GetCurrentProcessId());
    EXPECT_EQ (os.currentThreadId(), (unsigned long) ::GetCurrentThreadId());

    DiagLog::Settings settings;
    settings.applicationDataFolder = qv::test::freshTestFolder ("diagwin");
    DiagLog diag (settings);
    diag.registerProcessor ("Maker", "Prod");

    std::atomic<unsigned long> otherId{0};
    diag.log ("from the test thread");
    std::thread other (
        [&]
        {
            otherId = ::GetCurrentThreadId();
            diag.log ("from another thread");
        });
    // After the join, otherId is set and the second line has been logged, so both can be checked.
    other.join();
    diag.deregisterProcessor();

    const auto text = diag.getLogFile().loadFileAsString();
    // Ids are padded on the left to five characters: 812 becomes "[t  812] " and 12345 becomes
    // "[t12345] ". Longer ids are not cut.
    const auto prefix = [] (unsigned long id) { return "[t" + juce::String (id).paddedLeft (' ', 5) + "] "; };
    EXPECT_TRUE (text.contains (prefix (::GetCurrentThreadId()) + "from the test thread")) << text;
    EXPECT_TRUE (text.contains (prefix (otherId) + "from another thread")) << text;
}

TEST (DiagPlatformWindows, applicationDataFolderIsAppDataWhenAbsoluteElseTheRoamingFolder)
{
    const auto roaming = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto absolute = nonAsciiFolderIn (qv::test::freshTestFolder ("diagwin"));

    const struct
    {
        const char* name;
        juce::String appData;
        juce::File expected;
    } cases[] = {
        {"absolute, non-ASCII", absolute.getFullPathName(), absolute},
        {"unset", {}, roaming},
        {"relative", "Roaming\\Elsewhere", roaming},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Its starting folder does not matter, as the next line sets the value under test. The
        // object is here for its destructor, which restores APPDATA after each case.
        ScopedAppData scoped ({});
        qv::test::setEnvironment ("APPDATA", c.appData);
        EXPECT_EQ (applicationDataFolder(), c.expected);
    }
}

TEST (DiagPlatformWindows, nonAsciiUserFolderHoldsLogPresetsAndSettings)
{
    const auto appData = nonAsciiFolderIn (qv::test::freshTestFolder ("diagwin"));
    ScopedAppData scoped (appData);
    // Must hold before anything is written: if the redirection failed, the log, preset and
    // settings below would land in another folder.
    ASSERT_EQ (applicationDataFolder(), appData);

    // The log, opened where the platform says the application data lives.
    DiagLog diag;
    diag.registerProcessor ("Qv Audio", "Prod");
    diag.log ("hello %s", "world");
    diag.deregisterProcessor();
    ASSERT_TRUE (diag.isLogOpen());
    EXPECT_TRUE (diag.getLogFile().isAChildOf (appData));
    EXPECT_TRUE (qv::test::messagesOf (diag.getLogFile()).contains ("hello world"));

    // A user preset with a non-ASCII name of its own, saved and read back.
    {
        qv::test::TestProcessor processor;
        auto& presets = processor.getPresetManager();
        auto* gain = &processor.getStateManager().parameterOrPlaceholder ("gain");
        const auto name = juce::String (juce::CharPointer_UTF8 ("G\xc3\xbcr\xc3\xbc\xc5\x9f"));

        gain->setValueNotifyingHost (gain->convertTo0to1 (7.0f));
        ASSERT_TRUE (presets.savePreset (name));
        EXPECT_TRUE (presets.getPresetsFolder().isAChildOf (appData));
        EXPECT_TRUE (presets.getPresetsFolder().getChildFile (name + ".qvpreset").existsAsFile());

        // Moves the parameter away from the saved 7, so that finding 7 again proves the preset was
        // loaded. The tolerance allows for the conversion to the 0 to 1 range and back.
        gain->setValueNotifyingHost (gain->convertTo0to1 (-3.0f));
        ASSERT_TRUE (presets.loadPreset (name));
        EXPECT_NEAR (gain->convertFrom0to1 (gain->getValue()), 7.0f, 1.0e-3f);
    }

    // The two settings files.
    const auto config = qv::test::TestProcessor::defaultConfig();
    const auto scaleFile = qv::gui::EditorSettingsFiles::scaleFile (config);
    const auto languageFile = qv::gui::EditorSettingsFiles::languageFile (config);
    EXPECT_TRUE (scaleFile.isAChildOf (appData));
    ASSERT_TRUE (qv::gui::EditorSettingsFiles::writeScale (scaleFile, 1.25f));
    ASSERT_TRUE (qv::gui::EditorSettingsFiles::writeLanguage (languageFile, qv::gui::i18n::Lang::turkish));
    // The scale passed in is 1.0, so 1.25 can only have come from the file.
    EXPECT_FLOAT_EQ (qv::gui::EditorSettingsFiles::initialScale (1.0f, scaleFile), 1.25f);
    EXPECT_EQ (qv::gui::EditorSettingsFiles::readLanguage (languageFile), qv::gui::i18n::Lang::turkish);
}

#endif
