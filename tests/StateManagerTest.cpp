/*
 * Checks undo steps, A/B slots and the editor scale through the compressor's own StateManager. A
 * change travels in two stages: setPlain sets the parameter, then flush carries it into the value
 * tree, where the undo manager records it. Tests therefore flush before they undo or switch slots,
 * and drag does so after each value.
 */
#include "TestProcessor.h"

#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

using qv::core::StateManager;

namespace
{
/** The real product, with helpers that act like the editor's controls do. */
struct StateFixture : ::testing::Test
{
    qv::plugins::qvcompressor::Processor processor;
    StateManager& state = processor.getStateManager();

    juce::RangedAudioParameter& param (const char* id) { return *state.apvts.getParameter (id); }
    // Reads the value in the parameter's own unit, such as dB, where getValue would give 0 to 1.
    float plain (const char* id) { return state.apvts.getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float value)
    {
        // The host call takes a normalised value, so the plain one is converted through the
        // parameter's range first.
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** The framework copies parameter values into the tree on a timer; a copy of the state does it at once. */
    void flush() { state.apvts.copyState(); }

    /** A knob drag: one new transaction, many intermediate values. */
    void drag (const char* id, std::initializer_list<float> values)
    {
        // Opened once, before the first value, so the flushes in the loop all land in the same
        // undo step.
        state.beginNewTransaction();
        for (auto v : values)
        {
            setPlain (id, v);
            flush();
        }
    }
};
} // namespace

TEST_F (StateFixture, placeholderIsSharedAndNeverInTheTree)
{
    auto& a = state.parameterOrPlaceholder ("nope");
    auto& b = state.parameterOrPlaceholder ("alsoNope");
    EXPECT_EQ (&a, &b);
    EXPECT_EQ (a.getParameterID(), "__missing__");
    EXPECT_EQ (a.getValue(), 0.0f);
    EXPECT_EQ (&state.parameterOrPlaceholder ("ratio"), &param ("ratio"));
    EXPECT_FALSE (state.apvts.copyState().getChildWithProperty ("id", "__missing__").isValid());
    EXPECT_EQ (processor.getParameters().size(), 9);
}

TEST_F (StateFixture, aDragIsOneUndoStep)
{
    drag ("threshold", {-20.0f, -25.0f, -30.0f, -35.0f});
    EXPECT_FLOAT_EQ (plain ("threshold"), -35.0f);
    ASSERT_TRUE (state.undoManager.undo());
    // -18 is the value before the drag: one undo passes over all four dragged values, and nothing
    // is left to undo after it.
    EXPECT_FLOAT_EQ (plain ("threshold"), -18.0f);
    EXPECT_FALSE (state.undoManager.canUndo());
    ASSERT_TRUE (state.undoManager.redo());
    EXPECT_FLOAT_EQ (plain ("threshold"), -35.0f);
}

TEST_F (StateFixture, changesWithoutTheirOwnTransactionJoinTheCurrentOne)
{
    drag ("threshold", {-30.0f});
    setPlain ("bypass", 1.0f); // the power switch begins no transaction
    flush();
    ASSERT_TRUE (state.undoManager.undo());
    EXPECT_FLOAT_EQ (plain ("threshold"), -18.0f);
    EXPECT_FLOAT_EQ (plain ("bypass"), 0.0f);

    // Here the second drag opens its own transaction, so the undo takes back autoMakeup alone and
    // the threshold stays at -30.
    drag ("threshold", {-30.0f});
    drag ("autoMakeup", {1.0f}); // a text toggle click is its own gesture
    ASSERT_TRUE (state.undoManager.undo());
    EXPECT_FLOAT_EQ (plain ("autoMakeup"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("threshold"), -30.0f);
}

TEST_F (StateFixture, abScenario)
{
    // Slot 0 is A and slot 1 is B; toggleAB returns the slot just entered.
    EXPECT_EQ (state.getActiveSlot(), 0);
    drag ("ratio", {8.0f});

    EXPECT_EQ (state.toggleAB(), 1);
    EXPECT_FLOAT_EQ (plain ("ratio"), 8.0f) << "B starts as a copy of A";
    EXPECT_TRUE (state.undoManager.canUndo()) << "switching into an empty slot keeps the history";

    // Changed while B is active, so A must still come back with its attack of 10 and B later with
    // 50.
    drag ("attack", {50.0f});
    EXPECT_EQ (state.toggleAB(), 0);
    EXPECT_FLOAT_EQ (plain ("attack"), 10.0f);
    EXPECT_FLOAT_EQ (plain ("ratio"), 8.0f);
    EXPECT_FALSE (state.undoManager.canUndo()) << "entering a filled slot clears the history";

    EXPECT_EQ (state.toggleAB(), 1);
    EXPECT_FLOAT_EQ (plain ("attack"), 50.0f);
}

TEST_F (StateFixture, slotsNeverShareDataWithTheLiveTree)
{
    state.toggleAB(); // A stored
    // Written to the live tree while B is active. If A's stored copy shared that tree, A would
    // show 12 below; if B's did, returning to A would overwrite it and the last check would read
    // 0.
    setPlain ("makeup", 12.0f);
    flush();
    state.toggleAB(); // back to A
    EXPECT_FLOAT_EQ (plain ("makeup"), 0.0f);
    state.toggleAB();
    EXPECT_FLOAT_EQ (plain ("makeup"), 12.0f);
}

TEST_F (StateFixture, editorScaleStartsAtOneAndRefusesNonsense)
{
    EXPECT_EQ (state.getEditorScale(), 1.0f);
    state.setEditorScale (1.5f);
    EXPECT_EQ (state.getEditorScale(), 1.5f);
    for (float bad :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // A refused value keeps the last good scale, 1.5, and doesn't reset it to 1. NaN needs a
        // test of its own in such a check, since it compares false with everything.
        state.setEditorScale (bad);
        EXPECT_EQ (state.getEditorScale(), 1.5f);
    }
}
