#pragma once

#include <atomic>
#include <cstdint>

namespace qv::core
{

/** Tells a sleeping reader on the message thread that something new arrived, from any thread and
    without locking, allocating or waiting, so that the audio thread may use it on every block.

    Every notify() counts one event. A reader that has seen everything it needs goes to sleep by
    arming the signal and then checking the count once more (an event that came in between is not
    lost: either the reader sees the new count or the notifier sees the armed flag). The first
    notify() after arming disarms the signal and makes the reader's event descriptor readable with
    one non-blocking write; later notifies cost one atomic increment and one load. The reader waits
    on the descriptor in its event loop and drains it when woken.

    Only one reader can claim the signal at a time. Where the platform has no event descriptor the
    handle is -1 and claim() fails: the reader then never sleeps. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    /** Any thread, real-time safe: counts an event and wakes an armed reader. */
    void notify() noexcept
    {
        count.fetch_add (1);

        if (armed.load() && armed.exchange (false))
            post();
    }

    /** The number of events so far (wraps). */
    std::uint32_t getCount() const noexcept { return count.load(); }

    /** Makes this caller the signal's only reader; false when another reader holds it or the
        platform has no event descriptor. */
    bool claim() noexcept;
    void release() noexcept;

    /** Reader: the next notify() wakes the descriptor. */
    void arm() noexcept { armed.store (true); }

    /** Reader: no longer asleep; a notify() in between may still have left the descriptor readable. */
    void disarm() noexcept { armed.store (false); }

    bool isArmed() const noexcept { return armed.load(); }

    /** The descriptor that becomes readable on a wake-up, or -1. */
    int getHandle() const noexcept { return handle; }

    /** Reader: empties the descriptor after it became readable. */
    void drain() noexcept;

private:
    void post() noexcept;

    std::atomic<std::uint32_t> count{0};
    std::atomic<bool> armed{false};
    std::atomic<bool> claimed{false};
    int handle = -1;

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};

} // namespace qv::core
