#pragma once

#include <functional>
#include <memory>

namespace qv::core::platform
{

/** A doorbell that any thread may ring without locking, allocating or waiting, and that is answered
    on the message thread.

    ring() costs one non-blocking system call: a write to an event descriptor on Linux (the message
    loop watches the descriptor), SetEvent on an auto-reset event on Windows (a waiter thread of the
    doorbell's own waits on it and posts the answer to the message thread). Rings that come in before
    the answer runs are answered once. Where the platform offers neither, the doorbell is not
    available: ring() does nothing and listen() fails.

    Each platform has its own implementation (WakeDoorbellLinux.cpp, WakeDoorbellWindows.cpp,
    WakeDoorbellPortable.cpp). */
class WakeDoorbell
{
public:
    WakeDoorbell();
    ~WakeDoorbell();

    bool isAvailable() const noexcept;

    /** Any thread, real-time safe. */
    void ring() noexcept;

    /** Message thread: runs onRing on the message thread after rings until stopListening(); false
        where the doorbell is not available. One listener at a time. */
    bool listen (std::function<void()> onRing);

    /** Message thread: no answer runs after this returns. */
    void stopListening();

private:
    struct Native;
    std::unique_ptr<Native> native;

    WakeDoorbell (const WakeDoorbell&) = delete;
    WakeDoorbell& operator= (const WakeDoorbell&) = delete;
};

} // namespace qv::core::platform
