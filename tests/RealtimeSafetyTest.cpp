/*
 * Feeds noise to a prepared compressor while an allocation counter runs, and expects a count of
 * zero for each mix of channels, block size and bypass. The second test allocates on purpose,
 * because a counter that saw nothing would let the first one pass. Both skip where the allocation
 * hooks are unavailable.
 */
#include "AllocationCounter.h"

#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

// After prepareToPlay, processBlock must not touch the heap: not for blocks within the prepared size,
// not for longer blocks that are cut into chunks, not for odd sizes, mono or stereo, bypassed or not.
TEST (RealtimeSafety, processBlockAllocatesNothingAfterPrepare)
{
    if (!qv::test::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation hooks are off in sanitizer builds";

    for (const int channels : {1, 2})
    {
        qv::plugins::qvcompressor::Processor p;
        p.setPlayConfigDetails (channels, channels, 48000.0, 256);
        p.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (channels, 4096);
        juce::MidiBuffer midi;
        // The fixed seed makes the noise and the parameter values below the same on each run.
        juce::Random rng (1);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);

        auto& params = p.getParameters();
        for (const int size : {256, 1, 17, 255, 257, 1000, 4096})
        {
            for (const float bypass : {0.0f, 1.0f})
            {
                // Parameters are reached by position, so reordering the product's layout would
                // make this loop switch something other than bypass.
                params[8]->setValueNotifyingHost (bypass);
                params[0]->setValueNotifyingHost (rng.nextFloat());
                // Refers to the big buffer's samples without copying them. Sizes above the
                // prepared 256 make the processor cut the block.
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, size);

                // Created after the parameter changes and the view, so their own allocations don't
                // count.
                qv::test::AllocationCounter counter;
                for (int repeat = 0; repeat < 8; ++repeat)
                    p.processBlock (view, midi);
                EXPECT_EQ (counter.count(), 0u)
                    << channels << " channels, block " << size << ", bypass " << bypass;
            }
        }
    }
}

TEST (RealtimeSafety, counterSeesAllocations)
{
    if (!qv::test::AllocationCounter::isAvailable())
        GTEST_SKIP();
    // Volatile, so the compiler can't drop the unused allocations.
    static void* volatile sink = nullptr;
    qv::test::AllocationCounter counter;
    sink = std::malloc (16);
    std::free (sink);
    sink = ::operator new (16);
    ::operator delete (sink);
#if defined(_WIN32)
    EXPECT_EQ (counter.count(), 1u) << "operator new is counted (Windows' malloc cannot be hooked)";
#else
    EXPECT_EQ (counter.count(), 2u) << "operator new and malloc are both counted";
#endif
}
