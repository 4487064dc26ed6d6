#include "ControlWindow.h"

#include "gui/Knob.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace qv;
using namespace qv::test::controls;
using gui::Knob;

namespace
{
/** Threshold runs linearly from -60 to 0 dB in steps of 0.01 dB: one step is 1/6000 of the travel. */
constexpr float step = 1.0f / 6000.0f;

float norm (ControlWindow& w)
{
    return w.param ("threshold").getValue();
}

void setNorm (ControlWindow& w, float value)
{
    w.param ("threshold").setValueNotifyingHost (value);
    pump (5);
}

Knob& themeKnob (ControlWindow& w, const juce::String& id = "threshold", Knob::Size size = Knob::Size::large)
{
    return w.add (new Knob (w.state(), id, "Threshold", w.theme, false, "tip", size), {20, 20, 100, 140});
}

/** A knob as the front panel places it: 92 x 108, dial (0, 0, 92, 92), hit circle of radius 40. */
Knob& layoutKnob (
    ControlWindow& w, Knob::Painter painter = [] (juce::Graphics&, float) {})
{
    auto& knob =
        w.add (new Knob (w.state(), "threshold", "Threshold", w.theme, false, "tip", Knob::Size::regular),
               {20, 20, 92, 108});
    knob.setLayout ({{0, 0, 92, 92}, {0, 89, 92, 19}, {46.0f, 46.0f}, 40.0f}, std::move (painter));
    return knob;
}
} // namespace

TEST (Knob, themeModeLaysOutLabelDialAndChip)
{
    ControlWindow w;
    auto& knob = themeKnob (w);

    EXPECT_EQ (knob.getLabelArea(), juce::Rectangle<int> (0, 0, 100, 15));
    EXPECT_EQ (knob.getKnobArea(), juce::Rectangle<int> (0, 15, 100, 100));
    EXPECT_FLOAT_EQ (knob.getDialBounds().getWidth(), 78.0f);
    EXPECT_EQ (knob.getChipArea(), juce::Rectangle<int> (18, 120, 64, 20));
    EXPECT_EQ (knob.getLabel(), "threshold");
    EXPECT_EQ (knob.getProperties()["qvTooltip"].toString(), "tip");
}

TEST (Knob, unknownParameterGivesADisabledKnobWithoutChip)
{
    ControlWindow w;
    auto& knob = themeKnob (w, "noSuchParameter");
    EXPECT_FALSE (knob.isEnabled());
    EXPECT_EQ (knob.getChip(), nullptr);
    EXPECT_EQ (knob.getParameter(), nullptr);

    // It still paints its label and face without touching a parameter.
    auto image = knob.createComponentSnapshot (knob.getLocalBounds());
    EXPECT_TRUE (image.isValid());
}

TEST (Knob, dragMovesByTheDistanceOver170Pixels)
{
    struct Row
    {
        std::initializer_list<juce::Point<float>> path;
        float expected; // normalised, from 0.3
    };
    const Row rows[] = {
        {{{0, -10}, {0, -30}, {0, -51}}, 0.6f}, // up
        {{{20, 0}, {51, 0}}, 0.6f},             // right
        {{{0, 12}, {0, 34}}, 0.1f},             // down
        {{{17, -17}}, 0.5f},                    // both add up
        {{{0, -300}, {0, -400}}, 1.0f},         // stops at the end
        {{{0, 200}}, 0.0f},                     // and at the start
    };

    ControlWindow w;
    auto& knob = themeKnob (w);
    const auto centre = w.centreOf (knob.getSlider());

    for (const auto& row : rows)
    {
        setNorm (w, 0.3f);
        w.drag (centre, row.path);
        EXPECT_NEAR (norm (w), row.expected, 1.5f * step);
        EXPECT_FALSE (knob.isDragging());
    }
}

TEST (Knob, shiftDragUsesTheSlowVelocityMode)
{
    ControlWindow w;
    auto& knob = themeKnob (w);
    const auto centre = w.centreOf (knob.getSlider());

    // Ten moves of 21 pixels to the right. The velocity mode moves by
    // 0.2 * 0.12 * (1 - cos(pi * (d - 1) / 200)) per move of d pixels (threshold 1, offset 0,
    // maximum speed 200 for a dial under 200 pixels).
    const auto perMove = 0.2 * 0.12 * (1.0 - std::cos (juce::MathConstants<double>::pi * 20.0 / 200.0));
    std::vector<juce::Point<float>> path;
    for (int i = 1; i <= 10; ++i)
        path.push_back ({21.0f * (float) i, 0.0f});

    const auto dragAlong = [&] (juce::ModifierKeys keys)
    {
        w.move (centre);
        w.send (centre, true, keys);
        for (auto offset : path)
            w.send (centre + offset, true, keys);
        w.send (centre + path.back(), false, keys);
    };

    setNorm (w, 0.3f);
    dragAlong (juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (norm (w), 0.3 + 10.0 * perMove, 2.0f * step);

    // The same path without Shift moves 210 / 170 of the range: to the end.
    setNorm (w, 0.3f);
    dragAlong ({});
    EXPECT_FLOAT_EQ (norm (w), 1.0f);
}

TEST (Knob, doubleClickAndAltClickResetToTheDefault)
{
    ControlWindow w;
    auto& knob = themeKnob (w);
    const auto centre = w.centreOf (knob.getSlider());

    for (bool altClick : {false, true})
    {
        w.setPlain ("threshold", -50.0f);
        const int before = w.undoSteps();

        if (altClick)
            w.click (centre, juce::ModifierKeys::altModifier);
        else
            w.doubleClick (centre);

        EXPECT_FLOAT_EQ (w.plain ("threshold"), -18.0f) << (altClick ? "alt-click" : "double-click");
        EXPECT_EQ (w.undoSteps(), before + 1);
    }
}

TEST (Knob, wheelStepsAreBoundedAndFinite)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        float deltaX, deltaY, expected; // normalised, from 0.3
    };
    const Row rows[] = {
        {0.0f, 1.0f, 0.45f},          // 0.15 of the travel per wheel unit
        {0.0f, -0.5f, 0.225f},        // down
        {1.0f, 0.0f, 0.15f},          // sideways: right turns down
        {0.0f, 1.0e-6f, 0.3f + step}, // at least one step
        {0.0f, 1.0e30f, 1.0f},        // extreme deltas move to the end of the range
        {0.0f, inf, 1.0f},
        {0.0f, -inf, 0.0f},
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.3f}, // ignored
    };

    ControlWindow w;
    auto& knob = themeKnob (w);
    const auto centre = w.centreOf (knob.getSlider());
    w.move (centre);

    for (const auto& row : rows)
    {
        setNorm (w, 0.3f);
        w.wheel (centre, row.deltaX, row.deltaY);
        EXPECT_TRUE (std::isfinite (norm (w)));
        EXPECT_NEAR (norm (w), row.expected, 1.5f * step) << row.deltaX << " " << row.deltaY;
        knob.getSlider().endWheelBurst();
    }
}

TEST (Knob, eachGestureIsOneUndoStep)
{
    ControlWindow w;
    auto& knob = themeKnob (w);
    auto& chip = *knob.getChip();
    const auto dial = w.centreOf (knob.getSlider());
    w.setPlain ("threshold", -30.0f);
    (void) w.undoSteps(); // lets the parameter tree take the value before the history is cleared
    w.state().undoManager.clearUndoHistory();

    std::vector<float> values{w.plain ("threshold")};
    const auto gestureDone = [&] (const char* what)
    {
        values.push_back (w.plain ("threshold"));
        EXPECT_EQ (w.undoSteps(), (int) values.size() - 1) << what;
        EXPECT_NE (values.back(), values[values.size() - 2]) << what;
    };

    w.drag (dial, {{0, -5}, {0, -15}, {0, -34}});
    gestureDone ("drag");

    w.move (dial);
    for (int i = 0; i < 4; ++i)
        w.wheel (dial, 0.0f, 0.1f, 120);
    pump (Knob::SilentSlider::wheelBurstGapMs + 150);
    EXPECT_FALSE (knob.getSlider().isInWheelBurst());
    gestureDone ("wheel burst");

    w.click (w.centreOf (chip));
    ASSERT_NE (chip.getEditor(), nullptr);
    w.type ("-7");
    w.press (juce::KeyPress::returnKey);
    pump (10);
    gestureDone ("typed entry");

    w.drag (w.centreOf (chip), {{0, -10}, {0, -22}});
    gestureDone ("chip drag");

    w.doubleClick (dial);
    gestureDone ("reset");

    for (size_t i = values.size() - 1; i > 0; --i)
    {
        ASSERT_TRUE (w.state().undoManager.undo());
        pump (5);
        EXPECT_NEAR (w.plain ("threshold"), values[i - 1], 0.005f) << "undo step " << i;
    }
    EXPECT_FALSE (w.state().undoManager.canUndo());
}

namespace
{
/** Counts the gestures of one parameter as a host hears of them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};
} // namespace

TEST (Knob, deletedDuringADragEndsTheHostGesture)
{
    // The editor closes while the mouse still holds a drag on the dial or on the value chip.
    ControlWindow w;

    for (bool onChip : {false, true})
    {
        w.setPlain ("threshold", -30.0f);
        const int stepsBefore = w.undoSteps();
        GestureCounter gestures (w.param ("threshold"));

        auto* knob = &themeKnob (w);
        const auto from = onChip ? w.centreOf (*knob->getChip()) : w.centreOf (knob->getSlider());
        w.move (from);
        w.send (from, true);
        w.send (from.translated (0, -10), true);
        w.send (from.translated (0, -30), true);
        ASSERT_EQ (gestures.begins, 1) << onChip;
        EXPECT_EQ (gestures.ends, 0) << onChip;
        EXPECT_GT (w.plain ("threshold"), -30.0f) << onChip;

        delete knob;
        EXPECT_EQ (gestures.ends, 1) << onChip;

        // The release arrives when the knob is gone.
        w.send (from.translated (0, -30), false);
        pump (10);
        EXPECT_EQ (gestures.begins, 1) << onChip;
        EXPECT_EQ (gestures.ends, 1) << onChip;
        EXPECT_EQ (w.undoSteps(), stepsBefore + 1) << onChip;
    }
}

TEST (Knob, followsHostAutomationAtTheNextRepaint)
{
    ControlWindow w;
    float painted = -1.0f;
    auto& knob = layoutKnob (w, [&] (juce::Graphics&, float proportion) { painted = proportion; });
    pump (50);
    EXPECT_NEAR (painted, 0.7f, step);

    // The host writes from its own thread; the knob shows it after the message loop runs.
    std::thread host ([&] { w.param ("threshold").setValueNotifyingHost (0.25f); });
    host.join();

    for (int i = 0; i < 50 && std::abs (painted - 0.25f) > step; ++i)
        pump (10);
    EXPECT_NEAR (painted, 0.25f, step);
    EXPECT_NEAR (knob.getProportion(), 0.25f, step);
    EXPECT_EQ (knob.getChip()->getDisplayedText(), "-45.0 dB");
}

TEST (Knob, layoutModeTakesDragsOnlyInsideTheHitCircle)
{
    struct Row
    {
        juce::Point<float> local; // in knob pixels; centre (46, 46), radius 40
        bool inside;
    };
    const Row rows[] = {
        {{46, 46}, true},  {{85, 46}, true},  // 39.5 from the centre
        {{87, 46}, false},                    // 41.5
        {{46, 6}, true},   {{46, 5}, false},  // 39.5 and 40.5
        {{3, 3}, false},   {{88, 88}, false}, // the corners of the dial square
    };

    ControlWindow w;
    auto& knob = layoutKnob (w);
    EXPECT_EQ (knob.getSlider().getBounds(), juce::Rectangle<int> (0, 0, 92, 92));

    for (const auto& row : rows)
    {
        setNorm (w, 0.3f);
        w.drag (w.at (knob, row.local), {{0, -20}, {0, -34}});
        EXPECT_NEAR (norm (w), row.inside ? 0.5f : 0.3f, 1.5f * step) << row.local.toString();
    }
}

TEST (Knob, hoverFollowsTheKnobAndItsSlider)
{
    ControlWindow w;
    auto& knob = layoutKnob (w);
    w.move (w.at (knob, {46, 46})); // over the slider
    EXPECT_TRUE (knob.isHovered());
    w.move (w.at (knob, {3, 3})); // the knob outside the hit circle
    EXPECT_TRUE (knob.isHovered());
    w.move ({400, 300});
    EXPECT_FALSE (knob.isHovered());
}

namespace
{
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

juce::Point<float> onCircle (juce::Point<float> c, float r, float angle)
{
    return {c.x + r * std::sin (angle), c.y - r * std::cos (angle)};
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST (Knob, valueArcLiesOnTheArcRadius)
{
    // A 100 x 140 large knob: dial centre (50, 65), radius 39. Style 0 draws its arcs at R + 5 and
    // style 2 at R + 7. At half travel the value arc runs from -135 degrees to the top.
    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Point<float> centre (50.0f, 65.0f);
    const float inArc = 1.6f * pi, beyondArc = 2.4f * pi;

    ControlWindow w;
    w.setPlain ("threshold", -30.0f);

    for (auto style : {gui::DialStyle::standard, gui::DialStyle::brass})
    {
        auto theme = w.theme;
        theme.knobStyle = style;
        Knob knob (w.state(), "threshold", "Threshold", theme, false, {}, Knob::Size::large);
        knob.setBounds (0, 0, 100, 140);
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        const bool standard = style == gui::DialStyle::standard;
        const float radius = 39.0f + (standard ? 5.0f : 7.0f);

        if (standard)
        {
            EXPECT_TRUE (near (pixelAt (image, onCircle (centre, radius, inArc)), theme.knobArc));
            EXPECT_TRUE (near (pixelAt (image, onCircle (centre, radius, beyondArc)), theme.knobTrack));
        }
        else
        {
            EXPECT_TRUE (near (pixelAt (image, onCircle (centre, radius, inArc)), theme.knobValueArc));
            // The translucent track alone: white at alpha 0x66.
            const auto track = pixelAt (image, onCircle (centre, radius, beyondArc));
            EXPECT_NEAR (track.getAlpha(), 0x66, 12);
        }

        // Nothing is drawn between the face and the arc, apart from the faint shadow.
        EXPECT_LT (pixelAt (image, onCircle (centre, radius - 3.5f, beyondArc)).getAlpha(), 0x40) << standard;
    }
}

TEST (Knob, noValueArcAtTheOrigin)
{
    // Bipolar at half travel, unipolar at zero: the arc would have no length, so only the track shows.
    constexpr float pi = juce::MathConstants<float>::pi;
    ControlWindow w;
    auto theme = w.theme;
    theme.knobStyle = gui::DialStyle::standard;

    for (bool bipolar : {false, true})
    {
        w.param ("threshold").setValueNotifyingHost (bipolar ? 0.5f : 0.0f);
        Knob knob (w.state(), "threshold", "Threshold", theme, bipolar, {}, Knob::Size::large);
        knob.setBounds (0, 0, 100, 140);
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        const auto origin = bipolar ? 2.0f * pi : 1.25f * pi;
        EXPECT_TRUE (near (pixelAt (image, onCircle ({50.0f, 65.0f}, 44.0f, origin)), theme.knobTrack))
            << bipolar;
    }
}

TEST (Knob, everyStylePaintsAtEveryScale)
{
    // The six styles, and a value beyond them, which gets the standard dial.
    using gui::DialStyle;
    const DialStyle styles[] = {DialStyle::standard,       DialStyle::blackCap, DialStyle::brass,
                                DialStyle::segments,       DialStyle::smallCap, DialStyle::darkDisc,
                                static_cast<DialStyle> (6)};
    ControlWindow w;
    for (const auto style : styles)
        for (float scale : {1.0f, 2.0f})
        {
            auto theme = w.theme;
            theme.knobStyle = style;
            Knob knob (w.state(), "ratio", "Ratio", theme, false, {}, Knob::Size::regular);
            knob.setBounds (0, 0, 90, 120);
            const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, scale);
            EXPECT_EQ (image.getWidth(), juce::roundToInt (90 * scale));
            // Something is drawn in the middle of the dial.
            EXPECT_GT (image.getPixelAt (image.getWidth() / 2, juce::roundToInt (60 * scale)).getAlpha(), 0)
                << (int) style;
        }
}
