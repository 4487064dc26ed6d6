/*
 * Sets up one processor with stereo playback at 48 kHz, then works on it from three threads for
 * three seconds of real time. The audio and host threads loop until `stop` is set and report
 * through atomic counters, while the test's own thread walks a cycle of ten actions. The results
 * are checked after both threads have been joined, so the final counts no longer move.
 */
#include "ScopedConfigHome.h"

#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// One thread plays audio without pause and a host thread saves and restores the host state, while the
// message thread does everything a user and a host do at once: automation, A/B, undo/redo, factory
// and user presets, host state saves and restores, and its own queued work (the tree's flush timer).
// Run under ThreadSanitizer it proves the threads only meet through atomics and locks.
TEST (ConcurrencyStress, audioKeepsRunningCleanWhileEverythingElseChanges)
{
    // Constructed before the processor and therefore destroyed after it.
    qv::test::ScopedConfigHome home;
    qv::plugins::qvcompressor::Processor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    auto& state = p.getStateManager();
    auto& presets = p.getPresetManager();
    const auto& params = p.getParameters();

    std::atomic<bool> stop{false};
    std::atomic<long> blocksProcessed{0};
    std::atomic<long> badSamples{0};

    std::thread audio (
        [&]
        {
            // Sized for the largest entry of `sizes`. Each block is a view into this memory, so a
            // bigger entry would run past its end.
            juce::AudioBuffer<float> buffer (2, 2048);
            juce::MidiBuffer midi;
            juce::Random rng (3);
            const int sizes[] = {1, 32, 64, 511, 512, 513, 1024, 2048}; // some larger than prepared
            int round = 0;
            while (!stop.load())
            {
                const int size = sizes[round++ % (int) std::size (sizes)];
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, size);
                // Processing happens in place, so each block gets new noise between -0.8 and 0.8;
                // a draw of 0.25 becomes -0.4.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                        view.setSample (ch, i, (rng.nextFloat() * 2.0f - 1.0f) * 0.8f);
                p.processBlock (view, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                        if (!std::isfinite (view.getSample (ch, i)))
                            ++badSamples;
                ++blocksProcessed;
            }
        });

    // Hosts save and restore state on threads of their own.
    std::atomic<long> hostSaves{0}, hostLoads{0};
    std::thread host (
        [&]
        {
            juce::MemoryBlock own;
            for (int round = 0; !stop.load(); ++round)
            {
                // Rounds alternate between saving and restoring. The empty check sends an odd
                // round back to saving if there is nothing to restore yet.
                if (round % 2 == 0 || own.isEmpty())
                {
                    p.getStateInformation (own);
                    ++hostSaves;
                }
                else
                {
                    p.setStateInformation (own.getData(), (int) own.getSize());
                    ++hostLoads;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    // The fixed seed repeats the order of random choices, but not how the threads interleave.
    juce::Random rng (9);
    const auto factoryNames = presets.getFactoryPresetNames();
    juce::MemoryBlock savedState;
    const auto end = juce::Time::getMillisecondCounter() + 3000;

    for (int step = 0; juce::Time::getMillisecondCounter() < end; ++step)
    {
        switch (step % 10)
        {
            case 0: params[rng.nextInt (params.size())]->setValueNotifyingHost (rng.nextFloat()); break;
            case 1:
                // The new transaction separates this change from earlier ones, and copyState()
                // pushes the value into the tree at once, so the undo in case 3 can find it.
                state.beginNewTransaction();
                params[rng.nextInt (8)]->setValueNotifyingHost (rng.nextFloat());
                state.apvts.copyState();
                break;
            case 2: state.toggleAB(); break;
            case 3: state.undoManager.undo(); break;
            case 4: state.undoManager.redo(); break;
            case 5: presets.loadPreset (factoryNames[rng.nextInt (factoryNames.size())]); break;
            case 6:
                // The two numbers are drawn separately, so the load can name a preset other than
                // the one just saved.
                presets.savePreset ("Stress " + juce::String (rng.nextInt (3)));
                presets.loadPreset ("Stress " + juce::String (rng.nextInt (3)));
                break;
            case 7: p.getStateInformation (savedState); break;
            case 8:
                if (!savedState.isEmpty())
                    p.setStateInformation (savedState.getData(), (int) savedState.getSize());
                break;
            // This loop never returns to a message loop, so timers and async updates get their
            // turn here.
            case 9: juce::MessageManager::getInstance()->runDispatchLoopUntil (1); break;
        }
    }

    // Must come before the joins, because both threads run until they see it.
    stop = true;
    audio.join();
    host.join();

    // Zero bad samples means little unless the threads really ran, hence these lower bounds.
    EXPECT_GT (blocksProcessed.load(), 100);
    EXPECT_GT (hostSaves.load(), 10);
    EXPECT_GT (hostLoads.load(), 10);
    EXPECT_EQ (badSamples.load(), 0);
    for (auto* param : params)
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (100);
}
