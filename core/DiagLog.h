#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace qv::core
{

/** Process-wide diagnostics shared by every plug-in instance in the host process: heartbeats and
    counts read by the freeze watchdog, and the log. (Grows into the full log file and watchdog.) */
class DiagLog
{
public:
    static DiagLog& get();

    /** Formats a printf-style message and writes it as one log line; silent on any failure. */
    void log (const char* format, ...);

    void registerProcessor (const juce::String& manufacturer, const juce::String& productName);
    void deregisterProcessor();

    /** Called by every processBlock: a plain atomic store, safe on the audio thread. */
    void storeAudioBeat() noexcept { audioBeatMs.store (nowMs(), std::memory_order_relaxed); }

    uint64_t getAudioBeatMs() const noexcept { return audioBeatMs.load (std::memory_order_relaxed); }
    int getLiveProcessors() const noexcept { return liveProcessors.load(); }

    /** Milliseconds since an arbitrary fixed start, monotonic. */
    static uint64_t nowMs() noexcept;

private:
    DiagLog() = default;

    std::atomic<uint64_t> audioBeatMs { 0 };
    std::atomic<int> liveProcessors { 0 };
};

} // namespace qv::core
