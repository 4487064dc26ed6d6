/*
 * Checks that a front panel laid over a compressor's editor shell places, binds and lights its
 * controls as the layout data says, and that it copes with broken or extreme layouts. Most tests
 * build a rig of processor, shell and front, sometimes with altered layout data, add controls
 * through the front and then compare bounds, skins and the list of layout problems. State boxes
 * are read from the plate after the front has synchronised them with the processor and shell. The
 * front refers to both of those, so they are built before it and must outlive it.
 */
#include "gui/porzellan/Front.h"
#include "ScopedConfigHome.h"
#include "gui/EditorShell.h"
#include "gui/Knob.h"
#include "gui/Toggle.h"
#include "gui/ValueChip.h"
#include "gui/porzellan/CurveView.h"
#include "gui/porzellan/FooterByline.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "gui/porzellan/Plate.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using qv::gui::EditorShell;
using qv::gui::porzellan::Front;
using qv::plugins::qvcompressor::Processor;

namespace
{
/** A compressor with a bare editor shell skinned by a front panel. */
struct Rig
{
    // The data is moved into the front, so a test that alters the layout must do so before it
    // builds the rig.
    explicit Rig (Front::Data data = Front::Data())
        : front (shell, processor, std::move (data))
    {
    }

    bool boxOn (const juce::String& name)
    {
        // An unknown name and an unlit box both give false, so an expectation of false does not
        // prove that the box exists.
        const auto* box = front.getPlate().findStateBox (name);
        return box != nullptr && box->on;
    }

    void setParameter (const juce::String& id, float normalised)
    {
        // The value is in the host's 0 to 1 range, not in the parameter's own units, and the id
        // must exist because the lookup is dereferenced directly.
        processor.getStateManager().apvts.getParameter (id)->setValueNotifyingHost (normalised);
    }

    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse, so the configuration scope is in place before the processor exists, and the front
    // goes before the shell and processor it refers to.
    qv::test::ScopedConfigHome home;
    Processor processor;
    EditorShell shell{processor, qv::gui::Theme(), 640, 496};
    Front front;
};

/** Lets the parameter tree catch up with parameter changes: it records them for undo on a timer
    whose interval grows to half a second while nothing changes. */
void pumpMessagesUntil (std::function<bool()> done)
{
    // The condition is tested before each 20 ms slice, so one that already holds costs nothing,
    // and the wait ends after 100 slices, about two seconds. A timeout is not reported; the
    // caller's next expectations have to reveal it.
    for (int waited = 0; waited < 2000 && !done(); waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (Front, SkinsHeaderAndBottomBarWithTheLayoutsHitRectangles)
{
    Rig rig;
    auto& header = rig.shell.getHeaderBar();

    // Paired by index with the button list below, so both must keep the order previous, next,
    // preset, A, B, undo, redo, help, settings.
    const juce::Rectangle<int> expected[] = {
        {190, 13, 23, 23}, {391, 13, 23, 23}, {213, 12, 178, 25}, {430, 15, 20, 20}, {453, 15, 20, 20},
        {490, 15, 20, 20}, {512, 15, 21, 20}, {566, 14, 22, 22},  {593, 14, 22, 22},
    };
    const juce::Component* buttons[] = {
        &header.getPreviousButton(), &header.getNextButton(), &header.getPresetButton(),
        &header.getAButton(),        &header.getBButton(),    &header.getUndoButton(),
        &header.getRedoButton(),     &header.getHelpButton(), &header.getSettingsButton()};

    const auto& headerSkin = header.getSkin();
    // Stops the test here if the areas are absent, since the loop dereferences the optional.
    ASSERT_TRUE (headerSkin.buttonAreas.has_value());
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ ((*headerSkin.buttonAreas)[i], expected[i]) << "header rectangle " << i;
        // The skin only states where a button should be; this checks that the header has also
        // moved the real component there.
        EXPECT_EQ (buttons[i]->getBounds(), expected[i]) << "header button " << i;
    }

    EXPECT_TRUE (headerSkin.buttonsInPicture);
    EXPECT_NE (headerSkin.presetPainter, nullptr);

    auto& bar = rig.shell.getBottomBar();
    EXPECT_EQ (bar.getSkin().bypassArea, juce::Rectangle<int> (21, 2, 25, 25));
    EXPECT_EQ (bar.getBypassSwitch().getBounds(), juce::Rectangle<int> (21, 2, 25, 25));
    EXPECT_TRUE (bar.getBypassSwitch().isSkinned());
    EXPECT_EQ (bar.getSkin().byline, &rig.front.getByline());

    const auto& shellSkin = rig.shell.getSkin();
    // The skin holds a plain pointer to a plate that belongs to the front, which is why the front
    // must clear it when it is destroyed.
    EXPECT_EQ (shellSkin.face, &rig.front.getPlate());
    EXPECT_EQ (shellSkin.scrimColour, juce::Colour (0x4C3E6B5Eu));
    EXPECT_FALSE (shellSkin.drawGrip);
    EXPECT_EQ (shellSkin.focusRingColour, juce::Colour (0xFF3A4650)); // the layout's ink
    EXPECT_TRUE (rig.front.getLoadError().isEmpty()) << rig.front.getLoadError();
    EXPECT_GT (rig.front.getLoadMs(), 0.0);
}

TEST (Front, ReturnsTheShellToItsOwnLookWhenItGoes)
{
    // The parts are built separately instead of through the rig, so that the front can be
    // destroyed while the shell lives on.
    qv::test::ScopedConfigHome home;
    Processor processor;
    EditorShell shell{processor, qv::gui::Theme(), 640, 496};
    auto front = std::make_unique<Front> (shell, processor, Front::Data());
    // Without this, the null checks after the reset would also pass for a front that never
    // installed its skin.
    ASSERT_NE (shell.getSkin().face, nullptr);

    front.reset();
    EXPECT_EQ (shell.getSkin().face, nullptr);
    EXPECT_TRUE (shell.getSkin().drawGrip);
    EXPECT_FALSE (shell.getHeaderBar().getSkin().buttonAreas.has_value());
    EXPECT_EQ (shell.getHeaderBar().getSkin().presetPainter, nullptr);
    EXPECT_FALSE (shell.getBottomBar().getSkin().bypassArea.has_value());
    EXPECT_EQ (shell.getBottomBar().getSkin().byline, nullptr);

    // Nothing the front owned is drawn any more: the shell paints its own bars.
    const auto image = shell.createComponentSnapshot (shell.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (320, 470).getAlpha(), 255);
}

TEST (Front, KnobComponentsSitAtTheirLayoutRecords)
{
    struct Row
    {
        // Bounds are relative to the shell's body, while dial, chip and centre are relative to the
        // knob component. For the threshold the chip spans rows 89 to 108, ending at the
        // component's height and overlapping the 92-pixel dial by three rows.
        const char* id;
        juce::Rectangle<int> bounds, dial, chip;
        juce::Point<float> centre;
        float hitR; // design pixels
    };

    const Row rows[] = {
        {"threshold", {14, 246, 92, 108}, {0, 0, 92, 92}, {0, 89, 92, 19}, {46.32f, 46.24f}, 57.0f},
        {"attack", {332, 253, 80, 101}, {0, 0, 80, 79}, {0, 82, 80, 19}, {39.93f, 39.24f}, 49.0f},
    };

    Rig rig;

    for (const auto& row : rows)
    {
        // With an empty layout id the record is found through the knob's own id.
        auto& knob = rig.front.addKnob (row.id, row.id, "tip", {});
        EXPECT_EQ (knob.getParentComponent(), &rig.shell.getBody());
        EXPECT_EQ (knob.getBounds(), row.bounds) << row.id;
        EXPECT_EQ (knob.getKnobArea(), row.dial) << row.id;
        EXPECT_EQ (knob.getChipArea(), row.chip) << row.id;

        auto& slider = knob.getSlider();
        // The hit centre is local to the slider, so the slider's position is added to bring it
        // into the knob's coordinates.
        const auto centre = slider.getPosition().toFloat() + slider.hitCentre;
        EXPECT_NEAR (centre.x, row.centre.x, 0.01f) << row.id;
        EXPECT_NEAR (centre.y, row.centre.y, 0.01f) << row.id;
        EXPECT_NEAR (slider.hitRadius, row.hitR * rig.front.getData().meanScale(), 1e-3f) << row.id;

        ASSERT_NE (knob.getChip(), nullptr);
        EXPECT_TRUE (knob.getChip()->isSkinned());
        EXPECT_TRUE (knob.isLayoutMode());
    }

    // Failed lookups are added to this list as controls are created, so it is checked after both
    // knobs have been added.
    EXPECT_TRUE (rig.front.getData().problems.isEmpty())
        << rig.front.getData().problems.joinIntoString (", ");
}

TEST (Front, StateBoxesFollowTheirPredicates)
{
    Rig rig;
    rig.front.addFooterToggle ("autoMakeup", "tip");
    auto& state = rig.processor.getStateManager();

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // Only the boxes named here are checked after the step; any left out may be in either
        // state.
        std::map<juce::String, bool> lit;
    };

    // The steps share one rig and build on each other, so their order matters: redo can light only
    // after the earlier parameter move has been undone, and the bypass steps run with help mode
    // still on.
    const Step steps[] = {
        {"at rest",
         [] {},
         {{"a", true},
          {"b", false},
          {"undo", false},
          {"redo", false},
          {"help", false},
          {"power", true},
          {"autoMakeup", false}}},
        {"slot b", [&] { state.toggleAB(); }, {{"a", false}, {"b", true}}},
        {"slot a again", [&] { state.toggleAB(); }, {{"a", true}, {"b", false}}},
        {"a parameter moved",
         [&]
         {
             state.beginNewTransaction();
             rig.setParameter ("threshold", 0.25f);
             // The change reaches the undo history only when the parameter tree's timer runs, so
             // synchronising straight away could still find nothing to undo.
             pumpMessagesUntil ([&] { return state.undoManager.canUndo(); });
         },
         {{"undo", true}, {"redo", false}}},
        {"undone",
         [&]
         {
             // Undoes everything, since the undo box goes dark only when no transaction is left.
             while (state.undoManager.canUndo())
                 state.undoManager.undo();
         },
         {{"undo", false}, {"redo", true}}},
        {"help mode", [&] { rig.shell.getTooltipLayer().setHelpMode (true); }, {{"help", true}}},
        {"bypassed", [&] { rig.setParameter ("bypass", 1.0f); }, {{"power", false}}},
        {"running", [&] { rig.setParameter ("bypass", 0.0f); }, {{"power", true}}},
        {"auto makeup", [&] { rig.setParameter ("autoMakeup", 1.0f); }, {{"autoMakeup", true}}},
    };

    for (const auto& step : steps)
    {
        step.act();
        rig.front.syncStateBoxes();

        for (const auto& [name, lit] : step.lit)
            EXPECT_EQ (rig.boxOn (name), lit) << step.what << ": " << name;

        // The header follows its undo and redo lamps at once.
        EXPECT_EQ (rig.shell.getHeaderBar().getUndoButton().isEnabled(), rig.boxOn ("undo")) << step.what;
        EXPECT_EQ (rig.shell.getHeaderBar().getRedoButton().isEnabled(), rig.boxOn ("redo")) << step.what;
    }
}

TEST (Front, RepaintsOnlyTheChangedBoxAtTheCurrentSize)
{
    Rig rig;
    // "a" is [536, 16, 564, 44] in design pixels, scaled by the shell size over 801 x 621, rounded
    // outwards and grown by 2 on every side.
    EXPECT_EQ (rig.front.stateBoxArea ("a"), juce::Rectangle<int> (426, 10, 27, 28));

    rig.shell.setSize (1280, 992);
    // Horizontally, 536 and 564 scaled by 1280/801 give 856.5 and 901.3, rounded outwards to 856
    // and 902; growing by 2 gives 854 to 904, a width of 50.
    EXPECT_EQ (rig.front.stateBoxArea ("a"), juce::Rectangle<int> (854, 23, 50, 50));
    // An unknown name must skip the growth as well, or the empty rectangle would become 4 x 4.
    EXPECT_TRUE (rig.front.stateBoxArea ("nothing").isEmpty());
}

TEST (Front, MissingResourcesAndLayoutRecordsDegradeQuietly)
{
    juce::String error;
    // A lone brace is not valid JSON. The parser reports that through its second argument, and the
    // test copies the text into the data so that the front can pass it on.
    auto broken = Front::Data::parse ("{", &error);
    broken.loadError = error;
    ASSERT_TRUE (error.isNotEmpty());

    Rig rig (std::move (broken));
    EXPECT_EQ (rig.front.getLoadError(), error);

    // Controls without records are created and bound, but have no size.
    auto& knob = rig.front.addKnob ("threshold", "threshold", "tip", "nowhere");
    EXPECT_TRUE (knob.getBounds().isEmpty());
    EXPECT_NE (knob.getParameter(), nullptr);
    auto& toggle = rig.front.addFooterToggle ("autoMakeup", "tip");
    EXPECT_TRUE (toggle.getBounds().isEmpty());
    auto& chip = rig.front.addValueChip ("mix", "tip");
    EXPECT_NE (chip.getParameter(), nullptr);
    auto& curve = rig.front.addCurveWindow ("curve", [] (float x) { return x; }, {}, {});
    EXPECT_TRUE (curve.getBounds().isEmpty());

    // Each entry joins the kind of record to the id that was looked up, so the knob is listed
    // under its layout id "nowhere" and not under "threshold".
    const auto& problems = rig.front.getData().problems;
    for (const auto* expected : {"knob nowhere", "footer item autoMakeup", "footer item mix", "window curve"})
        EXPECT_TRUE (problems.contains (expected)) << expected << " in " << problems.joinIntoString (", ");

    const auto& areas = rig.shell.getHeaderBar().getSkin().buttonAreas;
    // The areas are still set, only empty, which differs from the shell's own look, where the
    // optional has no value.
    ASSERT_TRUE (areas.has_value());
    for (const auto& rect : *areas)
        EXPECT_TRUE (rect.isEmpty());

    // No photographs: the plate is a flat fallback colour, and no box lights.
    rig.front.syncStateBoxes();
    const auto image = rig.shell.createComponentSnapshot (rig.shell.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (320, 250).getARGB(), 0xFFB9E3D4u);
    EXPECT_FALSE (rig.boxOn ("a"));
}

TEST (Front, LayoutNumbersBeyondAnyScreenAreLimitedWhereTheyBecomePixels)
{
    // A knob's hit radius, a header button's hit area, a state box and a window's box far beyond any
    // screen (the document's own sizes are kept, so the photographs and conversions stay real).
    Front::Data data;
    // Default data already carries the layout's records, so the test overwrites single values in
    // place. The iterator is checked against the end before it is dereferenced.
    auto knob =
        std::find_if (data.knobs.begin(), data.knobs.end(), [] (auto& k) { return k.id == "threshold"; });
    ASSERT_NE (knob, data.knobs.end());
    knob->hitR = 1.0e30f;
    const juce::Rectangle<float> huge (-1.0e30f, -1.0e30f, 2.0e30f, 2.0e30f);
    data.a.hit = huge;
    data.a.stateBox = huge;
    for (auto& window : data.windows)
        if (window.id == "gr")
            window.box = huge;

    Rig rig (std::move (data));
    // This is 2 to the power 24, up to which a float holds every whole number exactly. The full
    // span of twice that still fits an int.
    constexpr int limit = 16777216;
    const auto everywhere = juce::Rectangle<int>::leftTopRightBottom (-limit, -limit, limit, limit);

    // Index 3 is the A button, whose hit rectangle was replaced above.
    EXPECT_EQ ((*rig.shell.getHeaderBar().getSkin().buttonAreas)[3], everywhere);
    // The limit is applied before the usual two-pixel growth, so the result reaches two pixels
    // beyond it on every side.
    EXPECT_EQ (rig.front.stateBoxArea ("a"), everywhere.expanded (2));
    // In the plate the box is cut to 1602 x 1242 pixels, twice the 801 x 621 design size, instead
    // of to the general limit.
    EXPECT_EQ (rig.front.getPlate().findStateBox ("a")->pixels, juce::Rectangle<int> (0, 0, 1602, 1242));

    auto& threshold = rig.front.addKnob ("threshold", "threshold", "tip", {});
    EXPECT_EQ (threshold.getBounds(), everywhere);
    EXPECT_EQ (threshold.getKnobArea(), everywhere);
    // The radius stays a float and is not limited: 1e30 times a scale of about 0.8 is still above
    // 1e29.
    EXPECT_GT (threshold.getSlider().hitRadius, 1.0e29f);

    auto& gr = rig.front.addGainReductionWindow ("gr", rig.processor.getMeterFeed().gainReductionDb);
    // A window is cut to the shell's body, unlike the knob, which keeps the full limited
    // rectangle.
    EXPECT_EQ (gr.getBounds(), rig.shell.getBody().getLocalBounds());
}

TEST (Front, UnknownLayoutIdStillGivesABoundKnob)
{
    Rig rig;
    auto& knob = rig.front.addKnob ("ratio", "ratio", "tip", "nowhere");
    // A layout id that is given but unknown is reported as it stands, and the parameter id is not
    // tried in its place.
    EXPECT_TRUE (rig.front.getData().problems.contains ("knob nowhere"));
    EXPECT_TRUE (knob.getBounds().isEmpty());
    ASSERT_NE (knob.getParameter(), nullptr);
    EXPECT_EQ (knob.getParameter()->getParameterID(), "ratio");
}
