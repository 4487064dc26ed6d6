#include "RepaintFallback.h"

#include <algorithm>

namespace qv::gui
{

RepaintFallback::Watch::Watch (juce::ComponentPeer& p, juce::uint32 now)
    : peer (&p)
    , peerId (p.getUniqueID())
    , lastVBlankMs (now)
{
}

void RepaintFallback::Watch::onVBlank()
{
    lastVBlankMs = juce::Time::getMillisecondCounter();
    hadVBlank = true;
}

bool RepaintFallback::Watch::isAlive() const
{
    return juce::ComponentPeer::isValidPeer (peer) && peer->getUniqueID() == peerId;
}

//==============================================================================
std::shared_ptr<RepaintFallback> RepaintFallback::acquire()
{
#if JUCE_WINDOWS
    // Message thread only, like every window, so the slot needs no lock.
    JUCE_ASSERT_MESSAGE_THREAD
    static std::weak_ptr<RepaintFallback> running;

    if (auto live = running.lock())
        return live;

    auto fallback = std::make_shared<RepaintFallback>();
    running = fallback;
    return fallback;
#else
    return nullptr;
#endif
}

RepaintFallback::RepaintFallback()
{
    watches.reserve (8);
    startTimer (tickMs);
}

RepaintFallback::~RepaintFallback()
{
    stopTimer();

    // A listener must leave a window that is still open; a closed one took its list with it.
    for (auto& watch : watches)
        if (watch->isAlive())
            watch->peer->removeVBlankListener (watch.get());
}

void RepaintFallback::timerCallback()
{
    tick();
}

void RepaintFallback::tick()
{
    // Painting may run the message loop, and with it the closing of the last editor that holds this.
    const auto keepAlive = weak_from_this().lock();

    forgetClosedPeers();

    const auto now = juce::Time::getMillisecondCounter();

    // Painting can also close windows: the count is read afresh each time.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        if (peer == nullptr)
            continue;

        if (auto* watch = findWatch (*peer))
        {
            if ((juce::int32) (now - watch->lastVBlankMs) >= (juce::int32) staleAfterMs)
                peer->performAnyPendingRepaintsNow();
            continue;
        }

        // Where the other windows have their blanks, a new one is given the same time to get its
        // first; where they have none, it is painted from the start.
        watches.push_back (std::make_unique<Watch> (*peer, blanksArrive (now) ? now : now - staleAfterMs));
        peer->addVBlankListener (watches.back().get());
    }
}

RepaintFallback::Watch* RepaintFallback::findWatch (const juce::ComponentPeer& peer) const
{
    for (auto& watch : watches)
        if (watch->peer == &peer && watch->peerId == peer.getUniqueID())
            return watch.get();

    return nullptr;
}

bool RepaintFallback::blanksArrive (juce::uint32 now) const
{
    return std::any_of (watches.begin(), watches.end(),
                        [now] (const auto& watch) {
                            return watch->hadVBlank &&
                                   (juce::int32) (now - watch->lastVBlankMs) < (juce::int32) staleAfterMs;
                        });
}

void RepaintFallback::forgetClosedPeers()
{
    watches.erase (
        std::remove_if (watches.begin(), watches.end(), [] (const auto& watch) { return !watch->isAlive(); }),
        watches.end());
}

} // namespace qv::gui
