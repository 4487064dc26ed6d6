#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace qv::core::platform
{

/** The operating-system services the diagnostics log and its freeze watchdog need: ids, clocks,
    files, and a way to capture the call stacks of the other threads of this process and a process
    dump beside the log.

    DiagLog only talks to this interface; every operating system provides one implementation
    (DiagPlatformLinux.cpp, DiagPlatformWindows.cpp, or the portable fallback without stacks and
    dumps), returned by nativeDiagPlatform(). Tests may hand DiagLog their own implementation. */
class DiagPlatform
{
public:
    struct LocalTime
    {
        int hour = 0, minute = 0, second = 0, millisecond = 0;
    };

    /** One frame of a captured stack, innermost first. */
    struct StackFrame
    {
        uint64_t address = 0;      // instruction address
        juce::String module;       // file name of the containing module, without folders; empty if none
        juce::String symbol;       // readable symbol name; empty if unknown
        uint64_t displacement = 0; // address minus the symbol's start, when the symbol is known
    };

    /** What was captured of one other thread while it was interrupted. The thread itself runs on
        by the time a capture is returned, so walking it never holds anything stopped. */
    class ThreadCapture
    {
    public:
        virtual ~ThreadCapture() = default;

        virtual unsigned long threadId() const = 0;

        /** Resolves the captured stack into frames, innermost first, and hands at most
            maxFrames of them to visit. Captures that could not be taken visit nothing. */
        virtual void walk (int maxFrames, const std::function<void (const StackFrame&)>& visit) const = 0;
    };

    using Captures = std::vector<std::unique_ptr<ThreadCapture>>;

    virtual ~DiagPlatform() = default;

    virtual unsigned long processId() = 0;

    /** The id the operating system gives the calling thread (the kernel thread id on Linux). */
    virtual unsigned long currentThreadId() = 0;

    virtual LocalTime localTime() = 0;

    /** Opens a file with fopen-style mode ("a", "w"); null on failure. */
    virtual std::FILE* openFile (const juce::File& file, const char* mode) = 0;

    /** Names the calling thread for debuggers and dumps; best effort. */
    virtual void setCurrentThreadName (const char* name) = 0;

    /** Captures the stack of every thread of this process other than the calling one. Threads
        that cannot be interrupted still get an (empty) capture; threads that ended are left out. */
    virtual Captures captureOtherThreads() = 0;

    /** Writes a dump of this process for offline analysis of a freeze into the given file;
        `captures` are the stacks just taken. Returns false when no dump was written. */
    virtual bool writeProcessDump (const juce::File& file, const Captures& captures) = 0;

    /** Milliseconds since system start, monotonic; a plain clock read, safe on the audio thread. */
    static uint64_t tickMs() noexcept;
};

/** The implementation for the operating system this is built for; lives as long as the process. */
DiagPlatform& nativeDiagPlatform();

} // namespace qv::core::platform
