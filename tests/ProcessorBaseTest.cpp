/*
 * Pins down what the processor base class does between the host and a product's processDsp, using
 * TestProcessor as the product. TestProcessor records its calls, so the tests can tell how a host
 * block was split, whether it was copied and whether the product was reached at all. The audio
 * tests call prepareToPlay before processBlock, except where the unprepared state is the subject.
 * The rest covers bus layouts, the bypass parameter under different plugin wrappers, bypass
 * requested by the host, and the fixed answers given to a host.
 */
#include "TestProcessor.h"

#include "core/DiagLog.h"

#include <gtest/gtest.h>

using qv::test::TestProcessor;

namespace
{
// Fills all channels with the same rising ramp, from 0.001 at sample 0 to 1.0 at sample 999. No
// sample is zero and neighbours differ, so silenced, shifted or altered audio shows up in a
// comparison.
juce::AudioBuffer<float> rampBuffer (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (float) (i + 1) * 0.001f);
    return buffer;
}
} // namespace

TEST (ProcessorBase, longBlocksAreCutIntoPreparedSizeChunksInPlace)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto buffer = rampBuffer (2, 1000);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    ASSERT_EQ (p.numCalls, 4);
    // 1000 samples at a prepared size of 256 make three full chunks, 768 samples, and a remainder
    // of 232.
    const int expected[] = {256, 256, 256, 232};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.calls[(size_t) i].numSamples, expected[i]);
        // Chunk i must start at 256 * i in the host's own memory, so 0, 256, 512 and 768; a copy
        // would have another address.
        EXPECT_EQ (p.calls[(size_t) i].data, buffer.getReadPointer (0) + 256 * i)
            << "chunk " << i << " is a view";
    }
    // The ramp holds 1.0 here, so 2.0 means the sample was doubled exactly once. A skipped last
    // chunk would leave 1.0, and one processed twice would give 4.0.
    EXPECT_FLOAT_EQ (buffer.getSample (1, 999), 2.0f) << "every chunk was processed in place";
}

TEST (ProcessorBase, blockSizesAtAndBelowOne)
{
    // Zero and negative announcements are raised to 1, for the product as well as for the base
    // class, so chunking always advances by at least one sample.
    for (const int announced : {0, 1, -5})
    {
        TestProcessor p;
        p.prepareToPlay (44100.0, announced);
        EXPECT_EQ (p.getMaxBlockSize(), 1);
        EXPECT_EQ (p.lastPreparedBlock, 1);

        auto buffer = rampBuffer (1, 5);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.numCalls, 5) << "one sample at a time";
    }
}

TEST (ProcessorBase, exactlyPreparedSizeIsHandedOverOnceAsTheHostBuffer)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 128);
    auto buffer = rampBuffer (2, 128);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    ASSERT_EQ (p.numCalls, 1);
    // The same address as the host's buffer shows that no intermediate copy was made.
    EXPECT_EQ (p.calls[0].data, buffer.getReadPointer (0));
}

TEST (ProcessorBase, unpreparedOrReleasedPassesAudioButBeats)
{
    auto& diag = qv::core::DiagLog::get();
    TestProcessor p;
    juce::MidiBuffer midi;

    // Run once before any prepare and once after a release, since both states must behave alike.
    auto check = [&] (const char* what)
    {
        // The host may render a block normally or as bypassed; neither touches unprepared audio.
        for (const bool hostBypasses : {false, true})
        {
            auto buffer = rampBuffer (2, 64);
            // rampBuffer gives the same values on each call, so a second one serves as the
            // untouched reference.
            const auto before = rampBuffer (2, 64);
            const auto callsBefore = p.numCalls;
            // Lets the clock move on, so that a beat left by the previous pass is older than
            // beatBefore and cannot satisfy the check below.
            juce::Thread::sleep (2);
            const auto beatBefore = qv::core::DiagLog::nowMs();
            if (hostBypasses)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            // An unchanged count shows that the product was not called, even with silent or
            // neutral processing.
            EXPECT_EQ (p.numCalls, callsBefore) << what << hostBypasses;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    EXPECT_EQ (buffer.getSample (ch, i), before.getSample (ch, i)) << what << hostBypasses;
            EXPECT_GE (diag.getAudioBeatMs(), beatBefore) << what << hostBypasses;
        }
    };

    check ("before prepare");
    p.prepareToPlay (48000.0, 64);
    p.releaseResources();
    check ("after release");
}

TEST (ProcessorBase, emptyBuffersAreIgnored)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    // Either dimension may be zero by itself: one buffer has a length but no channels, the other
    // has channels but no samples.
    juce::AudioBuffer<float> noChannels (0, 64), noSamples (2, 0);
    p.processBlock (noChannels, midi);
    p.processBlock (noSamples, midi);
    EXPECT_EQ (p.numCalls, 0);
}

TEST (ProcessorBase, busLayoutRules)
{
    using Set = juce::AudioChannelSet;
    // Input and output must match and be mono or stereo; stereoOnly also rules out mono. Disabled
    // buses match each other but are still refused.
    const struct
    {
        bool stereoOnly;
        Set in, out;
        bool accepted;
    } cases[] = {
        {false, Set::mono(), Set::mono(), true},
        {false, Set::stereo(), Set::stereo(), true},
        {false, Set::stereo(), Set::mono(), false},
        {false, Set::mono(), Set::stereo(), false},
        {false, Set::disabled(), Set::disabled(), false},
        {false, Set::create5point1(), Set::create5point1(), false},
        {true, Set::stereo(), Set::stereo(), true},
        {true, Set::mono(), Set::mono(), false},
    };

    for (const auto& c : cases)
    {
        // The rules depend on the configuration given at construction, so each row needs its own
        // processor.
        auto config = TestProcessor::defaultConfig();
        config.stereoOnly = c.stereoOnly;
        TestProcessor p (config);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << " stereoOnly " << c.stereoOnly;
    }
}

TEST (ProcessorBase, sidechainBusRulesAndChunking)
{
    auto config = TestProcessor::defaultConfig();
    config.hasSidechain = true;
    TestProcessor p (config);

    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::stereo());
    layout.inputBuses.add (Set::create5point1());
    layout.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout));
    // Only the side-chain entry changes between the two checks, so the 5.1 set alone caused the
    // refusal. It also shows that a mono side-chain may accompany a stereo main bus.
    layout.inputBuses.getReference (1) = Set::mono();
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout));

    // The side-chain bus starts disabled: the product gets an empty side-chain buffer per chunk.
    p.prepareToPlay (48000.0, 100);
    auto buffer = rampBuffer (2, 250);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // 250 samples at a prepared size of 100 give chunks of 100, 100 and 50.
    ASSERT_EQ (p.numCalls, 3);
    EXPECT_EQ (p.calls[2].numSamples, 50);
    EXPECT_EQ (p.calls[0].numSidechainChannels, 0);
}

TEST (ProcessorBase, hostBypassIsTheBypassParameter)
{
    TestProcessor p;
    auto* bypass = p.getStateManager().apvts.getParameter ("bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (p.getBypassParameter(), bypass);
    EXPECT_FALSE (p.isBypassed());
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (p.isBypassed());

    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 2);
    // The order matters beyond this test: runProcessingBattery randomises all parameters but the
    // last and relies on that one being bypass.
    EXPECT_EQ (params[1], bypass) << "bypass comes right after the product's parameters";
}

namespace
{
/** Builds a processor as the given client wrapper would (JUCE stamps the type on construction). */
std::unique_ptr<TestProcessor> makeLoadedAs (juce::AudioProcessor::WrapperType type)
{
    // JUCE keeps this type for the processors constructed next, so it is put back to undefined
    // straight after; otherwise later ones would be stamped with it too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<TestProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** Records whether the product saw itself bypassed in its last block. */
class BypassProbe : public TestProcessor
{
public:
    bool sawBypassed = false;

protected:
    void processDsp (juce::AudioBuffer<float>& buffer) override
    {
        // Read inside the callback, because the product must see the bypass state while it
        // renders. The base call then keeps numCalls counting.
        sawBypassed = isBypassed();
        TestProcessor::processDsp (buffer);
    }
};
} // namespace

TEST (ProcessorBase, theLv2WrapperIsNotHandedTheBypassSwitch)
{
    using P = juce::AudioProcessor;
    const struct
    {
        P::WrapperType type;
        bool handedToWrapper;
    } cases[] = {{P::wrapperType_Undefined, true},
                 {P::wrapperType_VST3, true},
                 {P::wrapperType_Standalone, true},
                 {P::wrapperType_LV2, false}};

    for (const auto& c : cases)
    {
        auto p = makeLoadedAs (c.type);
        auto* bypass = p->getStateManager().apvts.getParameter ("bypass");
        ASSERT_NE (bypass, nullptr);
        EXPECT_EQ (p->getBypassSwitch(), bypass) << "editors find the switch in every host";
        // Under LV2 the host-facing query returns null while getBypassSwitch still finds the
        // parameter, so code that needs the switch must not rely on getBypassParameter.
        EXPECT_EQ (p->getBypassParameter(), c.handedToWrapper ? bypass : nullptr)
            << P::getWrapperTypeDescription (c.type);

        // Under every wrapper the switch is still the product's bypass.
        bypass->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (p->isBypassed()) << P::getWrapperTypeDescription (c.type);
    }
}

TEST (ProcessorBase, blocksTheHostRendersAsBypassedStillReachTheProductBypassed)
{
    const struct
    {
        // Either source is enough: the expected value is the parameter OR the host's bypass.
        bool parameterOn, hostBypasses, expectBypassed;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}, {true, true, true}};

    for (const auto& c : cases)
    {
        BypassProbe p;
        p.getStateManager().apvts.getParameter ("bypass")->setValueNotifyingHost (c.parameterOn ? 1.0f
                                                                                                : 0.0f);
        p.prepareToPlay (48000.0, 64);
        auto buffer = rampBuffer (2, 64);
        juce::MidiBuffer midi;

        if (c.hostBypasses)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        // The block equals the prepared size, so one call is expected, even when the host renders
        // it as bypassed.
        EXPECT_EQ (p.numCalls, 1) << "the product renders its own bypass fade";
        EXPECT_EQ (p.sawBypassed, c.expectBypassed) << c.parameterOn << c.hostBypasses;
        EXPECT_EQ (p.isBypassed(), c.expectBypassed) << "the state holds until the next block";

        // The host switching back on ends its bypass at the next block; the parameter's stays.
        p.processBlock (buffer, midi);
        // With the parameter off and the host's bypass on, the first block is bypassed and this
        // one is not; with both on, this one still is.
        EXPECT_EQ (p.sawBypassed, c.parameterOn);
    }
}

TEST (ProcessorBase, frameAnswers)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "TestProduct");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    // One program is reported, so index 0 is valid and has a name.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Stereo in and out is the layout before a host has negotiated another.
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}
