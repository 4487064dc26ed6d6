#include "WakeSignal.h"

#if defined(__linux__)
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace qv::core
{

WakeSignal::WakeSignal()
{
#if defined(__linux__)
    handle = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

WakeSignal::~WakeSignal()
{
#if defined(__linux__)
    if (handle >= 0)
        close (handle);
#endif
}

bool WakeSignal::claim() noexcept
{
    bool expected = false;
    return handle >= 0 && claimed.compare_exchange_strong (expected, true);
}

void WakeSignal::release() noexcept
{
    armed.store (false);
    claimed.store (false);
}

void WakeSignal::post() noexcept
{
#if defined(__linux__)
    // Non-blocking: a counter that is already readable (or full) needs nothing more.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write (handle, &one, sizeof (one));
#endif
}

void WakeSignal::drain() noexcept
{
#if defined(__linux__)
    std::uint64_t value = 0;
    [[maybe_unused]] const auto got = read (handle, &value, sizeof (value));
#endif
}

} // namespace qv::core
