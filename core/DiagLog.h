#pragma once

#include "core/platform/DiagPlatform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::core
{

/** Process-wide diagnostics shared by every plug-in instance in the host process.

    It keeps one plain-text log file per process in <application data>/<manufacturer>/diag, named
    <product>-<pid>.log, receives heartbeats from the audio thread and from open editors, and runs
    a watchdog thread while at least one processor lives. When an editor is open and the message
    thread has not beaten for a while, the watchdog writes the stacks of all other threads into the
    log and a process dump beside it, at most once per report spacing.

    Every failure is silent: without a folder or a writable file all lines are dropped and
    everything else keeps working. The audio thread only ever stores its heartbeat. */
class DiagLog
{
public:
    /** Timing and places; the defaults are the product's. Tests shorten the times or simulate them. */
    struct Settings
    {
        /** Application-data folder the diagnostics folder is made in. Unset: the user's
            (platform::applicationDataFolder()); set to an invalid juce::File: none, the log stays silent. */
        std::optional<juce::File> applicationDataFolder;

        /** Tick source for the user-interface beats and the watchdog; empty: the platform tick. */
        std::function<uint64_t()> clock;

        /** How the watchdog waits between polls; returns true when told to stop. Empty: waits on
            the stop event for the given milliseconds. */
        std::function<bool (juce::WaitableEvent& stop, int milliseconds)> waitForStop;

        int pollIntervalMs = 1000;
        uint64_t freezeAfterMs = 5000;    // user-interface silence that counts as a freeze
        uint64_t reportSpacingMs = 30000; // minimum time between two freeze reports

        /** Operating-system services; null: the native ones. Must outlive the DiagLog. */
        platform::DiagPlatform* platform = nullptr;
    };

    /** A log of its own (tests); the plug-ins share the one returned by get(). */
    explicit DiagLog (Settings settings);
    DiagLog();

    /** Stops the watchdog if it still runs and closes the log file. */
    ~DiagLog();

    /** The process-wide log, created on first use; it lives until the process ends. */
    static DiagLog& get();

    /** Formats a printf-style message (cut to 511 characters) and writes it as one line. */
    void log (const char* format, ...)
#if defined(__GNUC__)
        __attribute__ ((format (printf, 2, 3)))
#endif
        ;

    /** From a processor's constructor: the first one names the folder and the log file and opens it;
        the watchdog starts with the first live processor. */
    void registerProcessor (const juce::String& manufacturer, const juce::String& productName);

    /** From a processor's destructor: the last live processor stops and joins the watchdog. */
    void deregisterProcessor();

    /** Audio heartbeat, called by every processBlock: a plain atomic store, safe on the audio thread. */
    void storeAudioBeat() noexcept
    {
        audioBeatMs.store (nowMs(), std::memory_order_relaxed);
    }

    /** Editor hooks, on the message thread: an opening editor beats once, then counts itself and logs;
        while open it beats every 500 ms; closing uncounts and logs. */
    void editorOpened();
    void editorClosed();
    void storeUiBeat() noexcept
    {
        uiBeatMs.store (currentTick(), std::memory_order_relaxed);
    }

    uint64_t getAudioBeatMs() const noexcept
    {
        return audioBeatMs.load (std::memory_order_relaxed);
    }
    uint64_t getUiBeatMs() const noexcept
    {
        return uiBeatMs.load (std::memory_order_relaxed);
    }
    int getOpenEditors() const noexcept
    {
        return openEditors.load();
    }
    int getLiveProcessors() const noexcept
    {
        return liveProcessors.load();
    }
    bool isWatchdogRunning() const;

    /** The log file once the first processor registered (it may still have failed to open). */
    juce::File getLogFile() const;
    juce::File getDiagnosticsFolder() const;
    bool isLogOpen() const;

    /** Milliseconds since system start, monotonic: the platform tick. */
    static uint64_t nowMs() noexcept
    {
        return platform::DiagPlatform::tickMs();
    }

    static constexpr int maxMessageLength = 511;
    static constexpr long maxLogBytes = 8 * 1024 * 1024;
    static constexpr int maxStackFrames = 40;

private:
    uint64_t currentTick() const noexcept;
    void openLogFile();
    void writeLine (const char* message);
    void writeLineLocked (const char* message);
    void startWatchdogLocked();
    void stopWatchdogLocked();
    void runWatchdog();
    void checkForFreeze (uint64_t now, uint64_t& lastReportMs);
    void dumpThreadStack (const platform::DiagPlatform::ThreadCapture& capture);
    void writeProcessDump (const platform::DiagPlatform::Captures& captures);

    const Settings settings;
    platform::DiagPlatform& os;

    mutable std::mutex logMutex;
    std::FILE* logFile = nullptr;
    juce::String productName;
    juce::File logFilePath;
    juce::File diagnosticsFolder;
    juce::String manufacturerName{"Qv Audio"};

    std::atomic<uint64_t> uiBeatMs{0};
    std::atomic<uint64_t> audioBeatMs{0};
    std::atomic<int> openEditors{0};
    std::atomic<int> liveProcessors{0};

    mutable std::mutex lifecycleMutex;
    std::thread watchdog;
    juce::WaitableEvent stopEvent{true};

    JUCE_DECLARE_NON_COPYABLE (DiagLog)
};

} // namespace qv::core
