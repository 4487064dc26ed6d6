#pragma once

#include "core/ProcessorBase.h"
#include "core/WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace qv::gui::porzellan
{

/** Drives the front panel's live parts (the data windows and the state boxes) at the frame rate
    while they have something to show, and lets the message thread sleep while they do not.

    Every frame steps each client; a client answers whether it is still moving on its own (a meter
    falling, a history scrolling out). A frame that finds no client moving and no event since the
    previous frame counts as quiet; after `quietFramesToSleep` quiet frames in a row the clock stops
    its timer and sleeps. Events are counted by a WakeSignal: the processor notifies it after every
    audio block, the clock itself after every parameter change (from any thread), undo step and
    mouse click or wheel turn in the watched component.

    While a followed component is on screen, the frames ride on its window's vertical blank (at
    the frame period), which wakes the message thread anyway, instead of waking it again on a timer
    of their own; the timer then only watches that the blanks keep coming, and takes the frames
    over when they stop (a window whose display gives none).

    A sleeping clock arms the signal; the first event rings the signal's doorbell, which calls the
    clock back on the message thread, and the clock steps a frame at once and restarts its timer.
    The audio thread's part is one atomic increment and load per block, and one non-blocking system
    call for the block that ends a rest. Where the signal cannot be claimed (another clock holds it,
    or the platform has no doorbell) the clock never sleeps. */
class LiveClock : private juce::Timer,
                  private juce::AudioProcessorParameter::Listener,
                  private juce::ChangeListener,
                  private juce::MouseListener
{
public:
    static constexpr int frameMs = 33;
    static constexpr int quietFramesToSleep = 15;

    /** While the frames ride on the vertical blank, the timer checks this often that blanks come. */
    static constexpr int watchMs = 250;

    /** One frame at nowMs (the high-resolution millisecond counter); true while still moving. */
    using Step = std::function<bool (double nowMs)>;

    /** Called on waking, before the first frame: the rest is not elapsed time for the client. */
    using Restart = std::function<void (double nowMs)>;

    /** signal may be null: the clock then runs whenever it is started and never sleeps. */
    explicit LiveClock (core::WakeSignal* signal);
    ~LiveClock() override;

    void addClient (Step step, Restart restart = {});

    /** Counts the processor's parameter changes and undo steps as events. */
    void watchProcessor (core::ProcessorBase& processor);

    /** Counts mouse clicks, drags and wheel turns anywhere in the component as events. */
    void watchMouse (juce::Component& component);

    /** Steps the frames on the vertical blank of the window the component is shown in, while
        blanks come. The component must outlive the clock. */
    void followDisplayOf (juce::Component& component);

    /** Starts the frames (the clock runs until it finds a rest). */
    void start();

    /** One frame, as the timer runs it. */
    void frame (double nowMs);

    /** Message thread: something changed; a sleeping clock steps a frame at once and runs again. */
    void wake();

    bool isSleeping() const noexcept { return sleeping; }
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** True while the frames ride on the vertical blank rather than on the clock's own timer. */
    bool isOnDisplay() const noexcept { return onDisplay; }

private:
    struct Client
    {
        Step step;
        Restart restart;
    };

    void timerCallback() override;
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** A message-thread event: counted, and a sleeping clock wakes. */
    void noteEvent();
    void sleep();

    /** The frames go on the clock's own timer until the next vertical blank. */
    void runOnTimer();
    void verticalBlank();

    core::WakeSignal* const signal;
    bool claimed = false;
    bool sleeping = false;
    std::uint32_t lastCount = 0;
    int quietFrames = 0;
    std::vector<Client> clients;

    std::unique_ptr<juce::VBlankAttachment> blanks;
    bool onDisplay = false;
    double lastBlankMs = 0.0, nextFrameMs = 0.0;

    core::ProcessorBase* watchedProcessor = nullptr;
    juce::Component::SafePointer<juce::Component> watchedComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveClock)
};

} // namespace qv::gui::porzellan
