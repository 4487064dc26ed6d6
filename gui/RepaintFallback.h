#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qv::gui
{

/** Paints the module's windows where the system gives JUCE no vertical blank.

    JUCE's Windows windows only collect repaint requests and hand them to the system on the next
    vertical blank of their monitor, which a thread waits for through DXGI. Where no DXGI output
    belongs to the monitor, or waiting for the blank fails (Wine, some virtual machines and remote
    sessions), that never happens and a window shows its first frame for ever: meters, knobs moved
    by automation, tooltips and menus stay as they were.

    Every `tickMs` this looks at each of the module's windows (editors, popup menus, tooltips and
    shadows alike); a window that has had no vertical blank for `staleAfterMs` gets its collected
    repaints painted at once. A window whose blanks arrive is left alone, so with a working display
    this does nothing. One instance serves the whole module: `acquire` hands out a shared one. */
class RepaintFallback : public std::enable_shared_from_this<RepaintFallback>, private juce::Timer
{
public:
    static constexpr int tickMs = 16;
    static constexpr juce::uint32 staleAfterMs = 100;

    /** The module's running fallback, started by the first holder and stopped with the last; null
        where the windowing layer paints without help (everywhere but Windows). */
    static std::shared_ptr<RepaintFallback> acquire();

    /** A fallback that starts ticking at once, whatever the platform. */
    RepaintFallback();
    ~RepaintFallback() override;

    /** One pass over the module's windows: starts watching new ones, forgets closed ones and paints
        what waits in those without recent vertical blanks. The timer calls it every `tickMs`. */
    void tick();

    /** How many windows are being watched (for checks). */
    int getNumWatchedPeers() const noexcept { return (int) watches.size(); }

private:
    /** Notes a window's vertical blanks. The window is known by its address and its unique id, since
        a new window may be given the address of one that closed. */
    struct Watch : juce::ComponentPeer::VBlankListener
    {
        Watch (juce::ComponentPeer& peer, juce::uint32 now);
        void onVBlank() override;
        bool isAlive() const;

        juce::ComponentPeer* const peer;
        const juce::uint32 peerId;
        juce::uint32 lastVBlankMs;
        bool hadVBlank = false;
    };

    void timerCallback() override;
    Watch* findWatch (const juce::ComponentPeer& peer) const;
    bool blanksArrive (juce::uint32 now) const;
    void forgetClosedPeers();

    std::vector<std::unique_ptr<Watch>> watches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintFallback)
};

} // namespace qv::gui
