#include "WakeDoorbell.h"

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace qv::core::platform
{

/** An auto-reset event. While someone listens, a waiter thread sleeps on it and hands every wake-up
    to the message thread through an async update (which coalesces wake-ups the message thread has
    not answered yet). The ringing thread only sets the event. */
struct WakeDoorbell::Native : private juce::AsyncUpdater
{
    Native()
        : event (CreateEventW (nullptr, FALSE, FALSE, nullptr))
    {
    }

    ~Native() override
    {
        stop();

        if (event != nullptr)
            CloseHandle (event);
    }

    void start (std::function<void()> callback)
    {
        onRing = std::move (callback);
        stopping.store (false);
        ResetEvent (event); // a ring while nobody listened is old news
        waiter = std::thread ([this] { waitForRings(); });
    }

    void stop()
    {
        if (!waiter.joinable())
            return;

        stopping.store (true);
        SetEvent (event);
        waiter.join();

        // The message thread runs this, so no answer is under way; one still queued is dropped.
        cancelPendingUpdate();
        onRing = nullptr;
    }

    void waitForRings()
    {
        for (;;)
        {
            WaitForSingleObject (event, INFINITE);

            if (stopping.load())
                return;

            triggerAsyncUpdate();
        }
    }

    void handleAsyncUpdate() override
    {
        if (onRing)
            onRing();
    }

    const HANDLE event;
    std::function<void()> onRing;
    std::atomic<bool> stopping{false};
    std::thread waiter;
};

WakeDoorbell::WakeDoorbell()
    : native (std::make_unique<Native>())
{
}

WakeDoorbell::~WakeDoorbell() = default;

bool WakeDoorbell::isAvailable() const noexcept
{
    return native->event != nullptr;
}

void WakeDoorbell::ring() noexcept
{
    // Never blocks: setting an event that is already set changes nothing.
    SetEvent (native->event);
}

bool WakeDoorbell::listen (std::function<void()> onRing)
{
    if (!isAvailable() || native->waiter.joinable())
        return false;

    native->start (std::move (onRing));
    return true;
}

void WakeDoorbell::stopListening()
{
    native->stop();
}

} // namespace qv::core::platform

#endif
