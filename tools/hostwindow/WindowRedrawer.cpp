/*
 * Runs a timer for the object's lifetime that, on Windows, invalidates and at once repaints the
 * window and its children.
 */
#include "WindowRedrawer.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace qv::hostwindow
{

WindowRedrawer::WindowRedrawer (juce::Component& w, int intervalMs)
    : window (w)
{
    startTimer (juce::jmax (10, intervalMs));
}

WindowRedrawer::~WindowRedrawer()
{
    stopTimer();
}

void WindowRedrawer::timerCallback()
{
#if JUCE_WINDOWS
    // A component has no peer until it is on the desktop; such ticks do nothing.
    if (auto* peer = window.getPeer())
        RedrawWindow ((HWND) peer->getNativeHandle(), nullptr, nullptr,
                      RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
#endif
}

} // namespace qv::hostwindow
