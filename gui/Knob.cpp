/*
 * Ties a rotary slider and a value chip to one parameter and draws the dial. Drags reach the
 * parameter through the slider attachment, while wheel steps and keys share one burst. Slider
 * changes call back into the knob, which repaints. In theme mode paint() shows a cached face image
 * and the dial painter adds the value on top; in layout mode the owner's callback draws the dial
 * instead. Gestures have to close in order: a drag first ends a running burst, and the destructor
 * ends a drag while the attachment still exists.
 */
#include "Knob.h"

#include "KnobDialPainter.h"
#include "ParameterAccessibility.h"
#include "ParameterKeys.h"
#include "UndoStep.h"
#include "core/StateManager.h"
#include "qv_Typography.h"

#include <cmath>

namespace qv::gui
{

namespace
{
constexpr int faceMargin = 20; // room around the dial in the face cache for the shadows

// The lower limit keeps 1 / scale in paint() finite even for a context that reports 0, and the
// upper one bounds the size of the face image.
float clampedDeviceScale (juce::Graphics& g)
{
    return juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}
} // namespace

//==============================================================================
Knob::SilentSlider::SilentSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

Knob::SilentSlider::~SilentSlider()
{
    endWheelBurst();
}

// Also switches on the undo steps of mouse drags, which startedDragging() and stoppedDragging()
// skip while stateManager is null. Both objects are kept as plain pointers and must outlive the
// slider.
void Knob::SilentSlider::bindWheel (core::StateManager& sm, juce::RangedAudioParameter& p)
{
    stateManager = &sm;
    wheelParameter = &p;
    burst.bind (sm, p);
}

bool Knob::SilentSlider::hitTest (int x, int y)
{
    // The pixel's centre is measured, hence the half: with radius 10 around (20, 20), pixel (29,
    // 19) lies 9.51 away and hits, while (30, 20) lies 10.51 away and misses.
    if (hitRadius > 0.0f)
        return hitCentre.getDistanceFrom ({(float) x + 0.5f, (float) y + 0.5f}) <= hitRadius;
    return juce::Component::hitTest (x, y);
}

void Knob::SilentSlider::paint (juce::Graphics&) {}

void Knob::SilentSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A held mouse button may mean a drag with its own open gesture, so the wheel must not start a
    // second one.
    if (wheelParameter == nullptr || !isEnabled() || e.mods.isAnyMouseButtonDown())
        return;

    // Some systems deliver a wheel event twice; each step moves at least one interval, so skip it.
    const auto time = e.eventTime.toMilliseconds();
    if (time == lastWheelTime)
        return;
    lastWheelTime = time;

    // The axis with the larger movement wins, and a horizontal one changes sign: deltaX 0.3 with
    // deltaY 0.1 gives -0.3, or 0.3 when the wheel is reversed.
    auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        amount = -amount;
    // NaN has to be stopped here, because jlimit below compares with it in vain and would pass it
    // on.
    if (std::isnan (amount) || amount == 0.0f)
        return;

    // 0.15 of the travel per wheel unit; any larger delta (infinite ones too) moves the whole range.
    const auto proportionDelta = juce::jlimit (-1.0, 1.0, (double) amount * 0.15);
    // The step is taken along the slider's travel and then converted back, so a skewed range moves
    // evenly on the dial. At an end of the range the clamped position yields no change, and the
    // method returns without touching the burst.
    const auto value = getValue();
    const auto newPos = juce::jlimit (0.0, 1.0, valueToProportionOfLength (value) + proportionDelta);
    const auto delta = proportionOfLengthToValue (newPos) - value;
    if (!std::isfinite (delta) || delta == 0.0)
        return;

    // Small movements are raised to one interval, or snapping would swallow them. On a linear
    // range of 0 to 100 with interval 1, an amount of 0.02 at 50 gives a delta of 0.3, which
    // becomes a step of 1 and the value 51.
    const auto step = juce::jmax (getInterval(), std::abs (delta));
    const auto newValue = juce::jlimit (getMinimum(), getMaximum(),
                                        snapValue (value + (delta < 0.0 ? -step : step), notDragging));
    if (!std::isfinite (newValue))
        return;

    burst.setValue ((float) newValue);
}

void Knob::SilentSlider::endWheelBurst()
{
    burst.end();
}

void Knob::SilentSlider::endDrag()
{
    // inDrag is cleared by stoppedDragging(), which the release below triggers, so a second call
    // ends here.
    if (!inDrag)
        return;

    // The slider ends its drag on the release of the mouse and reads nothing from the event.
    const auto now = juce::Time::getCurrentTime();
    juce::Slider::mouseUp (
        juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                          juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                          juce::MouseInputSource::defaultTiltY, this, this, now, {}, now, 1, true));
}

void Knob::SilentSlider::startedDragging()
{
    inDrag = true;
    // The burst is closed before the drag's undo step opens, so that the two do not nest.
    endWheelBurst();
    if (stateManager != nullptr)
        UndoStep::begin (*stateManager);
}

void Knob::SilentSlider::stoppedDragging()
{
    inDrag = false;
    if (stateManager != nullptr)
        UndoStep::end (*stateManager);
}

//==============================================================================
Knob::Knob (core::StateManager& sm, const juce::String& parameterID, const juce::String& newLabel,
            const Theme& t, bool isBipolar, const juce::String& tooltip, Size newSize)
    : theme (t)
    , label (newLabel.toLowerCase())
    , bipolar (isBipolar)
    , size (newSize)
    , dialPainter (KnobDialPainter::create (theme.knobStyle, theme))
    , stateManager (&sm)
{
    // With an unknown id the parameter, attachment and chip stay null and the slider is never
    // added as a child, so the other methods test for null before using them. In theme mode the
    // label and face are still painted.
    if (sm.apvts.getParameter (parameterID) == nullptr)
    {
        setEnabled (false);
        return;
    }

    parameter = &sm.parameterOrPlaceholder (parameterID);
    // The attachment refers to the slider, which is declared before it in the class and so is
    // destroyed after it. Keep that order.
    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, &sm.undoManager);

    const auto& range = parameter->getNormalisableRange();
    // The default arrives as 0 to 1 and is turned into a value the slider can take: 0.33 on a
    // linear range of 0 to 10 with interval 0.5 is 3.3, which snaps to 3.5.
    const auto defaultPlain = range.snapToLegalValue (
        range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));

    slider.setRotaryParameters (KnobDialPainter::startAngle, KnobDialPainter::endAngle, true);
    slider.setDoubleClickReturnValue (true, (double) defaultPlain, juce::ModifierKeys::altModifier);
    slider.setVelocityModeParameters (0.12, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (170);
    slider.bindWheel (sm, *parameter);

    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this]
    {
        // A new transaction keeps the drag's changes from joining the previous undo step.
        stateManager->beginNewTransaction();
        dragging = true;
        repaint();
    };
    slider.onDragEnd = [this]
    {
        dragging = false;
        repaint();
    };
    // The slider covers the dial and receives the mouse there, so the knob has to listen to it for
    // mouseEnter() and mouseExit() to keep the hover state right.
    slider.addMouseListener (this, false);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.setAccessible (false);

    chip = std::make_unique<ValueChip> (sm, parameterID, theme, tooltip);
    chip->setPartOfControl();
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    if (tooltip.isNotEmpty())
    {
        getProperties().set ("qvTooltip", tooltip);
        slider.getProperties().set ("qvTooltip", tooltip);
    }

    addAndMakeVisible (slider);
    addAndMakeVisible (*chip);
}

Knob::~Knob()
{
    // The editor may close while the mouse still holds a drag; the host must see its gesture end
    // while the attachment that began it is still here.
    slider.endDrag();
    slider.removeMouseListener (this);
}

void Knob::setLayout (const Layout& layout, Painter newPainter)
{
    // The mode must be set before resized(), which chooses its branch by it. No method switches
    // back to theme mode.
    layoutMode = true;
    dialArea = layout.dialArea;
    chipArea = layout.chipArea;
    dialCentre = layout.dialCentre;
    slider.hitRadius = juce::jmax (0.0f, layout.hitRadius);
    painter = std::move (newPainter);
    resized();
    repaint();
}

juce::Rectangle<int> Knob::getChipArea() const
{
    return chip != nullptr ? chip->getBounds() : juce::Rectangle<int>();
}

int Knob::diameterCap() const noexcept
{
    switch (size)
    {
        case Size::large: return 78;
        case Size::regular: return 60;
        case Size::compact:
        default: return 46;
    }
}

juce::Rectangle<float> Knob::getDialBounds() const
{
    // For an area of 80 by 70 the shorter side leaves 56, which a regular knob uses and a compact
    // one caps at 46. Below 14 pixels the diameter turns negative; renderFaceCache() and
    // paintOverlay() both skip such a dial.
    const auto diameter =
        (float) juce::jmin (juce::jmin (knobArea.getWidth(), knobArea.getHeight()) - 14, diameterCap());
    return juce::Rectangle<float> (diameter, diameter).withCentre (knobArea.toFloat().getCentre());
}

float Knob::getProportion()
{
    return (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()));
}

//==============================================================================
bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (parameter == nullptr || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // The burst's gesture is finished before text entry starts, so a typed value does not fall
        // into it.
        slider.endWheelBurst();
        if (chip != nullptr)
            chip->openEditor();
        return true;
    }

    return ParameterKeys::apply (key, *parameter, *stateManager, slider.getBurst());
}

void Knob::focusLost (FocusChangeType)
{
    slider.endWheelBurst();
}

std::unique_ptr<juce::AccessibilityHandler> Knob::createAccessibilityHandler()
{
    if (parameter == nullptr)
        return createIgnoredAccessibilityHandler (*this);

    return std::make_unique<ParameterAccessibility> (*this, *stateManager, *parameter,
                                                     [this] { slider.endWheelBurst(); });
}

juce::Rectangle<float> Knob::getFocusArea() const
{
    if (layoutMode && slider.hitRadius > 0.0f)
        return juce::Rectangle<float> (2.0f * slider.hitRadius, 2.0f * slider.hitRadius)
            .withCentre (dialCentre);

    return layoutMode ? juce::Rectangle<float>() : getDialBounds();
}

//==============================================================================
void Knob::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void Knob::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void Knob::resized()
{
    if (layoutMode)
    {
        labelArea = {};
        slider.setBounds (dialArea);
        // The hit test works in slider coordinates: a dial centre of (50, 40) in a dial area
        // starting at (10, 5) becomes (40, 35).
        if (slider.hitRadius > 0.0f)
            slider.hitCentre = dialCentre - dialArea.getPosition().toFloat();
        if (chip != nullptr)
            chip->setBounds (chipArea);
        knobArea = dialArea;
    }
    else
    {
        const int w = getWidth(), h = getHeight();
        // Label and chip take their height first and the dial gets the rest. At 80 by 110 the
        // label has 15, the chip 20 and the dial 70 after a gap of 5, with the chip at (8, 90). At
        // height 25 only 10 remain for the chip, which keeps its 20 and extends 5 beyond that
        // strip at both ends.
        const int lh = juce::jmin (h, labelHeight);
        labelArea = {0, 0, w, lh};
        const int ch = juce::jmin (chipHeight, h - lh);
        const int rest = h - lh - ch;
        knobArea = {0, lh, w, rest - juce::jmin (rest, gap)};
        slider.setBounds (knobArea);

        const int cw = juce::jmin (chipWidth, w);
        if (chip != nullptr)
            chip->setBounds ((w - cw) / 2, lh + rest + (ch - chipHeight) / 2, cw, chipHeight);
    }

    // Zero differs from every clamped scale by more than the tolerance, so the next theme-mode
    // paint renders the face anew.
    faceCacheScale = 0.0f;
}

//==============================================================================
void Knob::paint (juce::Graphics& g)
{
    if (layoutMode)
    {
        if (parameter != nullptr && painter != nullptr)
            painter (g, getProportion());
        return;
    }

    auto labelFont = displayFont (theme.knobLabelHeight);
    if (theme.knobLabelSpaced)
        labelFont.setExtraKerningFactor (0.05f);
    g.setColour (theme.textMuted);
    g.setFont (labelFont);
    g.drawText (label, labelArea, juce::Justification::centred, true);

    const auto scale = clampedDeviceScale (g);
    if (std::abs (scale - faceCacheScale) > 0.01f)
    {
        faceCacheScale = scale;
        renderFaceCache (scale);
    }

    if (faceCache.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The image holds device pixels and is shrunk back by 1 / scale. At scale 2 an 80 by 70
        // area gives a 240 by 220 image, drawn as 120 by 110 from 20 pixels left of and above the
        // area.
        g.drawImageTransformed (faceCache, juce::AffineTransform::scale (1.0f / scale)
                                               .translated ((float) (knobArea.getX() - faceMargin),
                                                            (float) (knobArea.getY() - faceMargin)));
    }

    if (parameter != nullptr)
        dialPainter->paintOverlay (g, getDialBounds(), knobArea,
                                   {getProportion(), bipolar, hovered || dragging});
}

void Knob::renderFaceCache (float scale)
{
    const auto dial = getDialBounds();

    // An invalid image makes paint() leave out the face. The scale is already recorded, so this is
    // not retried at each paint, only after a resize or scale change.
    if (dial.getWidth() < 8.0f || knobArea.isEmpty())
    {
        faceCache = {};
        return;
    }

    const int w = juce::jmax (1, juce::roundToInt ((float) (knobArea.getWidth() + 2 * faceMargin) * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) (knobArea.getHeight() + 2 * faceMargin) * scale));
    faceCache = juce::Image (juce::Image::ARGB, w, h, true);

    juce::Graphics g (faceCache);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Set after the scaling, so the margin counts in logical pixels. The dial is then moved to be
    // relative to the knob area's corner.
    g.setOrigin (faceMargin, faceMargin);
    dialPainter->paintFace (g, dial.translated ((float) -knobArea.getX(), (float) -knobArea.getY()), scale);
}

} // namespace qv::gui
