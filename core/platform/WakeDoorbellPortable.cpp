#include "WakeDoorbell.h"

#if !defined(__linux__) && !defined(_WIN32)

namespace qv::core::platform
{

/** No doorbell: whoever would wait for it keeps polling instead. */
struct WakeDoorbell::Native
{
};

WakeDoorbell::WakeDoorbell() = default;
WakeDoorbell::~WakeDoorbell() = default;

bool WakeDoorbell::isAvailable() const noexcept
{
    return false;
}

void WakeDoorbell::ring() noexcept {}

bool WakeDoorbell::listen (std::function<void()>)
{
    return false;
}

void WakeDoorbell::stopListening() {}

} // namespace qv::core::platform

#endif
