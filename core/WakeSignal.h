#pragma once

#include "core/platform/WakeDoorbell.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace qv::core
{

/** Tells a sleeping reader on the message thread that something new arrived, from any thread and
    without locking, allocating or waiting, so that the audio thread may use it on every block.

    Every notify() counts one event. A reader that has seen everything it needs goes to sleep by
    arming the signal and then checking the count once more (an event that came in between is not
    lost: either the reader sees the new count or the notifier sees the armed flag). The first
    notify() after arming disarms the signal and rings the platform's doorbell once (one
    non-blocking system call); later notifies cost one atomic increment and one load. The doorbell
    calls the reader back on the message thread.

    Only one reader can claim the signal at a time. Where the platform has no doorbell claim()
    fails: the reader then never sleeps. */
class WakeSignal
{
public:
    WakeSignal() = default;

    /** Any thread, real-time safe: counts an event and wakes an armed reader. */
    void notify() noexcept
    {
        count.fetch_add (1);

        if (armed.load() && armed.exchange (false))
            doorbell.ring();
    }

    /** The number of events so far (wraps). */
    std::uint32_t getCount() const noexcept { return count.load(); }

    /** Message thread: makes this caller the signal's only reader, woken through onWake on the
        message thread after an armed notify() (a wake-up may also come when nothing is new); false
        when another reader holds it or the platform has no doorbell. */
    bool claim (std::function<void()> onWake);

    /** Message thread: the reader is gone; onWake is not called after this returns. */
    void release();

    /** Reader: the next notify() wakes the reader. */
    void arm() noexcept { armed.store (true); }

    /** Reader: no longer asleep; a notify() in between may still bring one more wake-up. */
    void disarm() noexcept { armed.store (false); }

    bool isArmed() const noexcept { return armed.load(); }

private:
    std::atomic<std::uint32_t> count{0};
    std::atomic<bool> armed{false};
    bool claimed = false;
    platform::WakeDoorbell doorbell;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};

} // namespace qv::core
