/*
 * Clicks and drags the toggle buttons in a window, then compares the parameter, the button's own
 * state and the number of undo steps. Most checks are relative: a test notes the starting state
 * and expects it flipped or kept, so it doesn't lean on a parameter's default. Drag points are
 * offsets from where the press began.
 */
#include "ComponentPixels.h"
#include "ControlWindow.h"

#include "gui/InvisibleButtonLookAndFeel.h"
#include "gui/Knob.h"
#include "gui/RoundToggle.h"
#include "gui/Toggle.h"

using namespace qv;
using namespace qv::test::controls;
using gui::RoundToggle;
using gui::Toggle;

namespace
{
// Switch parameters are read normalised, so anything above the midpoint counts as on.
bool isOn (ControlWindow& w, const juce::String& id)
{
    return w.param (id).getValue() > 0.5f;
}

using qv::test::drawsNothing;
} // namespace

TEST (Toggle, clickFlipsTheParameterAsOneUndoStep)
{
    ControlWindow w;
    auto& toggle = w.add (new Toggle (w.state(), "autoMakeup", "Auto", "tip"), {20, 20, 80, 24});
    EXPECT_TRUE (toggle.isBound());
    EXPECT_EQ (toggle.getProperties()["qvTooltip"].toString(), "tip");
    const bool initially = isOn (w, "autoMakeup");
    EXPECT_EQ (toggle.getToggleState(), initially);

    // Counted from here, since only the growth per click matters: one step for each, whichever way
    // it switches.
    const int before = w.undoSteps();
    w.click (w.centreOf (toggle));
    EXPECT_NE (isOn (w, "autoMakeup"), initially);
    EXPECT_EQ (w.undoSteps(), before + 1);
    w.click (w.centreOf (toggle));
    EXPECT_EQ (isOn (w, "autoMakeup"), initially);
    EXPECT_EQ (w.undoSteps(), before + 2);

    // The host switches it: the button follows.
    w.param ("autoMakeup").setValueNotifyingHost (initially ? 0.0f : 1.0f);
    // Gives the message loop time to carry the host's change to the button.
    pump (10);
    EXPECT_NE (toggle.getToggleState(), initially);
}

TEST (Toggle, afterAKnobDragOneUndoRevertsOnlyTheClick)
{
    ControlWindow w;
    auto& knob = w.add (
        new gui::Knob (w.state(), "threshold", "Threshold", w.theme, false, {}, gui::Knob::Size::large),
        {20, 20, 100, 140});
    auto& toggle = w.add (new Toggle (w.state(), "autoMakeup", "Auto", {}), {200, 20, 80, 24});
    w.setPlain ("threshold", -30.0f);
    const bool initially = isOn (w, "autoMakeup");

    w.drag (w.centreOf (knob.getSlider()), {{0, -34}}); // the click follows at once, before any flush
    // The drag's last values may not have reached the tree yet. If the click opened its
    // transaction without writing them first, they would join it, and the single undo below would
    // take back the drag as well.
    w.click (w.centreOf (toggle));
    const auto dragged = w.plain ("threshold");
    EXPECT_NE (dragged, -30.0f);

    ASSERT_TRUE (w.state().undoManager.undo());
    pump (5);
    EXPECT_EQ (isOn (w, "autoMakeup"), initially);
    EXPECT_FLOAT_EQ (w.plain ("threshold"), dragged);
}

TEST (Toggle, unknownParameterLeavesAPlainButton)
{
    ControlWindow w;
    // With no parameter to bind to, the click still flips the button's own state, so the control
    // stays usable.
    auto& toggle = w.add (new Toggle (w.state(), "noSuchParameter", "x", {}), {20, 20, 80, 24});
    EXPECT_FALSE (toggle.isBound());
    w.click (w.centreOf (toggle));
    EXPECT_TRUE (toggle.getToggleState());
}

TEST (Toggle, invisibleLookAndFeelDrawsNothing)
{
    ControlWindow w;
    gui::InvisibleButtonLookAndFeel invisible (w.theme);
    Toggle toggle (w.state(), "autoMakeup", "Auto", {});
    juce::TextButton button ("Text");
    for (juce::Button* b : {(juce::Button*) &toggle, (juce::Button*) &button})
    {
        b->setLookAndFeel (&invisible);
        b->setBounds (0, 0, 80, 24);
        for (bool state : {false, true})
        {
            // Sends no notification, so drawing both states leaves the bound parameter alone.
            b->setToggleState (state, juce::dontSendNotification);
            EXPECT_TRUE (drawsNothing (*b));
        }
        b->setLookAndFeel (&w.lookAndFeel);
        // The control case: with the ordinary look the same button does draw, so the empty result
        // above isn't down to its size or setup.
        EXPECT_FALSE (drawsNothing (*b));
        b->setLookAndFeel (nullptr);
    }
}

TEST (RoundToggle, skinnedTakesClicksOnlyInsideItsCircle)
{
    struct Row
    {
        juce::Point<float> local; // in a 40 x 40 toggle
        bool flips;
    };
    // The refused points lie inside the square but outside the circle of radius 20: (37, 3) is 17
    // from the centre on both axes, so about 24 away.
    const Row rows[] = {
        {{20, 20}, true}, {{1, 20}, true},  {{20, 38}, true}, // 19 and 18.5 from the centre
        {{2, 2}, false},  {{37, 3}, false}, {{38, 38}, false},
    };

    ControlWindow w;
    auto& toggle = w.add (new RoundToggle (w.state(), "bypass", RoundToggle::Icon::power, w.theme, "tip"),
                          {100, 100, 40, 40});
    // A skinned toggle paints nothing itself but must still take clicks.
    toggle.setSkinned (true);
    EXPECT_TRUE (drawsNothing (toggle));

    for (const auto& row : rows)
    {
        // Read again for each row, because the rows that hit leave the parameter flipped.
        const bool before = isOn (w, "bypass");
        const int steps = w.undoSteps();
        w.click (w.at (toggle, row.local));
        EXPECT_EQ (isOn (w, "bypass") != before, row.flips) << row.local.toString();
        EXPECT_EQ (toggle.isOn(), isOn (w, "bypass"));
        // A click in a corner must not leave an empty undo step either.
        EXPECT_EQ (w.undoSteps(), steps + (row.flips ? 1 : 0));
    }
}

TEST (RoundToggle, releaseOutsideChangesNothing)
{
    ControlWindow w;
    auto& toggle = w.add (new RoundToggle (w.state(), "bypass", RoundToggle::Icon::power, w.theme, {}),
                          {100, 100, 40, 40});
    const bool before = isOn (w, "bypass");
    // Released 40 right of the centre, 20 beyond the edge, which cancels the press. The second
    // drag ends about 7 from the centre and so counts as a click.
    w.drag (w.centreOf (toggle), {{10, 0}, {40, 0}});
    EXPECT_EQ (isOn (w, "bypass"), before);
    w.drag (w.centreOf (toggle), {{10, 0}, {5, 5}});
    EXPECT_NE (isOn (w, "bypass"), before);
}

TEST (RoundToggle, drawsEveryIconAndUnknownParameterIsDisabled)
{
    ControlWindow w;
    for (auto icon : {RoundToggle::Icon::power, RoundToggle::Icon::delta, RoundToggle::Icon::headphones})
    {
        RoundToggle toggle (w.state(), "autoMakeup", icon, w.theme, {});
        // Not in a window, so the bounds are set by hand; with an empty area nothing would be
        // drawn.
        toggle.setBounds (0, 0, 32, 32);
        EXPECT_FALSE (drawsNothing (toggle));
    }

    // Unlike Toggle, which stays clickable without a parameter, this one is disabled.
    RoundToggle unknown (w.state(), "noSuchParameter", RoundToggle::Icon::delta, w.theme, {});
    EXPECT_FALSE (unknown.isEnabled());
}
