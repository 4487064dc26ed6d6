/*
 * Tests the diagnostics log mainly by reading back the text it writes: helpers strip or parse the
 * lines, and the tests compare messages, counts and freeze reports with what they provoked. Freeze
 * rules run on a simulated clock that the watchdog thread itself advances through the settings'
 * hooks, so a minute of silence needs no real minute. Registering the first processor starts the
 * watchdog and removing the last one stops it, so logs are mostly read after deregistering, when
 * the watchdog adds no more lines. Objects captured by the hooks are declared before the log that
 * uses them.
 */
#include "core/DiagLog.h"
#include "DiagLogLines.h"
#include "ScratchFolder.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <set>
#include <thread>

using qv::core::DiagLog;
using qv::core::platform::nativeDiagPlatform;

using qv::test::messagesOf;

namespace
{
/** A fresh, empty folder for every log a test makes. */
juce::File scratchFolder()
{
    return qv::test::freshTestFolder ("diaglog");
}

// Changes nothing but the folder, so the poll interval, freeze limit and clock keep their
// defaults.
DiagLog::Settings settingsIn (const juce::File& appData)
{
    DiagLog::Settings s;
    s.applicationDataFolder = appData;
    return s;
}

// Counts whole-line matches, so a message that merely contains the text does not count.
int countOf (const juce::StringArray& lines, const juce::String& text)
{
    int n = 0;
    for (const auto& l : lines)
        n += l == text ? 1 : 0;
    return n;
}

bool anyOf (const juce::StringArray& lines, const std::function<bool (const juce::String&)>& predicate)
{
    return std::any_of (lines.begin(), lines.end(), predicate);
}

// Linux names each folder in /proc/self/task after a thread id. On other systems the set stays
// empty.
std::set<unsigned long> threadsOfThisProcess()
{
    std::set<unsigned long> tids;
#if JUCE_LINUX
    for (const auto& f : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        tids.insert ((unsigned long) f.getFileName().getLargeIntValue());
#endif
    return tids;
}

/** Runs a log's watchdog on simulated time. Each poll advances the clock by the poll interval in
    50 ms steps; meanwhile the simulated message thread beats every 500 ms (at 250, 750, 1250 ... ms
    by default) unless it is blocked. Polls fall on whole seconds, so a block starting at 2300 ms leaves
    5750 ms of silence at the first poll past 5 s. */
struct SimulatedTime
{
    static constexpr uint64_t forever = std::numeric_limits<uint64_t>::max();

    uint64_t blockFrom = forever, blockUntil = forever; // ms after the start
    // Must be a multiple of 50 below 500. Time moves in 50 ms steps, so another value would never
    // match and no beat would come.
    uint64_t beatPhase = 250;                           // beats fall on this ms of every 500
    uint64_t runFor = 0;                                // simulated ms until `finished`

    // Block times and `runFor` are measured from this point, not from zero.
    const uint64_t start = DiagLog::nowMs() + 10'000'000;
    std::atomic<uint64_t> now{start};
    // Manual reset: once signalled it stays so, even if run() starts waiting later.
    juce::WaitableEvent finished{true};
    DiagLog* diag = nullptr;

    // The hooks capture `this`, so this object must outlive the log built from these settings.
    DiagLog::Settings settings (const juce::File& appData)
    {
        auto s = settingsIn (appData);
        s.clock = [this] { return now.load(); };
        // Stands in for the pause between two polls and runs on the watchdog thread. A true result
        // reports that the stop event was signalled.
        s.waitForStop = [this] (juce::WaitableEvent& stop, int ms)
        {
            if (now - start >= runFor)
            {
                // Time stands still from here on, so no further poll can add a report. The thread
                // sleeps until deregistering signals the stop.
                finished.signal();
                return stop.wait (-1);
            }
            for (int t = 0; t < ms; t += 50)
            {
                // The sum yields the new time, so beats are tested after each step. A block
                // starting at 2300 leaves the last beat at 2250; the poll at 7000 sees 4750 ms of
                // silence and the one at 8000 sees 5750. The start of a block is inclusive and its
                // end exclusive.
                const auto rel = (now += 50) - start;
                if (rel % 500 == beatPhase && !(rel >= blockFrom && rel < blockUntil))
                    diag->storeUiBeat();
            }
            return stop.wait (0);
        };
        return s;
    }

    /** Registers a processor, runs the simulation to its end and deregisters again. */
    bool run (DiagLog& d)
    {
        // Set before registering, because that starts the watchdog thread, whose hook uses the
        // pointer.
        diag = &d;
        d.registerProcessor ("Maker", "Prod");
        // The limit is real time and keeps a stuck watchdog from hanging the test. The processor
        // is deregistered either way, and the caller learns of a timeout from the result.
        const bool done = finished.wait (60000);
        d.deregisterProcessor();
        return done;
    }
};

/** Threads parked for the length of a test, so every report has known others to dump. The
    constructor returns once every thread runs its own code: a thread still starting up blocks all
    signals and would be captured without a stack. */
struct ParkedThreads
{
    explicit ParkedThreads (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back (
                [this, count]
                {
                    // The increment and its result are one atomic step, so exactly one thread sees
                    // the full count and signals.
                    if (++running == count)
                        allRunning.signal();
                    release.wait (-1);
                });
        allRunning.wait (10000);
    }
    ~ParkedThreads()
    {
        // One signal frees all the threads because the event is manual reset. It has to come
        // before the joins, which would otherwise wait forever.
        release.signal();
        for (auto& t : threads)
            t.join();
    }
    // Members, not locals of the constructor: a thread that starts after the wait gave up still
    // finds them.
    std::atomic<int> running{0};
    juce::WaitableEvent allRunning;
    juce::WaitableEvent release{true};
    std::vector<std::thread> threads;
};

// What the log says about one freeze. The two vectors run in parallel: entry i of
// `framesPerThread` counts the frames of `stackThreads[i]`. `complete` stays false if the closing
// line is absent.
struct FreezeReport
{
    unsigned long watchdogThread = 0;
    uint64_t silenceMs = 0;
    std::vector<unsigned long> stackThreads;
    std::vector<int> framesPerThread;
    juce::File dump;
    bool complete = false;
};

/** Collects every freeze report of a log, from its "FREEZE DETECTED" line to "Freeze-Daten geschrieben". */
std::vector<FreezeReport> reportsIn (const juce::File& log)
{
    std::vector<FreezeReport> reports;
    // Group 1 is the thread id in the line's prefix, which is the thread that wrote the report;
    // group 2 is the silence in milliseconds.
    const std::regex detected (R"(\[t *(\d+)\] !!! FREEZE DETECTED: UI-Thread seit (\d+) ms ohne Herzschlag )"
                               R"(\(Audio vor \d+ ms, Editoren \d+\)$)");
    const std::regex stack (R"(\] --- Stack Thread (\d+) ---$)");
    std::smatch m;

    for (const auto& l : juce::StringArray::fromLines (log.loadFileAsString()))
    {
        // A small state machine over the lines. A detection line opens a report, later lines fill
        // the newest one, and after its closing line everything is skipped until the next
        // detection.
        const auto line = l.toStdString();
        if (std::regex_search (line, m, detected))
        {
            reports.push_back ({});
            reports.back().watchdogThread = std::stoul (m[1]);
            reports.back().silenceMs = std::stoull (m[2]);
        }
        else if (reports.empty() || reports.back().complete)
            continue;
        else if (std::regex_search (line, m, stack))
        {
            // Opens a section with no frames yet. Lines indented by four spaces after the prefix's
            // own space are then counted towards it.
            reports.back().stackThreads.push_back (std::stoul (m[1]));
            reports.back().framesPerThread.push_back (0);
        }
        else if (l.contains ("]     ") && !reports.back().framesPerThread.empty())
            ++reports.back().framesPerThread.back();
        else if (l.contains ("] Minidump: "))
            reports.back().dump = juce::File (l.fromFirstOccurrenceOf ("] Minidump: ", false, false));
        else if (l.endsWith ("] !!! Freeze-Daten geschrieben"))
            reports.back().complete = true;
    }
    return reports;
}
} // namespace

//==============================================================================
TEST (DiagLog, freezeRuleOnSimulatedTime)
{
    const struct
    {
        const char* name;
        bool editorOpen;
        uint64_t blockFrom, blockUntil, runFor;
        // With a last beat at 2250, the first report comes at 8000 after 5750 ms. At 38000 exactly
        // 30 s have passed, which is too soon, so the second comes at 39000 after 36750 ms. A
        // third would be due at 70000, beyond the 65000 ms run.
        std::vector<uint64_t> expectedSilences; // ms without a beat at each report
        uint64_t beatPhase = 250;
    } cases[] = {
        {"editor closed, message thread silent", false, 0, SimulatedTime::forever, 70000, {}},
        {"editor open, beating", true, SimulatedTime::forever, SimulatedTime::forever, 70000, {}},
        // One report between 5 and 6 s into the block, none for the rest of the 30 s.
        {"editor open, blocked for 12 s", true, 2300, 14300, 50000, {5750}},
        // A freeze that lasts gets reported again only after 30 s.
        {"editor open, blocked for good", true, 2300, SimulatedTime::forever, 65000, {5750, 36750}},
        // Exactly 5000 ms of silence is not yet a freeze, exactly 30000 ms after a report is too soon.
        {"editor open, on the boundaries", true, 2100, SimulatedTime::forever, 40000, {6000, 37000}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto appData = scratchFolder();
        SimulatedTime time;
        // The times must be set before run(), since the watchdog thread reads them without a lock.
        time.blockFrom = c.blockFrom;
        time.blockUntil = c.blockUntil;
        time.beatPhase = c.beatPhase;
        time.runFor = c.runFor;

        DiagLog diag (time.settings (appData));
        if (c.editorOpen)
            diag.editorOpened(); // beats once, at the start

        ASSERT_TRUE (time.run (diag));

        const auto reports = reportsIn (diag.getLogFile());
        // Asserted, not just expected, because the loop below indexes both lists with the same i.
        ASSERT_EQ (reports.size(), c.expectedSilences.size());
        for (size_t i = 0; i < reports.size(); ++i)
        {
            EXPECT_EQ (reports[i].silenceMs, c.expectedSilences[i]);
            EXPECT_TRUE (reports[i].complete);
        }
        // The last line proves that the watchdog ended in order and wrote nothing afterwards.
        EXPECT_EQ (messagesOf (diag.getLogFile()).strings.getLast(), "watchdog stopped");
    }
}

TEST (DiagLog, freezeReportDumpsEveryOtherThreadAndTheProcess)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer defers signals to its own points, so signal-driven stack capture is not "
                    "representative there";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer defers signals to its own points, so signal-driven stack capture is not "
                    "representative there";
#endif
#endif
    const auto appData = scratchFolder();
    ParkedThreads parked (3);
    // Taken after the parked threads exist and before the watchdog does, so it holds threads that
    // must all appear in the report. The test's own thread is among them, waiting inside run().
    const auto threadsBefore = threadsOfThisProcess();

    SimulatedTime time;
    time.blockFrom = 2300;
    // Long enough for the report at 8000 ms and far too short for a repeat at 39000 ms, so exactly
    // one is expected.
    time.runFor = 10000;
    DiagLog diag (time.settings (appData));
    diag.storeAudioBeat();
    diag.editorOpened();
    ASSERT_TRUE (time.run (diag));

    const auto reports = reportsIn (diag.getLogFile());
    ASSERT_EQ (reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_TRUE (report.complete);

#if JUCE_LINUX
    // A section for every thread that lived through the report, except the watchdog itself.
    const std::set<unsigned long> sections (report.stackThreads.begin(), report.stackThreads.end());
    // A set drops duplicates, so a smaller set means that some thread id came twice.
    EXPECT_EQ (sections.size(), report.stackThreads.size()) << "a thread dumped twice";
    EXPECT_EQ (sections.count (report.watchdogThread), 0u);
    for (const auto tid : threadsBefore)
        EXPECT_EQ (sections.count (tid), 1u) << "no stack for thread " << tid;

    for (size_t i = 0; i < report.stackThreads.size(); ++i)
    {
        EXPECT_GT (report.framesPerThread[i], 0) << "thread " << report.stackThreads[i];
        EXPECT_LE (report.framesPerThread[i], DiagLog::maxStackFrames);
    }

    // Frames name their module and, for exported code such as the C library, the symbol.
    const auto messages = messagesOf (diag.getLogFile());
    // messagesOf() cuts at the first "] " and keeps the frame's indent, so the four spaces belong
    // to the match.
    EXPECT_TRUE (anyOf (messages, [] (const juce::String& m)
                        { return m.startsWith ("    libc.so") && m.contains (" +0x"); }));

    // The dump: named freeze-<product>-<pid>-<tick>.dmp beside the log, with threads and modules.
    ASSERT_TRUE (report.dump.existsAsFile());
    EXPECT_EQ (report.dump.getParentDirectory(), diag.getLogFile().getParentDirectory());
    // The process id is checked exactly, the tick merely for being digits.
    EXPECT_TRUE (std::regex_match (
        report.dump.getFileName().toStdString(),
        std::regex ("freeze-Prod-" + std::to_string (nativeDiagPlatform().processId()) + R"(-\d+\.dmp)")));
    const auto dumpText = report.dump.loadFileAsString();
    // The space and quote after the id keep a short id from matching the start of a longer one: 12
    // does not match 123.
    for (const auto tid : report.stackThreads)
        EXPECT_TRUE (dumpText.contains ("thread " + juce::String (tid) + " \"")) << tid;
    EXPECT_TRUE (dumpText.contains ("modules (/proc/self/maps):"));
    EXPECT_TRUE (dumpText.contains ("libc.so"));
#else
    juce::ignoreUnused (threadsBefore);
#endif
}

TEST (DiagLog, realTimeFreezeIsReported)
{
    const auto appData = scratchFolder();
    auto settings = settingsIn (appData);
    // Beats come every 30 ms against a limit of 300 ms, which leaves room for a slow scheduler.
    // Twenty of them last twice the limit, so a watchdog that ignored beats would have reported by
    // then.
    settings.pollIntervalMs = 20;
    settings.freezeAfterMs = 300;
    DiagLog diag (settings);

    diag.registerProcessor ("Maker", "Prod");
    diag.editorOpened();
    for (int i = 0; i < 20; ++i) // a responsive message thread for 0.6 s
    {
        juce::Thread::sleep (30);
        diag.storeUiBeat();
    }
    EXPECT_TRUE (reportsIn (diag.getLogFile()).empty());

    // The beats have ended, so silence grows from about here. The log is read again every 20 ms
    // until a report shows up or five seconds have passed.
    const auto lastBeat = DiagLog::nowMs();
    while (reportsIn (diag.getLogFile()).empty() && DiagLog::nowMs() - lastBeat < 5000)
        juce::Thread::sleep (20);
    // Stops the watchdog before the final read, so the report is no longer being written.
    diag.deregisterProcessor();

    const auto reports = reportsIn (diag.getLogFile());
    ASSERT_EQ (reports.size(), 1u);
    // The silence must exceed the limit. The upper bound allows for late polls and still catches a
    // report that comes far too late.
    EXPECT_GT (reports[0].silenceMs, 300u);
    EXPECT_LT (reports[0].silenceMs, 2000u);
}

TEST (DiagLog, processorsShareOneLogAndTheWatchdogFollowsTheirLives)
{
    const auto appData = scratchFolder();
    DiagLog diag (settingsIn (appData));
    EXPECT_FALSE (diag.isWatchdogRunning());

    diag.registerProcessor ("Maker A", "ProdA");
    diag.registerProcessor ("Maker B", "ProdB");
    // The first processor to register names the folder and the file; the second one joins that
    // log.
    const auto expected = appData.getChildFile ("Maker A/diag/ProdA-" +
                                                juce::String (nativeDiagPlatform().processId()) + ".log");
    EXPECT_EQ (diag.getLogFile(), expected);
    EXPECT_EQ (diag.getLiveProcessors(), 2);
    EXPECT_TRUE (diag.isWatchdogRunning());

    diag.log ("from %s", "a");
    // The live count falls from two to one, so the watchdog has to go on. The next deregistration
    // brings it to zero and ends it.
    diag.deregisterProcessor();
    EXPECT_TRUE (diag.isWatchdogRunning()) << "one processor still lives";
    diag.log ("from %s", "b");
    diag.deregisterProcessor();
    EXPECT_FALSE (diag.isWatchdogRunning());

    // Starts a second watchdog in the same log, although this maker differs from the one in the
    // path.
    diag.registerProcessor ("Maker B", "ProdB");
    EXPECT_TRUE (diag.isWatchdogRunning());
    diag.deregisterProcessor();
    EXPECT_FALSE (diag.isWatchdogRunning());

    const auto messages = messagesOf (expected);
    // The session header belongs to the log and appears once, while the watchdog's lines appear
    // once per start.
    EXPECT_EQ (countOf (messages, "=== session start ==="), 1);
    EXPECT_EQ (messages[0], "=== session start ===");
    EXPECT_EQ (countOf (messages, "watchdog started"), 2);
    EXPECT_EQ (countOf (messages, "watchdog stopped"), 2);
    EXPECT_EQ (messages.strings.getLast(), "watchdog stopped");
    EXPECT_TRUE (messages.contains ("from a") && messages.contains ("from b"));
    // The second maker never gets a folder of its own.
    EXPECT_FALSE (appData.getChildFile ("Maker B").exists());
}

TEST (DiagLog, concurrentProcessorsNeverStartTwoWatchdogs)
{
    const auto appData = scratchFolder();
    DiagLog diag (settingsIn (appData));

    std::vector<std::thread> hosts;
    // Six threads register and deregister 100 times each. The live count can reach zero at many
    // moments, so starts and stops race with each other.
    for (int i = 0; i < 6; ++i)
        hosts.emplace_back (
            [&diag]
            {
                for (int n = 0; n < 100; ++n)
                {
                    diag.registerProcessor ("Maker", "Prod");
                    diag.deregisterProcessor();
                }
            });
    for (auto& h : hosts)
        h.join();

    EXPECT_EQ (diag.getLiveProcessors(), 0);
    EXPECT_FALSE (diag.isWatchdogRunning());

    // Starts and stops alternate strictly: one watchdog at a time.
    juce::String expect = "watchdog started";
    int starts = 0;
    for (const auto& m : messagesOf (diag.getLogFile()))
    {
        if (!m.startsWith ("watchdog "))
            continue;
        // Compared before `expect` flips, so two starts in a row, or a stop without a start, fail
        // at the first wrong line.
        ASSERT_EQ (m, expect);
        starts += m == "watchdog started" ? 1 : 0;
        expect = m == "watchdog started" ? "watchdog stopped" : "watchdog started";
    }
    // Without at least one start the loop would have had nothing to check.
    EXPECT_GT (starts, 0);
    // Expecting a start at the end means the last watchdog was also stopped.
    EXPECT_EQ (expect, "watchdog started");
}

TEST (DiagLog, anEditorReopenedLongAfterTheLastOneClosedIsNoFreeze)
{
    // The watchdog polls exactly while the reopening editor reads the clock for its beat: the editor
    // must not count as open before that beat is stored.
    const auto appData = scratchFolder();
    const auto start = DiagLog::nowMs() + 10'000'000;
    std::atomic<uint64_t> now{start};
    std::atomic<bool> pollAtNextEditorTick{false};
    // Both events reset themselves, so each signal lets one wait through.
    juce::WaitableEvent pollWanted, pollDone;
    const auto editorThread = std::this_thread::get_id();

    auto settings = settingsIn (appData);
    settings.clock = [&]
    {
        // Holds the editor's thread inside its clock read until the watchdog has done one full
        // poll. The exchange disarms the flag, so this happens once, and clock reads by the
        // watchdog pass straight through.
        if (std::this_thread::get_id() == editorThread && pollAtNextEditorTick.exchange (false))
        {
            pollWanted.signal();
            pollDone.wait (10000);
        }
        return now.load();
    };
    settings.waitForStop = [&] (juce::WaitableEvent& stop, int)
    {
        // Arriving here means that the previous poll is over. The loop then waits for the next
        // request in slices of 5 ms and checks for a stop in between, so deregistering is not held
        // up.
        pollDone.signal();
        while (!pollWanted.wait (5))
            if (stop.wait (0))
                return true;
        return false;
    };

    DiagLog diag (settings);
    diag.registerProcessor ("Maker", "Prod");
    // Also uses up the signal from the watchdog's first wait. Left pending, it would end the wait
    // in the clock hook before the wanted poll had run.
    ASSERT_TRUE (pollDone.wait (10000)) << "the watchdog never started";

    // Leaves a beat at the start time with no editor open. After the jump below that beat is 10000
    // ms old, twice the default limit.
    diag.editorOpened();
    diag.editorClosed();
    now += 10000; // ten seconds without an editor

    pollAtNextEditorTick = true;
    diag.editorOpened();
    // A cleared flag proves that the clock was read on this thread, so the poll did fall inside
    // editorOpened().
    EXPECT_FALSE (pollAtNextEditorTick.load()) << "opening an editor stores a beat";
    diag.editorClosed();
    diag.deregisterProcessor();

    const auto messages = messagesOf (diag.getLogFile());
    // Had the editor counted as open before its beat was stored, that poll would have seen ten
    // seconds of silence and reported a freeze.
    EXPECT_FALSE (anyOf (messages, [] (const juce::String& m) { return m.contains ("FREEZE"); }))
        << messages.joinIntoString ("\n");
}

TEST (DiagLog, lineFormatEditorHooksAndMessageCut)
{
    const auto appData = scratchFolder();
    DiagLog diag (settingsIn (appData));
    diag.log ("before any processor"); // no file yet: dropped
    diag.registerProcessor ("Maker", "Prod");

    const std::string longText (600, 'x');
    diag.log ("%s", longText.c_str());
    diag.log ("prepareToPlay sr=%.0f block=%d", 48000.0, 512);
    // Two openings and one closing leave one editor, and each log line gives the count after its
    // change.
    diag.editorOpened();
    diag.editorOpened();
    diag.editorClosed();
    EXPECT_EQ (diag.getOpenEditors(), 1);
    EXPECT_NE (diag.getUiBeatMs(), 0u);

    std::thread other ([&diag] { diag.log ("from another thread"); });
    other.join();
    diag.deregisterProcessor();

    // Trimmed because the final line break would otherwise yield an empty line, which fails the
    // format check.
    const auto lines = juce::StringArray::fromLines (diag.getLogFile().loadFileAsString().trimEnd());
    // The thread field is at least five characters wide and ends in a digit, with spaces filling
    // the left.
    const std::regex format (R"(\d\d:\d\d:\d\d\.\d\d\d \[t[ \d]{4,}\d\] .+)");
    for (const auto& line : lines)
        EXPECT_TRUE (std::regex_match (line.toStdString(), format)) << line;

    // Built with the same padding as the log: thread 123 gives "[t  123] ".
    const juce::String ownThread (
        "[t" + juce::String (nativeDiagPlatform().currentThreadId()).paddedLeft (' ', 5) + "] ");
    const auto messages = messagesOf (diag.getLogFile());
    EXPECT_FALSE (messages.contains ("before any processor"));
    // contains() compares whole entries, so the 600 characters must be cut to exactly 511, neither
    // more nor less.
    EXPECT_TRUE (messages.contains (juce::String (std::string (511, 'x'))));
    EXPECT_TRUE (messages.contains ("prepareToPlay sr=48000 block=512"));
    EXPECT_TRUE (anyOf (lines, [&] (const juce::String& l)
                        { return l.contains (ownThread + "editor OPEN  (now 2)"); }));
    EXPECT_TRUE (messages.contains ("editor OPEN  (now 1)"));
    EXPECT_TRUE (messages.contains ("editor CLOSE (now 1)"));
    EXPECT_FALSE (anyOf (lines, [&] (const juce::String& l)
                         { return l.contains (ownThread + "from another thread"); }));
}

TEST (DiagLog, logRestartsEmptyPastEightMegabytes)
{
    const auto appData = scratchFolder();
    DiagLog diag (settingsIn (appData));
    diag.registerProcessor ("Maker", "Prod");
    const auto file = diag.getLogFile();

    // Short enough to escape the message cut; with the number and a space each message has 486
    // characters.
    const std::string filler (480, 'y');
    juce::int64 largest = 0, size = 0;
    int written = 0;
    // The cap ends the loop if no restart ever comes: 30000 such lines hold over 14 million bytes,
    // well past the limit.
    for (; written < 30000; ++written)
    {
        diag.log ("%05d %s", written, filler.c_str());
        const auto newSize = file.getSize();
        // A log only grows by appending, so a smaller size marks the restart. `largest` keeps the
        // peak before it.
        if (newSize < size)
            break;
        size = newSize;
        largest = juce::jmax (largest, size);
    }

    // One line is shorter than 600 bytes, so the restart must come within about a line of the
    // limit on either side.
    EXPECT_GT (largest, DiagLog::maxLogBytes - 600);
    EXPECT_LE (largest, DiagLog::maxLogBytes + 600);
    EXPECT_EQ (file.getSize(), 0) << "the restart leaves an empty file";

    diag.log ("after the restart");
    diag.deregisterProcessor();
    const auto messages = messagesOf (file);
    // The line whose logging caused the restart is not carried over, and no new session header is
    // written.
    EXPECT_EQ (messages[0], "after the restart");
    EXPECT_EQ (countOf (messages, "=== session start ==="), 0);
    EXPECT_EQ (messages.strings.getLast(), "watchdog stopped");
}

TEST (DiagLog, withoutAWritablePlaceEverythingStaysSilentAndWorks)
{
    const struct
    {
        const char* name;
        std::function<juce::File (const juce::File& scratch)> makeAppData;
        int dumps; // the freeze dump needs only the folder, not the log
    } cases[] = {
        {"no application-data folder", [] (const juce::File&) { return juce::File(); }, 0},
        {"manufacturer folder is a file",
         [] (const juce::File& scratch)
         {
             // A plain file by this name leaves no way to create the folders below it.
             scratch.getChildFile ("Maker").create();
             return scratch;
         },
         0},
        {"log file is a folder",
         [] (const juce::File& scratch)
         {
             // A folder at the log's exact path blocks the log but leaves the diag folder usable,
             // so the freeze dump can still be written there.
             scratch
                 .getChildFile ("Maker/diag/Prod-" + juce::String (nativeDiagPlatform().processId()) + ".log")
                 .createDirectory();
             return scratch;
         },
         1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scratch = scratchFolder();
        SimulatedTime time;
        // The last beat falls at 2250 and the editor stays open, so the freeze is noticed at 8000
        // ms, inside the run.
        time.blockFrom = 2300;
        time.runFor = 10000;
        DiagLog diag (time.settings (c.makeAppData (scratch)));

        diag.editorOpened();
        diag.log ("dropped %d", 1);
        ASSERT_TRUE (time.run (diag)); // with a freeze report on the way
        EXPECT_FALSE (diag.isLogOpen());
        EXPECT_FALSE (diag.isWatchdogRunning());
        diag.editorClosed();
        // Editors are counted whether or not a log could be opened.
        EXPECT_EQ (diag.getOpenEditors(), 0);

        // Searches for files alone, so the folder that ends in .log in the third case does not
        // count.
        EXPECT_TRUE (scratch.findChildFiles (juce::File::findFiles, true, "*.log").isEmpty());
        EXPECT_EQ (scratch.findChildFiles (juce::File::findFiles, true, "*.dmp").size(), c.dumps);
    }
}

TEST (DiagLog, processorFrameLogsItsLifeIntoTheProcessLog)
{
    // The log shared by the whole process, not one of the test's own, so other tests may have
    // written to it.
    auto& diag = DiagLog::get();
    juce::File file;
    {
        // The inner scope destroys the processor before the log is read, so its DTOR line is there
        // to find.
        qv::test::TestProcessor p;
        EXPECT_TRUE (diag.isWatchdogRunning());
        p.prepareToPlay (44100.0, 256);
        // The path is kept for reading after the processor has gone.
        file = diag.getLogFile();
    }

    if (!diag.isLogOpen())
        GTEST_SKIP() << "no writable application-data folder here";

    const auto messages = messagesOf (file);
    const auto ctor = messages.indexOf ("processor CTOR TestProduct v0.0.1");
    // Each search starts at the previous find, so the three lines must follow in this order even
    // if other processors have logged here. A missing line gives -1 and fails the comparisons
    // below.
    const auto prepare = messages.indexOf ("prepareToPlay sr=44100 block=256", false, ctor);
    const auto dtor = messages.indexOf ("processor DTOR TestProduct", false, prepare);
    EXPECT_GE (ctor, 0);
    EXPECT_GT (prepare, ctor);
    EXPECT_GT (dtor, prepare);
    EXPECT_TRUE (
        file.getFileName().endsWith ("-" + juce::String (nativeDiagPlatform().processId()) + ".log"));
}
