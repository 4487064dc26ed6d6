#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::hostwindow
{

/** Asks the system to redraw a window and every window inside it (an embedded plug-in editor has
    its own) at a fixed interval. JUCE 7 on Windows paints only on the display's vertical blank,
    which it learns from DXGI; where DXGI reports none (Wine's is a stub), its windows would never
    repaint after a change. A redraw request from the system makes them paint, as a resize would.
    Does nothing on other systems. */
class WindowRedrawer : private juce::Timer
{
public:
    WindowRedrawer (juce::Component& window, int intervalMs);
    ~WindowRedrawer() override;

private:
    void timerCallback() override;

    juce::Component& window;
};

} // namespace qv::hostwindow
