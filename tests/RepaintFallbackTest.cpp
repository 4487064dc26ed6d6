#include "DesktopSupport.h"

#include "gui/RepaintFallback.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

using qv::gui::RepaintFallback;
using qv::test::pumpMessages;

/** A shown top-level window that counts its paints. */
struct CountingWindow : juce::Component
{
    explicit CountingWindow (int x)
    {
        qv::test::tolerateXErrors();
        setOpaque (true);
        setBounds (x, 40, 120, 90);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    int paints = 0;
};

} // namespace

// The editor's meters, automation-driven knobs, tips and menus all rely on this.
TEST (RepaintFallback, aRepaintOnAShownWindowIsPaintedSoon)
{
    const auto fallback = RepaintFallback::acquire();
    CountingWindow window (40);
    pumpMessages (150);

    for (int round = 0; round < 3; ++round)
    {
        const auto before = window.paints;
        const auto start = juce::Time::getMillisecondCounter();
        window.repaint();

        while (window.paints == before && juce::Time::getMillisecondCounter() - start < 2000)
            pumpMessages (5);

        EXPECT_GT (window.paints, before) << "round " << round;
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u) << "round " << round;
    }
}

TEST (RepaintFallback, watchesEveryOpenWindowAndLetsClosedOnesGo)
{
    auto fallback = std::make_unique<RepaintFallback>();
    auto first = std::make_unique<CountingWindow> (40);
    auto second = std::make_unique<CountingWindow> (200);

    fallback->tick();
    EXPECT_EQ (fallback->getNumWatchedPeers(), juce::ComponentPeer::getNumPeers());

    // A window closed between two ticks is never touched again, and a window opened in its place
    // (maybe at the same address) is watched afresh.
    second.reset();
    second = std::make_unique<CountingWindow> (200);
    fallback->tick();
    EXPECT_EQ (fallback->getNumWatchedPeers(), juce::ComponentPeer::getNumPeers());

    second.reset();
    fallback->tick();
    EXPECT_EQ (fallback->getNumWatchedPeers(), juce::ComponentPeer::getNumPeers());

    // Going away with a closed window still on its list and an open one it listens to.
    first.reset();
    auto third = std::make_unique<CountingWindow> (360);
    fallback->tick();
    fallback.reset();
    pumpMessages (50);
    EXPECT_GT (third->paints, 0);
}

TEST (RepaintFallback, isSharedByItsHolders)
{
    const auto one = RepaintFallback::acquire();
    const auto two = RepaintFallback::acquire();
    EXPECT_EQ (one, two);
#if JUCE_WINDOWS
    EXPECT_NE (one, nullptr);
#else
    EXPECT_EQ (one, nullptr);
#endif
}
