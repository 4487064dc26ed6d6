/*
 * Tests saving and loading of plugin state the way a host does it, through getStateInformation()
 * and setStateInformation() of a real Processor, or directly through a StateManager. Many tests
 * build a ValueTree by hand, turn it into bytes with toBytes(), load it and then look at the
 * parameters, the editor scale, the undo history or a new save. The bytes from save() also serve
 * as the measure of equality, since an unchanged state has to give identical bytes.
 */
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

using qv::plugins::qvcompressor::Processor;

namespace
{
juce::MemoryBlock save (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock toBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    out.flush();
    // The stream can leave the block larger than what was written. Cutting it to the real length
    // keeps spare bytes out of the sizes handed to the loaders.
    block.setSize (out.getDataSize());
    return block;
}

// Gives values in each parameter's own unit, in the order of getParameters(), so the vectors of
// two processors can be compared element by element. Every parameter has to be a
// RangedAudioParameter, as the result of the cast is dereferenced.
std::vector<float> plainValues (Processor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (
            dynamic_cast<juce::RangedAudioParameter*> (param)->convertFrom0to1 (param->getValue()));
    return values;
}

// The same seed gives the same values within one standard library, but uniform_real_distribution
// may differ between libraries, so compare processors with each other and not with literals.
void randomise (Processor& p, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (unit (rng));
}

/** A bare processor to host a state manager of our own (a processor carries one parameter tree). */
struct BareProcessor : juce::AudioProcessor
{
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Records the version each upgrade starts from and changes the tree, so a test can tell whether
// upgradeState() ran, how often, and whether its result was applied. The state has to contain a
// gain child for the change to land.
struct RecordingStateManager : qv::core::StateManager
{
    using qv::core::StateManager::StateManager;
    void upgradeState (juce::ValueTree& state, int storedVersion) override
    {
        upgradedFrom.push_back (storedVersion);
        state.getChildWithProperty ("id", "gain").setProperty ("value", 8.0, nullptr); // a unit change, say
    }
    std::vector<int> upgradedFrom;
};

// Default 1, stored 7 and upgraded 8 all lie in the range 0 to 10 and differ from each other, so
// the value after a load tells which of them was applied.
juce::AudioProcessorValueTreeState::ParameterLayout oneParameter()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("gain", 1), "Gain", juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
    return layout;
}
} // namespace

TEST (HostState, roundTripRestoresEveryValueAndScaleWithStableBytes)
{
    Processor source;
    randomise (source, 7);
    source.getStateManager().setEditorScale (1.25f);
    const auto first = save (source);
    EXPECT_EQ (first, save (source)) << "saving twice without changes gives identical bytes";

    Processor target;
    target.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (plainValues (target), plainValues (source));
    EXPECT_EQ (target.getStateManager().getEditorScale(), 1.25f);
    EXPECT_EQ (save (target), first);

    const auto tree = juce::ValueTree::readFromData (first.getData(), first.getSize());
    EXPECT_EQ (tree.getType().toString(), "PARAMS");
    EXPECT_EQ ((int) tree["stateVersion"], 2);
    // One child for each of the nine parameters. __missing__ is the id of the placeholder that
    // parameterOrPlaceholder() returns for an unknown id; it must not reach a saved state.
    EXPECT_EQ (tree.getNumChildren(), 9);
    EXPECT_TRUE (tree.getChildWithProperty ("id", "bypass").isValid());
    EXPECT_FALSE (tree.getChildWithProperty ("id", "__missing__").isValid());
}

TEST (HostState, olderOrUnversionedStatesAreUpgradedBeforeTheyApply)
{
    // The void var stands for a state without any stateVersion, which has to be treated as version
    // 1.
    for (const juce::var& version : {juce::var(), juce::var (1)})
    {
        BareProcessor host;
        RecordingStateManager state (host, 2, oneParameter());

        juce::ValueTree stored ("PARAMS");
        if (!version.isVoid())
            stored.setProperty ("stateVersion", version, nullptr);
        stored.appendChild (juce::ValueTree ("PARAM", {{"id", "gain"}, {"value", 7.0}}), nullptr);
        const auto bytes = toBytes (stored);

        state.loadState (bytes.getData(), (int) bytes.getSize());
        // Exactly one entry: the upgrade runs once per load, from version 1 in both cases.
        ASSERT_EQ (state.upgradedFrom, std::vector<int>{1});
        EXPECT_FLOAT_EQ (state.apvts.getRawParameterValue ("gain")->load(), 8.0f)
            << "the upgraded tree is the one applied";
        EXPECT_EQ (state.getEditorScale(), 1.0f) << "absent scale reads as 1.0";
    }
}

TEST (HostState, currentVersionIsNotUpgraded)
{
    BareProcessor host;
    RecordingStateManager state (host, 2, oneParameter());
    juce::MemoryBlock bytes;
    // The save carries the manager's own version, 2, so loading it back needs no upgrade.
    state.saveState (bytes);
    state.loadState (bytes.getData(), (int) bytes.getSize());
    EXPECT_TRUE (state.upgradedFrom.empty());
}

TEST (HostState, loadingClearsUndoButKeepsTheActiveSlot)
{
    Processor p;
    const auto bytes = save (p);
    auto& state = p.getStateManager();
    state.toggleAB();
    state.beginNewTransaction();
    p.getParameters()[0]->setValueNotifyingHost (0.2f);
    // Parameter changes reach the tree, and with it the undo manager, only when they are flushed.
    // copyState() does that at once; without it canUndo() could still be false here.
    state.apvts.copyState();
    ASSERT_TRUE (state.undoManager.canUndo());

    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_FALSE (state.undoManager.canUndo());
    EXPECT_FALSE (state.undoManager.canRedo());
    EXPECT_EQ (state.getActiveSlot(), 1);
}

TEST (HostState, unusableDataChangesNothing)
{
    Processor p;
    // Values and a scale away from the defaults, so that a reset to defaults would show up as well
    // as a partial load.
    randomise (p, 3);
    p.getStateManager().setEditorScale (1.5f);
    const auto before = save (p);

    // A well-formed tree with a usable parameter child, to be refused for its root type.
    juce::ValueTree foreign ("SOMETHING_ELSE");
    foreign.setProperty ("editorScale", 3.0, nullptr);
    foreign.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", 20.0}}), nullptr);
    const auto foreignBytes = toBytes (foreign);

    std::vector<juce::MemoryBlock> inputs;
    inputs.push_back (foreignBytes);
    inputs.emplace_back (before.getData(), before.getSize() / 2); // truncated
    inputs.emplace_back (before.getData(), (size_t) 3);
    // The output of mt19937 is fixed by the C++ standard, so a failing block can be reproduced.
    // Sizes run from 1 to 300 bytes.
    std::mt19937 rng (42);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock garbage ((size_t) (1 + rng() % 300));
        for (size_t b = 0; b < garbage.getSize(); ++b)
            garbage[b] = (char) rng();
        inputs.push_back (garbage);
    }
    // Hostile counts that would otherwise reserve gigabytes or loop for billions of empty entries.
    const unsigned char hugeChildren[] = {'P', 'A', 'R', 'A', 'M', 'S', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    const unsigned char hugeProps[] = {'P', 'A', 'R', 'A', 'M', 'S', 0, 4, 0xff, 0xff, 0xff, 0x7f};
    inputs.emplace_back (hugeChildren, sizeof (hugeChildren));
    // Text that is not UTF-8 would make the framework's string code read past its end.
    const unsigned char badText[] = {'P', 'A', 'R', 'A', 'M', 'S', 0, 1, 1, 's', 't',  'a',  't', 'e', 'V',
                                     'e', 'r', 's', 'i', 'o', 'n', 0, 1, 4, 5,   0xff, 0xfe, 0,   0};
    const unsigned char badName[] = {'P', 'A', 'R', 'A', 'M', 'S', 0, 1, 1, 0xc3, 0, 1, 5, 1, 2, 0, 0, 0, 0};
    inputs.emplace_back (badText, sizeof (badText));
    inputs.emplace_back (badName, sizeof (badName));
    inputs.emplace_back (hugeProps, sizeof (hugeProps));

    // All inputs go to the same processor, so its state has to survive the whole sequence.
    for (const auto& input : inputs)
    {
        p.setStateInformation (input.getData(), (int) input.getSize());
        ASSERT_EQ (save (p), before) << "input of " << input.getSize() << " bytes changed the state";
    }
    // Null data with a length, then valid data with length 0: both have to be ignored.
    p.setStateInformation (nullptr, 10);
    p.setStateInformation (before.getData(), 0);
    EXPECT_EQ (save (p), before);
}

TEST (HostState, nonFiniteOrMissingValuesKeepTheCurrentValue)
{
    Processor p;
    p.getParameters()[1]->setValueNotifyingHost (0.7f);
    p.getParameters()[2]->setValueNotifyingHost (0.9f);
    const float ratioBefore = p.getStateManager().apvts.getRawParameterValue ("ratio")->load();
    const float attackBefore = p.getStateManager().apvts.getRawParameterValue ("attack")->load();

    // One processor takes all three loads, so the old ratio and attack have to hold through each
    // of them.
    for (const double bad : {std::nan (""), HUGE_VAL, -HUGE_VAL})
    {
        juce::ValueTree stored ("PARAMS");
        stored.setProperty ("stateVersion", 2, nullptr);
        stored.setProperty ("editorScale", bad, nullptr);
        stored.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", bad}}), nullptr);
        // A valid neighbour of the bad value: refusing one child must not stop the others from
        // loading.
        stored.appendChild (juce::ValueTree ("PARAM", {{"id", "threshold"}, {"value", -30.0}}), nullptr);
        const auto bytes = toBytes (stored);
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());

        EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("ratio")->load(), ratioBefore);
        EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("threshold")->load(), -30.0f);
        EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("attack")->load(), attackBefore)
            << "a parameter missing from the state keeps its value";
        // Unlike a parameter, an unusable scale does not keep the current value but falls back to
        // 1.
        EXPECT_EQ (p.getStateManager().getEditorScale(), 1.0f);
        for (auto* param : p.getParameters())
            EXPECT_TRUE (std::isfinite (param->getValue()));
    }
}

TEST (HostState, unusableEditorScalesReadAsOne)
{
    // 1e-310 is finite and positive as a double, 0 as a float.
    for (const double bad : {std::nan (""), HUGE_VAL, 1.0e300, 1.0e-310, 0.0, -2.0})
    {
        Processor p;
        // Starts at 1.5 so that the 1 expected below cannot be left over from construction.
        p.getStateManager().setEditorScale (1.5f);
        juce::ValueTree stored ("PARAMS");
        stored.setProperty ("editorScale", bad, nullptr);
        const auto bytes = toBytes (stored);
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (p.getStateManager().getEditorScale(), 1.0f) << bad;
    }
}

TEST (HostState, hugeNumbersAreClampedInsteadOfOverflowing)
{
    // A version of 1.7e88 and values beyond the float range must not overflow on narrowing,
    // and an id stored as NaN is never turned into text.
    Processor p;
    juce::ValueTree stored ("PARAMS");
    // Far above the int range, where a plain conversion from double is undefined behaviour.
    stored.setProperty ("stateVersion", 1.72198e88, nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", 1.0e300}}), nullptr);
    // Numbers may also arrive as text and have to be clamped in the same way.
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "threshold"}, {"value", "-1e300"}}), nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", std::nan ("")}, {"value", 1.0}}), nullptr);
    // The exponent itself is beyond the int range. Which value results is left open; the check
    // below only rules out infinity and NaN.
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "attack"}, {"value", "1e6666666666"}}), nullptr);
    stored.setProperty ("editorScale", "2e-99999999999", nullptr);
    const auto bytes = toBytes (stored);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());

    // 20 is the top of the ratio range and -60 the bottom of the threshold range.
    EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("ratio")->load(), 20.0f);
    EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("threshold")->load(), -60.0f);
    EXPECT_TRUE (std::isfinite (p.getStateManager().apvts.getRawParameterValue ("attack")->load()));
    EXPECT_EQ (p.getStateManager().getEditorScale(), 1.0f);
}

TEST (HostState, childrenNamingNoParameterAreWrittenBackButSetNothing)
{
    // A state from a later version may carry parameters this one does not know.
    const juce::ValueTree unknown[] = {
        juce::ValueTree ("PARAM", {{"id", "futureKnob"}, {"value", 7.5}, {"lane", 2}}),
        juce::ValueTree ("PARAM", {{"id", std::nan ("")}, {"value", 1.0}}),
        juce::ValueTree ("PARAM", {{"value", 3.0}}),
        juce::ValueTree ("SOMETHING", {{"id", "ratio"}, {"value", 19.0}}),
    };

    // The order becomes threshold, the four unknown children, ratio. The last unknown one has the
    // id ratio but the wrong type, so its 19 must not replace the 6 of the real child.
    juce::ValueTree stored ("PARAMS");
    stored.setProperty ("stateVersion", 2, nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "threshold"}, {"value", -30.0}}), nullptr);
    // Copies, since a ValueTree is a handle to shared data and a node can have only one parent;
    // the originals are compared with the saves below.
    for (const auto& child : unknown)
        stored.appendChild (child.createCopy(), nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", 6.0}}), nullptr);

    Processor p;
    auto& state = p.getStateManager();
    const auto bytes = toBytes (stored);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());

    EXPECT_FLOAT_EQ (state.apvts.getRawParameterValue ("threshold")->load(), -30.0f);
    EXPECT_FLOAT_EQ (state.apvts.getRawParameterValue ("ratio")->load(), 6.0f);
    EXPECT_EQ (state.parameterOrPlaceholder ("futureKnob").paramID, "__missing__");
    EXPECT_EQ (state.parameterOrPlaceholder ("futureKnob").getValue(), 0.0f);
    EXPECT_FALSE (state.apvts.copyState().getChildWithProperty ("id", "futureKnob").isValid())
        << "the live tree holds only current parameters";

    // A/B switches and preset loads leave them alone; every save writes them back in their place.
    state.toggleAB();
    p.getPresetManager().loadPreset ("Default");
    state.toggleAB();

    // The second round saves what was loaded from the first, so a child that is lost, doubled or
    // moved on the way would show.
    for (int round = 0; round < 2; ++round)
    {
        const auto saved = save (p);
        const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        // 9 parameters + 4 unknown children = 13: threshold at 0, the unknown ones at 1 to 4,
        // ratio at 5 and the seven other parameters after that.
        ASSERT_EQ (tree.getNumChildren(), 9 + (int) std::size (unknown));
        EXPECT_EQ (tree.getChild (0)["id"].toString(), "threshold");
        for (int i = 0; i < (int) std::size (unknown); ++i)
        {
            const auto child = tree.getChild (1 + i);
            if (i == 1) // NaN equals nothing, itself included
                EXPECT_TRUE (std::isnan ((double) child["id"]) && child.getNumProperties() == 2);
            else
                EXPECT_TRUE (child.isEquivalentTo (unknown[i])) << i;
        }
        EXPECT_EQ (tree.getChild (5)["id"].toString(), "ratio");
        p.setStateInformation (saved.getData(), (int) saved.getSize());
    }

    // A state without them replaces them.
    juce::ValueTree plain ("PARAMS");
    plain.appendChild (juce::ValueTree ("PARAM", {{"id", "threshold"}, {"value", -20.0}}), nullptr);
    const auto plainBytes = toBytes (plain);
    p.setStateInformation (plainBytes.getData(), (int) plainBytes.getSize());
    const auto plainSaved = save (p);
    EXPECT_EQ (juce::ValueTree::readFromData (plainSaved.getData(), plainSaved.getSize()).getNumChildren(),
               9);
}

TEST (HostState, aParameterStoredTwiceTakesTheFirstValueAndIsSavedOnce)
{
    juce::ValueTree stored ("PARAMS");
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", 6.0}}), nullptr);
    stored.appendChild (juce::ValueTree ("PARAM", {{"id", "ratio"}, {"value", 9.0}}), nullptr);

    Processor p;
    const auto bytes = toBytes (stored);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    // The 6 comes first and wins; the 9 is not applied and adds no tenth child to the save.
    EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue ("ratio")->load(), 6.0f);

    const auto saved = save (p);
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (tree.getNumChildren(), 9);
}

TEST (HostState, aLoadOnAnotherThreadAppliesAtOnceAndClearsUndoOnTheMessageThread)
{
    Processor source;
    randomise (source, 5);
    const auto bytes = save (source);

    Processor p;
    auto& state = p.getStateManager();
    state.beginNewTransaction();
    p.getParameters()[0]->setValueNotifyingHost (0.2f);
    state.apvts.copyState();
    ASSERT_TRUE (state.undoManager.canUndo());

    juce::MemoryBlock savedOnHostThread;
    std::thread host (
        [&]
        {
            p.setStateInformation (bytes.getData(), (int) bytes.getSize());
            // Saving right after loading on the same thread must already give the new state,
            // before the message thread has had a turn.
            p.getStateInformation (savedOnHostThread);
        });
    host.join();

    EXPECT_EQ (plainValues (p), plainValues (source));
    EXPECT_EQ (savedOnHostThread, bytes);

    // Clearing the undo history is left to the message thread, which is this one. Running its loop
    // for 50 ms lets the pending work arrive; without it canUndo() could still be true.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (state.undoManager.canUndo());
    // The live tree has to hold the loaded value too, not just the parameter objects.
    EXPECT_EQ (state.apvts.copyState().getChildWithProperty ("id", "ratio")["value"],
               juce::var (source.getStateManager().apvts.getRawParameterValue ("ratio")->load()));
}
