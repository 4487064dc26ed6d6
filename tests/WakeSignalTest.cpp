#include "core/WakeSignal.h"
#include "AllocationCounter.h"
#include "DesktopSupport.h"

#include <gtest/gtest.h>

#include <thread>

using qv::core::WakeSignal;

namespace
{
/** A reader that counts its wake-ups and notes whether each came on the message thread. */
struct Reader
{
    std::function<void()> callback()
    {
        return [this]
        {
            ++wakes;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }

    /** Pumps the message loop until a wake-up arrives (at most two seconds), then a little longer
        so that a second, wrong one would show. */
    void pumpUntilWoken()
    {
        const auto before = wakes;
        for (int waited = 0; waited < 2000 && wakes == before; waited += 10)
            qv::test::pumpMessages (10);
        qv::test::pumpMessages (100);
    }

    int wakes = 0;
    bool allOnMessageThread = true;
};

/** Notifies from a thread of its own, as the audio thread does; the heap allocations it made. */
size_t notifyFromAnotherThread (WakeSignal& signal, int times)
{
    size_t allocations = 0;
    std::thread audio (
        [&]
        {
            qv::test::AllocationCounter counter;
            for (int i = 0; i < times; ++i)
                signal.notify();
            allocations = counter.count();
        });
    audio.join();
    return allocations;
}
} // namespace

TEST (WakeSignal, AnArmedNotifyWakesTheReaderOnceOnTheMessageThread)
{
    WakeSignal signal;
    Reader reader;
    ASSERT_TRUE (signal.claim (reader.callback()));
    EXPECT_FALSE (signal.claim ([] {})) << "one reader at a time";

    // Unarmed, events are only counted.
    const auto before = signal.getCount();
    notifyFromAnotherThread (signal, 3);
    qv::test::pumpMessages (100);
    EXPECT_EQ (reader.wakes, 0);
    EXPECT_EQ (signal.getCount() - before, 3u);

    // Armed, a burst of events is one wake-up, and the notifier neither allocates nor stays armed.
    signal.arm();
    const auto allocations = notifyFromAnotherThread (signal, 50);
    if (qv::test::AllocationCounter::isAvailable())
        EXPECT_EQ (allocations, 0u);
    EXPECT_FALSE (signal.isArmed());
    reader.pumpUntilWoken();
    EXPECT_EQ (reader.wakes, 1);
    EXPECT_TRUE (reader.allOnMessageThread);

    // Every rest is ended by its own wake-up.
    signal.arm();
    notifyFromAnotherThread (signal, 1);
    reader.pumpUntilWoken();
    EXPECT_EQ (reader.wakes, 2);
}

TEST (WakeSignal, AReleasedReaderIsNotCalledAndTheNextReaderIs)
{
    WakeSignal signal;
    Reader first, second;
    ASSERT_TRUE (signal.claim (first.callback()));

    // An event rung while the first reader leaves, and one after it left.
    signal.arm();
    notifyFromAnotherThread (signal, 1);
    signal.release();
    signal.arm();
    notifyFromAnotherThread (signal, 1);
    qv::test::pumpMessages (200);
    EXPECT_EQ (first.wakes, 0);

    // An editor opened again claims the signal and sleeps on it as the first did.
    ASSERT_TRUE (signal.claim (second.callback()));
    signal.arm();
    notifyFromAnotherThread (signal, 1);
    second.pumpUntilWoken();
    EXPECT_EQ (second.wakes, 1);
    EXPECT_EQ (first.wakes, 0);
}
