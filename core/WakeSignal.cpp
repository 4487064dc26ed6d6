/*
 * Gives the doorbell to one reader at a time and takes it back.
 */
#include "WakeSignal.h"

namespace qv::core
{

bool WakeSignal::claim (std::function<void()> onWake)
{
    // A second claim fails before its callback reaches the doorbell.
    if (claimed || !doorbell.listen (std::move (onWake)))
        return false;

    claimed = true;
    return true;
}

void WakeSignal::release()
{
    armed.store (false);

    if (claimed)
        doorbell.stopListening();

    claimed = false;
}

} // namespace qv::core
