#include "gui/porzellan/LiveClock.h"
#include "DesktopSupport.h"
#include "ScopedConfigHome.h"
#include "core/WakeSignal.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "plugins/compressor/Editor.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using qv::core::WakeSignal;
using qv::gui::porzellan::LiveClock;
using qv::plugins::qvcompressor::Editor;
using qv::plugins::qvcompressor::Processor;

namespace
{
/** A clock over its own signal with one client that stays in motion for a number of frames and
    counts its steps and restarts; frames are stepped by hand on a simulated time. */
struct ClockRig
{
    ClockRig()
    {
        clock.addClient (
            [this] (double)
            {
                ++steps;
                if (onStep)
                    onStep();
                return --movingFrames >= 0;
            },
            [this] (double) { ++restarts; });
        clock.start();
    }

    /** Steps frames until the clock sleeps; how many it took (or -1 after a thousand). */
    int framesUntilSleep()
    {
        for (int n = 1; n <= 1000; ++n)
        {
            clock.frame (now += 33.0);
            if (clock.isSleeping())
                return n;
        }
        return -1;
    }

    /** Runs the message loop until the clock is awake again, for at most two seconds. */
    bool pumpUntilAwake()
    {
        for (int waited = 0; waited < 2000 && clock.isSleeping(); waited += 10)
            qv::test::pumpMessages (10);
        return !clock.isSleeping();
    }

    WakeSignal signal;
    LiveClock clock{&signal};
    int movingFrames = 0, steps = 0, restarts = 0;
    std::function<void()> onStep;
    double now = 0.0;
};
} // namespace

TEST (LiveClock, SleepsAfterQuietFramesAndNotWhileMovingOrFed)
{
    {
        ClockRig rig;
        EXPECT_TRUE (rig.clock.isRunning());
        EXPECT_EQ (rig.framesUntilSleep(), 15);
        EXPECT_FALSE (rig.clock.isRunning());
        EXPECT_TRUE (rig.signal.isArmed());
    }
    {
        // A moving client keeps it awake; the quiet frames count from its last motion.
        ClockRig rig;
        rig.movingFrames = 40;
        EXPECT_EQ (rig.framesUntilSleep(), 40 + 15);
    }
    {
        // Every block resets the count: a feed that keeps delivering never lets it sleep.
        ClockRig rig;
        for (int i = 0; i < 100; ++i)
        {
            rig.signal.notify();
            rig.clock.frame (rig.now += 33.0);
        }
        EXPECT_FALSE (rig.clock.isSleeping());
        EXPECT_EQ (rig.framesUntilSleep(), 15);
    }
    {
        // An event during the last quiet frame (after the frame read the count) is not lost: the
        // clock looks again after arming and stays awake.
        ClockRig rig;
        for (int i = 0; i < 14; ++i)
            rig.clock.frame (rig.now += 33.0);
        rig.onStep = [&] { rig.signal.notify(); };
        rig.clock.frame (rig.now += 33.0);
        EXPECT_FALSE (rig.clock.isSleeping());
        EXPECT_TRUE (rig.clock.isRunning());
        EXPECT_FALSE (rig.signal.isArmed());
    }
}

TEST (LiveClock, ABlockFromAnotherThreadWakesItWithAFrameAtOnce)
{
    ClockRig rig;
    ASSERT_EQ (rig.framesUntilSleep(), 15);
    const auto stepsAsleep = rig.steps;

    // Nothing wakes it but an event.
    qv::test::pumpMessages (100);
    EXPECT_TRUE (rig.clock.isSleeping());
    EXPECT_EQ (rig.steps, stepsAsleep);

    std::thread audio ([&] { rig.signal.notify(); });
    audio.join();
    EXPECT_FALSE (rig.signal.isArmed()) << "the first notify disarms";

    ASSERT_TRUE (rig.pumpUntilAwake());
    EXPECT_TRUE (rig.clock.isRunning());
    EXPECT_EQ (rig.restarts, 1);
    EXPECT_GE (rig.steps, stepsAsleep + 1) << "the waking frame runs at once";
}

TEST (LiveClock, OnlyOneClockSleepsOnASignal)
{
    ClockRig rig;
    LiveClock second (&rig.signal);
    second.start();

    for (int i = 0; i < 100; ++i)
        second.frame (33.0 * i);
    EXPECT_FALSE (second.isSleeping());
    EXPECT_TRUE (second.isRunning());
    EXPECT_EQ (rig.framesUntilSleep(), 15);

    LiveClock unsignalled (nullptr);
    unsignalled.start();
    for (int i = 0; i < 100; ++i)
        unsignalled.frame (33.0 * i);
    EXPECT_FALSE (unsignalled.isSleeping());
}

namespace
{
/** The compressor's editor over a prepared processor; blocks are rendered by hand and the editor's
    frames stepped on a simulated time after the views' own clocks. */
struct EditorRig
{
    EditorRig()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        editor = std::make_unique<Editor> (processor);
    }

    LiveClock& clock() { return editor->getFront().getClock(); }

    template<typename View>
    View& view()
    {
        for (auto& v : editor->getFront().getWindowViews())
            if (auto* found = dynamic_cast<View*> (v.get()))
                return *found;
        throw std::logic_error ("no such view");
    }

    /** One block of a loud sine, well over the default threshold once it is lowered. */
    void renderLoudBlock()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.9f * std::sin (0.13f * (float) (sample + i)));
        sample += blockSize;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** Frames until the clock sleeps, on the simulated time; -1 after a minute of frames. */
    int framesUntilSleep()
    {
        for (int n = 1; n <= 1800; ++n)
        {
            clock().frame (now += 33.0);
            if (clock().isSleeping())
                return n;
        }
        return -1;
    }

    static constexpr int blockSize = 480;
    qv::test::ScopedConfigHome home;
    Processor processor;
    std::unique_ptr<Editor> editor;
    double now = juce::Time::getMillisecondCounterHiRes();
    int sample = 0;
};
} // namespace

TEST (LiveClock, EditorRestsAfterTheSignalStopsAndResumesWithTheNextBlock)
{
    EditorRig rig;
    auto* threshold = rig.processor.getStateManager().apvts.getParameter ("threshold");
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-30.0f));

    // With nothing played the front comes to rest soon after opening.
    ASSERT_GT (rig.framesUntilSleep(), 0);

    for (int i = 0; i < 10; ++i)
        rig.renderLoudBlock();
    ASSERT_TRUE (rig.clock().isSleeping()) << "blocks only wake it through the message loop";

    for (int waited = 0; waited < 2000 && rig.clock().isSleeping(); waited += 10)
        qv::test::pumpMessages (10);
    ASSERT_FALSE (rig.clock().isSleeping());
    EXPECT_TRUE (rig.clock().isRunning());

    // The waking frame took the reduction at once.
    auto& gr = rig.view<qv::gui::porzellan::GainReductionView>();
    EXPECT_LT (gr.getDisplayDb(), -3.0f);

    // After the signal stops the bar recovers, the history scrolls out and the meters fall; then
    // the clock sleeps with every view at rest.
    rig.now = juce::Time::getMillisecondCounterHiRes();
    const auto frames = rig.framesUntilSleep();
    ASSERT_GT (frames, 0);
    EXPECT_GT (frames * 33.0, 3000.0) << "not before the history has scrolled out";
    EXPECT_FALSE (gr.isMoving());
    EXPECT_FALSE (rig.view<qv::gui::porzellan::LevelMetersView>().isMoving());
    const auto history = gr.getHistory();
    EXPECT_EQ (std::count (history.begin(), history.end(), 0.0f), (long) history.size());
}

TEST (LiveClock, EditorWakesOnParameterChangesFromAnyThread)
{
    EditorRig rig;
    ASSERT_GT (rig.framesUntilSleep(), 0);

    auto* ratio = rig.processor.getStateManager().apvts.getParameter ("ratio");
    std::thread automation ([&] { ratio->setValueNotifyingHost (0.7f); });
    automation.join();

    for (int waited = 0; waited < 2000 && rig.clock().isSleeping(); waited += 10)
        qv::test::pumpMessages (10);
    EXPECT_FALSE (rig.clock().isSleeping());
}

TEST (LiveClock, StepsOnTheWindowsVerticalBlankAndOnItsTimerWhenNoneCome)
{
    // Frames come about 30 times a second either way. While the window is on screen they ride on
    // its vertical blank; once it has left, the clock's timer notices within its watch period and
    // steps them itself.
    qv::test::tolerateXErrors();
    juce::Component window;
    window.setSize (200, 100);
    window.addToDesktop (0);
    window.setVisible (true);

    ClockRig rig;
    rig.movingFrames = 1000000;
    rig.clock.followDisplayOf (window);

    const auto stepsWithin = [&rig] (int ms)
    {
        const auto before = rig.steps;
        qv::test::pumpMessages (ms);
        return rig.steps - before;
    };

    stepsWithin (300);
#if !JUCE_WINDOWS // a display under emulation may give no blanks; the timer then steps
    EXPECT_TRUE (rig.clock.isOnDisplay());
#endif
    const auto onScreen = stepsWithin (1000);
    EXPECT_GE (onScreen, 20);
    EXPECT_LE (onScreen, 40);

    window.removeFromDesktop();
    stepsWithin (400);
    EXPECT_FALSE (rig.clock.isOnDisplay());
    const auto offScreen = stepsWithin (1000);
    EXPECT_GE (offScreen, 20);
    EXPECT_LE (offScreen, 40);
    EXPECT_TRUE (rig.clock.isRunning());
}
