/*
 * Turns ring() into a write on a non-blocking eventfd that JUCE's Linux message loop watches while
 * someone listens. The loop's callback drains the counter and then runs onRing, so rings that pile
 * up share one answer. The listening flag and onRing have no lock, so listen() and stopListening()
 * belong on the message thread.
 */
#include "WakeDoorbell.h"

#if defined(__linux__)

#include <juce_events/juce_events.h>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qv::core::platform
{

/** An eventfd counter; the message loop calls back when it becomes readable. */
struct WakeDoorbell::Native
{
    Native()
        : fd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }

    ~Native()
    {
        if (fd >= 0)
            close (fd);
    }

    void drain() const noexcept
    {
        std::uint64_t value = 0;
        // One read takes the whole count and resets it to zero, so three rings need one drain; an
        // empty counter makes it fail at once.
        [[maybe_unused]] const auto got = read (fd, &value, sizeof (value));
    }

    const int fd;
    std::function<void()> onRing;
    bool listening = false;
};

WakeDoorbell::WakeDoorbell()
    : native (std::make_unique<Native>())
{
}

WakeDoorbell::~WakeDoorbell()
{
    stopListening();
}

bool WakeDoorbell::isAvailable() const noexcept
{
    return native->fd >= 0;
}

void WakeDoorbell::ring() noexcept
{
    // Non-blocking: a counter that is already readable (or full) needs nothing more.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (native->fd, &one, sizeof (one));
}

bool WakeDoorbell::listen (std::function<void()> onRing)
{
    if (!isAvailable() || native->listening)
        return false;

    native->drain(); // a ring while nobody listened is old news
    native->onRing = std::move (onRing);
    native->listening = true;

    auto* state = native.get();
    juce::LinuxEventLoop::registerFdCallback (native->fd,
                                              [state] (int)
                                              {
                                                  // Drained first, so a ring during onRing makes the
                                                  // descriptor readable again and gets its own answer.
                                                  state->drain();
                                                  state->onRing();
                                              });
    return true;
}

void WakeDoorbell::stopListening()
{
    if (!native->listening)
        return;

    // Unregistered before onRing is cleared, because the registered lambda calls it through a raw
    // pointer.
    juce::LinuxEventLoop::unregisterFdCallback (native->fd);
    native->listening = false;
    native->onRing = nullptr;
}

} // namespace qv::core::platform

#endif
