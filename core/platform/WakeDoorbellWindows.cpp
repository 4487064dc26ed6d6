#include "WakeDoorbell.h"

#if defined(_WIN32)

#include "Win32.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qv::core::platform
{

namespace
{
/** Hands a wake-up to the message thread; wake-ups it has not answered yet are answered once. */
struct MessageThreadAnswer : private juce::AsyncUpdater
{
    explicit MessageThreadAnswer (std::function<void()> callback)
        : onRing (std::move (callback))
    {
    }

    ~MessageThreadAnswer() override { cancelPendingUpdate(); }

    void post() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override { onRing(); }

    const std::function<void()> onRing;
};
} // namespace

/** An auto-reset event. While someone listens, a waiter thread sleeps on it and posts every wake-up
    to the message thread. The ringing thread only sets the event. */
struct WakeDoorbell::Native
{
    Native()
        : event (CreateEventW (nullptr, FALSE, FALSE, nullptr))
    {
    }

    ~Native()
    {
        stop();

        if (event != nullptr)
            CloseHandle (event);
    }

    void start (std::function<void()> onRing)
    {
        answer = std::make_unique<MessageThreadAnswer> (std::move (onRing));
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
        answer.reset();
    }

    void waitForRings()
    {
        for (;;)
        {
            WaitForSingleObject (event, INFINITE);

            if (stopping.load())
                return;

            answer->post();
        }
    }

    const HANDLE event;
    std::unique_ptr<MessageThreadAnswer> answer;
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
