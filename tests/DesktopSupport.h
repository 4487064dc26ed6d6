#pragma once

#include <juce_events/juce_events.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

// What code that puts real windows on the desktop outside an application needs: the tests' window
// fixtures and the editor benchmarks.
namespace qv::test
{

/** Runs the message loop for a while, so timers, async updates and repaints happen. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** JUCE installs its forgiving X error handler only in applications. Without it Xlib's default
    handler ends the process on the first harmless error, such as a window-manager property that
    cannot be set because no window manager runs (Xvfb). */
inline void tolerateXErrors()
{
#if JUCE_LINUX
    using Handler = int (*) (void* display, void* event);
    using SetHandler = Handler (*) (Handler);
    static const bool installed = []
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            {
                setHandler ([] (void*, void*) { return 0; });
                return true;
            }
        return false;
    }();
    juce::ignoreUnused (installed);
#endif
}

} // namespace qv::test
