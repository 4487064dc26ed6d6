/*
 * The tests operate a value chip as a user would, with simulated mouse and keyboard input in a
 * test window, and then read the parameter behind it. A press that hardly moves opens a text
 * editor, a longer movement drags the value, and a double click restores the default. Typed text
 * is cleaned up, parsed and clamped before it reaches the parameter. Many tests also compare the
 * number of undo steps, since one user action has to count as one step and a rejected entry as
 * none.
 */
#include "ControlWindow.h"

#include "gui/ValueChip.h"
#include "gui/qv_Typography.h"

#include <cmath>

using namespace qv;
using namespace qv::test::controls;
using gui::ValueChip;

namespace
{
// The typographic minus sign is built from its code, which keeps the source in plain ASCII.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

ValueChip& chipFor (ControlWindow& w, const juce::String& id,
                    juce::Rectangle<int> bounds = {200, 150, 64, 20})
{
    return w.add (new ValueChip (w.state(), id, w.theme, "tip"), bounds);
}

/** Clicks the chip, types the text and presses the key (return or escape). */
void typeInto (ControlWindow& w, ValueChip& chip, const juce::String& text,
               int key = juce::KeyPress::returnKey)
{
    // An ASSERT in this helper leaves just the helper, not the calling test, so a caller goes on
    // after a failure here. The chip must be closed on entry, as the click is what opens the
    // editor.
    w.click (w.centreOf (chip));
    ASSERT_NE (chip.getEditor(), nullptr);
    EXPECT_TRUE (chip.getEditor()->hasKeyboardFocus (false));
    // Typing replaces the value shown, which requires the editor to open with its text selected.
    // An empty text types nothing and leaves the shown value in place.
    w.type (text);
    w.press (key);
    pump (10);
    EXPECT_EQ (chip.getEditor(), nullptr);
}
} // namespace

TEST (ValueChip, dragSpansTheRangeIn220PixelsOr900WithShift)
{
    struct Row
    {
        bool shift;
        float up;       // pixels
        float expected; // normalised, from 0
    };
    const Row rows[] = {
        {false, 220.0f, 1.0f}, {false, 110.0f, 0.5f}, {false, 22.0f, 0.1f},
        {true, 900.0f, 1.0f},  {true, 450.0f, 0.5f},  {true, 220.0f, 220.0f / 900.0f},
    };

    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    const auto start = w.centreOf (chip);

    for (const auto& row : rows)
    {
        // The range is -60 to 0 dB, so this puts the parameter at normalised 0 and the value after
        // the drag equals the distance covered. It is repeated for each row because the previous
        // one moved the value.
        w.setPlain ("threshold", -60.0f);
        // The points are offsets from the start, not steps: the last one alone sets the result. A
        // drag of 110 pixels gives 110 / 220 = 0.5, and 220 pixels with shift give 220 / 900 =
        // 0.244.
        w.drag (start, {{0, -5}, {0, -row.up / 2}, {0, -row.up}},
                row.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_NEAR (w.param ("threshold").getValue(), row.expected, 0.0005f) << row.up;
        EXPECT_EQ (chip.getEditor(), nullptr);
        EXPECT_FALSE (chip.isActive());
    }
}

TEST (ValueChip, smallMovementsOpenTheEditorLargerOnesDrag)
{
    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    const auto start = w.centreOf (chip);
    w.setPlain ("threshold", -30.0f);

    w.drag (start, {{0, -2}, {2, -2}}); // 2.8 pixels: a click
    ASSERT_NE (chip.getEditor(), nullptr);
    EXPECT_EQ (chip.getEditor()->getText(), "-30.0 dB");
    EXPECT_FLOAT_EQ (w.plain ("threshold"), -30.0f);
    w.press (juce::KeyPress::escapeKey);
    pump (10);
    EXPECT_EQ (chip.getEditor(), nullptr);

    w.drag (start, {{0, -4}}); // more than 3 pixels: a drag
    EXPECT_EQ (chip.getEditor(), nullptr);
    // All 4 pixels count, including the first 3 that decide between click and drag: 0.5 + 4 / 220
    // = 0.518, or about -28.9 dB.
    EXPECT_NEAR (w.param ("threshold").getValue(), 0.5f + 4.0f / 220.0f, 0.0005f);
}

TEST (ValueChip, typedEntryInEachUnit)
{
    // NaN marks rows whose text must be rejected. It is never equal to itself, so the loop tests
    // for it with std::isnan.
    constexpr float unchanged = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* id;
        juce::String typed;
        float start, expected;
    };
    // Units are optional, a comma works as the decimal point and "k" multiplies by 1000. Numbers
    // outside the range are clamped: "0.5:1" becomes 1 and "40 dB" becomes 0. Text without a
    // usable number changes nothing, and neither do infinities or exponents too extreme to
    // represent. For the filter, "off" means the lowest value, 20 Hz.
    const Row rows[] = {
        {"threshold", minus + "12", -30.0f, -12.0f},
        {"threshold", "-12 dB", -30.0f, -12.0f},
        {"threshold", " -12,5 ", -30.0f, -12.5f},
        {"threshold", "-100", -30.0f, -60.0f}, // clamped
        {"threshold", "40 dB", -30.0f, 0.0f},
        {"threshold", "garbage", -30.0f, unchanged},
        {"threshold", "dB", -30.0f, unchanged},
        {"threshold", "-", -30.0f, unchanged},
        {"threshold", "nan", -30.0f, unchanged},
        {"threshold", "inf", -30.0f, unchanged},
        {"threshold", "-inf", -30.0f, unchanged},
        {"threshold", "1e999", -30.0f, unchanged},
        {"threshold", "-1e-99999999999", -30.0f, unchanged},
        {"ratio", "4:1", 2.0f, 4.0f},
        {"ratio", "8", 2.0f, 8.0f},
        {"ratio", "0.5:1", 2.0f, 1.0f},
        {"attack", "5 ms", 10.0f, 5.0f},
        {"scHpf", "1.2 kHz", 100.0f, 500.0f}, // 1200 Hz, clamped to the top
        {"scHpf", "0.3k", 100.0f, 300.0f},
        {"scHpf", "250 Hz", 100.0f, 250.0f},
        {"scHpf", "off", 100.0f, 20.0f},
        {"scHpf", "kHz", 100.0f, unchanged},
        {"mix", "55 %", 100.0f, 55.0f},
    };

    ControlWindow w;
    for (const auto& row : rows)
    {
        auto& chip = chipFor (w, row.id);
        w.setPlain (row.id, row.start);
        // Both are read after setPlain(), so the comparisons below see the effect of the typing
        // alone.
        const auto shownBefore = chip.getDisplayedText();
        const int stepsBefore = w.undoSteps();

        typeInto (w, chip, row.typed);

        const auto value = w.plain (row.id);
        EXPECT_TRUE (std::isfinite (value));
        if (std::isnan (row.expected))
        {
            EXPECT_FLOAT_EQ (value, row.start) << row.id << " " << row.typed;
            EXPECT_EQ (chip.getDisplayedText(), shownBefore);
            EXPECT_EQ (w.undoSteps(), stepsBefore);
        }
        else
        {
            // In each accepted row the start differs from the expected value, so exactly one undo
            // step must be added.
            EXPECT_NEAR (value, row.expected, 0.011f) << row.id << " " << row.typed;
            EXPECT_EQ (w.undoSteps(), stepsBefore + 1);
        }
        // The chips share the same bounds, so this one has to go before the next is added, or two
        // would lie on top of each other.
        delete &chip;
    }
}

TEST (ValueChip, escapeAndEmptyTextChangeNothing)
{
    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    w.setPlain ("threshold", -30.0f);

    typeInto (w, chip, "-5", juce::KeyPress::escapeKey);
    EXPECT_FLOAT_EQ (w.plain ("threshold"), -30.0f);

    w.click (w.centreOf (chip));
    // Backspace deletes the selected text, so return is pressed on an empty editor. That must
    // count as no entry and not as 0 dB.
    w.press (juce::KeyPress::backspaceKey);
    w.press (juce::KeyPress::returnKey);
    pump (10);
    EXPECT_FLOAT_EQ (w.plain ("threshold"), -30.0f);
}

TEST (ValueChip, returnOnUnchangedTextSetsTheShownValueAsOneUndoStep)
{
    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    // The display rounds -30.04 to -30.0. Return applies the text as shown, so the value moves by
    // 0.04 dB and this counts as a change, with an undo step.
    w.setPlain ("threshold", -30.04f);
    ASSERT_EQ (chip.getDisplayedText(), "-30.0 dB");
    const int before = w.undoSteps();

    typeInto (w, chip, "");

    EXPECT_NEAR (w.plain ("threshold"), -30.0f, 0.001f);
    EXPECT_EQ (w.undoSteps(), before + 1);
}

TEST (ValueChip, doubleClickResetsToTheDefaultAsOneUndoStep)
{
    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    w.setPlain ("threshold", -44.0f);
    const int before = w.undoSteps();

    // The first click of the pair may not leave an editor behind, and the reset to -18 dB has to
    // be a single step.
    w.doubleClick (w.centreOf (chip));
    pump (10);

    EXPECT_FLOAT_EQ (w.plain ("threshold"), -18.0f);
    EXPECT_EQ (chip.getEditor(), nullptr);
    EXPECT_EQ (w.undoSteps(), before + 1);
}

TEST (ValueChip, doubleAndTripleClicksInTheOpenEditorOnlySelectText)
{
    ControlWindow w;
    auto& chip = chipFor (w, "threshold");
    const auto centre = w.centreOf (chip);

    for (int clicks : {2, 3})
    {
        // The round before ended at -12, so the value is set again. It differs from the default of
        // -18, which makes an unwanted reset visible.
        w.setPlain ("threshold", -44.0f);
        w.click (centre);
        ASSERT_NE (chip.getEditor(), nullptr);
        w.type ("-12");
        const int before = w.undoSteps();

        // A second later, well apart from the click that opened the editor.
        w.click (centre);
        // The click above was the first, so this adds one more for a double click and two for a
        // triple, 60 ms apart to be taken as a series.
        for (int i = 1; i < clicks; ++i)
        {
            w.send (centre, true, {}, 60);
            w.send (centre, false, {}, 60);
        }
        pump (10);

        ASSERT_NE (chip.getEditor(), nullptr) << clicks;
        EXPECT_EQ (chip.getEditor()->getText(), "-12") << clicks;
        EXPECT_FLOAT_EQ (w.plain ("threshold"), -44.0f) << clicks;
        EXPECT_EQ (w.undoSteps(), before) << clicks;

        // The typed text is still what return applies.
        w.press (juce::KeyPress::returnKey);
        pump (10);
        EXPECT_FLOAT_EQ (w.plain ("threshold"), -12.0f) << clicks;
        EXPECT_EQ (w.undoSteps(), before + 1) << clicks;
    }
}

TEST (ValueChip, skinnedChipNormalisesTypedText)
{
    struct Row
    {
        const char* id;
        juce::String typed, handedOn;
    };
    // The factor of "k" is applied for the filter's frequency alone, so the threshold keeps "1.5k"
    // as text. Commas become points, the typographic minus becomes a hyphen and outer spaces go.
    // Nothing is clamped at this stage: 1500 is handed on although the parameter ends at 500.
    const Row rows[] = {
        {"scHpf", "1.5k", "1500.000"}, {"scHpf", "2,5 kHz", "2500.000"}, {"scHpf", "300 Hz", "300 Hz"},
        {"threshold", "1.5k", "1.5k"}, {"threshold", minus + "3", "-3"}, {"ratio", " 4,5:1 ", "4.5:1"},
    };

    ControlWindow w;
    for (const auto& row : rows)
        EXPECT_EQ (ValueChip::normaliseTypedText (row.typed, w.param (row.id)), row.handedOn) << row.typed;

    auto& chip = chipFor (w, "scHpf");
    // Even a default skin must accept "k" in the editor: 0.4k arrives as 400 Hz.
    chip.setSkin ({});
    typeInto (w, chip, "0.4k");
    EXPECT_NEAR (w.plain ("scHpf"), 400.0f, 0.05f);
}

TEST (ValueChip, skinnedTextUsesMinusSignAndIsSqueezedToTheMaximumWidth)
{
    ControlWindow w;
    w.setPlain ("threshold", -18.0f);
    // This chip is never added to the window. It is declared after the window because it uses its
    // state and theme, and so it is destroyed first.
    ValueChip chip (w.state(), "threshold", w.theme, {});
    chip.setBounds (0, 0, 200, 40);

    ValueChip::Skin skin;
    skin.anchor = {100.0f, 28.0f};
    skin.font = gui::bodyFont (24.0f);
    skin.colour = juce::Colours::black;
    skin.maxWidth = 40.0f;
    chip.setSkin (skin);

    const auto image = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
    // The start values lie outside the image, so the first inked pixel sets both. Any alpha
    // counts, so the skinned chip may draw nothing but its text. With ink from 80 to 119 the width
    // is 119 + 1 - 80 = 40 and the centre 100, the x of the anchor.
    int left = 200, right = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    EXPECT_NEAR (right + 1 - left, 40, 2);
    EXPECT_NEAR ((left + right + 1) / 2.0f, 100.0f, 2.0f);

    // The natural width is well above the limit of 40, which proves that the measured width came
    // from squeezing and not from a text that was short anyway.
    const auto unsqueezed = gui::bodyFont (24.0f).getStringWidthFloat (minus + "18.0 dB");
    EXPECT_GT (unsqueezed, 60.0f);
}

TEST (ValueChip, unknownParameterShowsNothingAndIgnoresTheMouse)
{
    ControlWindow w;
    // The id matches no parameter, so the chip has to be built without one and stay disabled, and
    // a click must not open an editor.
    auto& chip = chipFor (w, "noSuchParameter");
    EXPECT_FALSE (chip.isEnabled());
    EXPECT_TRUE (chip.getDisplayedText().isEmpty());
    w.click (w.centreOf (chip));
    EXPECT_EQ (chip.getEditor(), nullptr);
}
