/*
 * Puts text lines from many threads into one log file and, from a polling thread, reports a
 * message thread that has gone quiet. File state belongs to logMutex, starting and joining the
 * watchdog to lifecycleMutex, while beats and counts are atomics read without a lock. Lines reach
 * the file through writeLineLocked() and are dropped until registerProcessor() has opened it. A
 * freeze report runs from checkForFreeze() through thread captures to stack lines and a process
 * dump.
 */
#include "DiagLog.h"

#include "core/platform/AppDataFolder.h"

#include <cstdarg>

namespace qv::core
{

// `os` reads the member `settings`, not `settingsIn`, which is already moved from; this relies on
// `settings` being declared before `os`.
DiagLog::DiagLog (Settings settingsIn)
    : settings (std::move (settingsIn))
    , os (settings.platform != nullptr ? *settings.platform : platform::nativeDiagPlatform())
{
}

DiagLog::DiagLog()
    : DiagLog (Settings{})
{
}

DiagLog::~DiagLog()
{
    {
        // The watchdog logs a last line before it ends, so it has to be joined before the file
        // closes, and never while logMutex is held, or the join would wait for ever.
        const std::lock_guard<std::mutex> lock (lifecycleMutex);
        stopWatchdogLocked();
    }

    const std::lock_guard<std::mutex> lock (logMutex);
    if (logFile != nullptr)
        std::fclose (logFile);
    logFile = nullptr;
}

DiagLog& DiagLog::get()
{
    // Never destroyed: processors, editors and their threads may still log while statics go away.
    static auto* instance = new DiagLog();
    return *instance;
}

uint64_t DiagLog::currentTick() const noexcept
{
    return settings.clock ? settings.clock() : nowMs();
}

//==============================================================================
void DiagLog::log (const char* format, ...)
{
    // Formatting happens on the caller's stack, outside the lock; only the finished line waits for
    // logMutex.
    char message[maxMessageLength + 1];

    va_list args;
    va_start (args, format);
    const auto length = std::vsnprintf (message, sizeof (message), format, args);
    va_end (args);

    // Negative means a formatting error. A length above 511 only means the text was cut, and the
    // cut line is still written.
    if (length < 0)
        return;

    writeLine (message);
}

void DiagLog::writeLine (const char* message)
{
    const std::lock_guard<std::mutex> lock (logMutex);
    writeLineLocked (message);
}

// The caller must hold logMutex. It is not recursive, so code already holding it has to use this
// method rather than log().
void DiagLog::writeLineLocked (const char* message)
{
    if (logFile == nullptr)
        return;

    const auto time = os.localTime();
    std::fprintf (logFile, "%02d:%02d:%02d.%03d [t%5lu] %s\n", time.hour, time.minute, time.second,
                  time.millisecond, os.currentThreadId(), message);
    // Flushing each line hands it to the system at once, so the last lines before a crash or a
    // hang are in the file.
    std::fflush (logFile);

    // A log that outgrows its limit starts again, empty, at the same path.
    if (std::ftell (logFile) > maxLogBytes)
    {
        // The size is checked after writing, so the line that crosses the limit goes too. If
        // reopening fails, logFile is null and later lines are dropped.
        std::fclose (logFile);
        logFile = os.openFile (logFilePath, "w");
    }
}

// Needs logMutex held and productName already set, since the file name is built from it.
void DiagLog::openLogFile()
{
    const auto appData = settings.applicationDataFolder.has_value() ? *settings.applicationDataFolder
                                                                    : platform::applicationDataFolder();
    if (appData == juce::File())
        return;

    diagnosticsFolder = appData.getChildFile (manufacturerName).getChildFile ("diag");
    diagnosticsFolder.createDirectory(); // errors show up as a failing open below

    logFilePath = diagnosticsFolder.getChildFile (productName + "-" + juce::String (os.processId()) + ".log");
    logFile = os.openFile (logFilePath, "a");

    writeLineLocked ("=== session start ===");
}

//==============================================================================
void DiagLog::registerProcessor (const juce::String& manufacturer, const juce::String& name)
{
    {
        const std::lock_guard<std::mutex> lock (logMutex);

        // An empty productName means "not named yet" for both tests, so the manufacturer has to be
        // taken before the name is set. Once a name is set, the file is not opened again here,
        // even if opening failed.
        if (productName.isEmpty() && manufacturer.isNotEmpty())
            manufacturerName = manufacturer;

        if (productName.isEmpty() && name.isNotEmpty())
        {
            productName = name;
            openLogFile();
        }
    }

    // Counting under the lifecycle mutex too, so a processor arriving while the last one leaves
    // never ends up without a watchdog.
    const std::lock_guard<std::mutex> lock (lifecycleMutex);
    ++liveProcessors;
    startWatchdogLocked();
}

// Blocks until the watchdog has ended, which includes finishing a freeze report it may be writing.
void DiagLog::deregisterProcessor()
{
    const std::lock_guard<std::mutex> lock (lifecycleMutex);
    if (--liveProcessors <= 0)
        stopWatchdogLocked();
}

void DiagLog::editorOpened()
{
    // The beat is fresh before the editor counts: the watchdog judges silence only while an editor is
    // open, and the last beat may be from an editor closed long ago.
    storeUiBeat();
    const auto count = ++openEditors;
    log ("editor OPEN  (now %d)", count);
}

void DiagLog::editorClosed()
{
    const auto count = --openEditors;
    log ("editor CLOSE (now %d)", count);
}

bool DiagLog::isWatchdogRunning() const
{
    const std::lock_guard<std::mutex> lock (lifecycleMutex);
    return watchdog.joinable();
}

juce::File DiagLog::getLogFile() const
{
    const std::lock_guard<std::mutex> lock (logMutex);
    return logFilePath;
}

juce::File DiagLog::getDiagnosticsFolder() const
{
    const std::lock_guard<std::mutex> lock (logMutex);
    return diagnosticsFolder;
}

bool DiagLog::isLogOpen() const
{
    const std::lock_guard<std::mutex> lock (logMutex);
    return logFile != nullptr;
}

//==============================================================================
void DiagLog::startWatchdogLocked()
{
    // A joinable thread serves as the "running" flag, so a second processor does not start a
    // second watchdog.
    if (watchdog.joinable())
        return;

    // The event is manual-reset and stays signalled after a stop; without this a restarted
    // watchdog would leave at its first wait.
    stopEvent.reset();
    try
    {
        // If this throws, `watchdog` stays unjoinable and the next registerProcessor() tries
        // again.
        watchdog = std::thread ([this] { runWatchdog(); });
    }
    catch (...) // no thread to be had: diagnostics simply go without a watchdog
    {
    }
}

void DiagLog::stopWatchdogLocked()
{
    if (!watchdog.joinable())
        return;

    stopEvent.signal();
    watchdog.join();
}

void DiagLog::runWatchdog()
{
    os.setCurrentThreadName ("qv watchdog");
    log ("watchdog started");

    // True means stop, false means the interval passed; a signal ends the wait early, so a stop
    // need not sit out the poll interval.
    const auto waitForStop = [this]
    {
        return settings.waitForStop ? settings.waitForStop (stopEvent, settings.pollIntervalMs)
                                    : stopEvent.wait (settings.pollIntervalMs);
    };

    // Local to this run, so a restarted watchdog forgets earlier reports.
    uint64_t lastReportMs = 0;
    while (!waitForStop())
        checkForFreeze (currentTick(), lastReportMs);

    log ("watchdog stopped");
}

// With the defaults, now 60000, last beat 54000 and no earlier report: 6000 exceeds 5000 and 60000
// exceeds 30000, so it reports. A poll at 61000 is only 1000 after that report and returns; a
// lasting freeze is reported again once more than 30000 ms have passed.
void DiagLog::checkForFreeze (uint64_t now, uint64_t& lastReportMs)
{
    const auto editors = openEditors.load();
    const auto uiBeat = uiBeatMs.load (std::memory_order_relaxed);

    // A beat stored after `now` was read is fresh, not 584 million years old.
    if (editors < 1 || uiBeat == 0 || uiBeat >= now || now - uiBeat <= settings.freezeAfterMs ||
        now - lastReportMs <= settings.reportSpacingMs)
        return;

    // Audio silence is only reported and never triggers anything, as a host may simply have
    // stopped processing.
    const auto audioBeat = audioBeatMs.load (std::memory_order_relaxed);
    log ("!!! FREEZE DETECTED: UI-Thread seit %llu ms ohne Herzschlag (Audio vor %llu ms, Editoren %d)",
         (unsigned long long) (now - uiBeat), (unsigned long long) (audioBeat < now ? now - audioBeat : 0),
         editors);

    // Capturing interrupts each thread only for as long as it takes to record its stack; the
    // log mutex is taken afterwards, when every thread runs again.
    const auto captures = os.captureOtherThreads();
    for (const auto& capture : captures)
        dumpThreadStack (*capture);

    writeProcessDump (captures);

    log ("!!! Freeze-Daten geschrieben");
    // Uses the tick the poll began with, so time spent writing the report counts towards the
    // spacing.
    lastReportMs = now;
}

void DiagLog::dumpThreadStack (const platform::DiagPlatform::ThreadCapture& capture)
{
    // Held for the whole stack so that lines from other threads cannot fall between its frames.
    const std::lock_guard<std::mutex> lock (logMutex);

    char header[128];
    std::snprintf (header, sizeof (header), "--- Stack Thread %lu ---", capture.threadId());
    writeLineLocked (header);

    capture.walk (maxStackFrames,
                  [this] (const platform::DiagPlatform::StackFrame& frame)
                  {
                      char line[maxMessageLength + 1];
                      if (frame.symbol.isNotEmpty())
                          std::snprintf (line, sizeof (line), "    %-24s %s +0x%llx",
                                         frame.module.toRawUTF8(), frame.symbol.toRawUTF8(),
                                         (unsigned long long) frame.displacement);
                      else
                          std::snprintf (line, sizeof (line), "    %-24s 0x%llx", frame.module.toRawUTF8(),
                                         (unsigned long long) frame.address);
                      writeLineLocked (line);
                  });
}

void DiagLog::writeProcessDump (const platform::DiagPlatform::Captures& captures)
{
    juce::File folder;
    juce::String product;
    {
        // Copies under the lock and lets go before the dump: other threads can log meanwhile, and
        // log() below takes the same mutex.
        const std::lock_guard<std::mutex> lock (logMutex);
        folder = diagnosticsFolder;
        product = productName;
    }

    if (folder == juce::File())
        return;

    // The tick in the name keeps several freezes of one process apart.
    const auto dump = folder.getChildFile ("freeze-" + product + "-" + juce::String (os.processId()) + "-" +
                                           juce::String (currentTick()) + ".dmp");
    if (os.writeProcessDump (dump, captures))
        log ("Minidump: %s", dump.getFullPathName().toRawUTF8());
}

} // namespace qv::core
