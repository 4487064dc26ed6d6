#include "LiveClock.h"

namespace qv::gui::porzellan
{

LiveClock::LiveClock (core::WakeSignal* signalToWatch)
    : signal (signalToWatch)
{
    claimed = signal != nullptr && signal->claim ([this] { wake(); });

    if (claimed)
        lastCount = signal->getCount();
}

LiveClock::~LiveClock()
{
    stopTimer();

    if (claimed)
        signal->release();

    if (watchedProcessor != nullptr)
    {
        for (auto* parameter : watchedProcessor->getParameters())
            parameter->removeListener (this);

        watchedProcessor->getStateManager().undoManager.removeChangeListener (this);
    }

    if (watchedComponent != nullptr)
        watchedComponent->removeMouseListener (this);
}

void LiveClock::addClient (Step step, Restart restart)
{
    clients.push_back ({std::move (step), std::move (restart)});
}

void LiveClock::watchProcessor (core::ProcessorBase& processor)
{
    jassert (watchedProcessor == nullptr);
    watchedProcessor = &processor;

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    processor.getStateManager().undoManager.addChangeListener (this);
}

void LiveClock::watchMouse (juce::Component& component)
{
    jassert (watchedComponent == nullptr);
    watchedComponent = &component;
    component.addMouseListener (this, true);
}

void LiveClock::followDisplayOf (juce::Component& component)
{
    blanks = std::make_unique<juce::VBlankAttachment> (&component, [this] { verticalBlank(); });
}

void LiveClock::start()
{
    sleeping = false;
    quietFrames = 0;

    if (signal != nullptr)
        signal->disarm();

    runOnTimer();
}

void LiveClock::runOnTimer()
{
    onDisplay = false;
    startTimer (frameMs);
}

void LiveClock::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (!onDisplay)
    {
        frame (now);
        return;
    }

    // The blanks stopped (the window left the screen, or its display gives none): the timer steps.
    if (now - lastBlankMs > 4.0 * frameMs)
    {
        runOnTimer();
        frame (now);
    }
}

void LiveClock::verticalBlank()
{
    // The attachment stays while the clock sleeps: its callbacks come with the window's own.
    if (sleeping || !isTimerRunning())
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    lastBlankMs = now;

    if (!onDisplay)
    {
        onDisplay = true;
        nextFrameMs = now + frameMs;
        startTimer (watchMs);
        return;
    }

    // Blanks come faster than frames: step at the first blank of each frame period. A blank a few
    // milliseconds early counts, so that 60 Hz gives every second blank and 100 Hz frames 30 and
    // 40 ms apart, 30 per second either way.
    if (now < nextFrameMs - 6.0)
        return;

    nextFrameMs = juce::jmax (nextFrameMs, now - 10.0) + frameMs;
    frame (now);
}

void LiveClock::frame (double nowMs)
{
    // Read before stepping: an event that arrives during the steps is seen by the next frame.
    const auto count = claimed ? signal->getCount() : lastCount;
    bool moving = false;

    for (auto& client : clients)
        moving = client.step (nowMs) || moving;

    const bool eventSeen = count != lastCount;
    lastCount = count;

    if (moving || eventSeen || !claimed)
    {
        quietFrames = 0;
        return;
    }

    if (++quietFrames >= quietFramesToSleep)
        sleep();
}

void LiveClock::sleep()
{
    stopTimer();
    onDisplay = false;
    sleeping = true;
    signal->arm();

    // An event between the last frame and arming did not see the armed flag: look once more.
    if (signal->getCount() != lastCount)
        wake();
}

void LiveClock::wake()
{
    if (!sleeping)
        return;

    sleeping = false;
    quietFrames = 0;
    signal->disarm();

    const auto now = juce::Time::getMillisecondCounterHiRes();

    for (auto& client : clients)
        if (client.restart)
            client.restart (now);

    runOnTimer();
    frame (now);
}

void LiveClock::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included (automation): only the signal is touched.
    if (claimed)
        signal->notify();
}

void LiveClock::changeListenerCallback (juce::ChangeBroadcaster*)
{
    noteEvent();
}

void LiveClock::noteEvent()
{
    if (claimed)
        signal->notify();

    wake();
}

void LiveClock::mouseDown (const juce::MouseEvent&)
{
    noteEvent();
}

void LiveClock::mouseUp (const juce::MouseEvent&)
{
    noteEvent();
}

void LiveClock::mouseDrag (const juce::MouseEvent&)
{
    noteEvent();
}

void LiveClock::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    noteEvent();
}

} // namespace qv::gui::porzellan
