#include "Knob.h"

#include "BinaryData.h"
#include "GrainTexture.h"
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
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = 1.25f * pi;
constexpr float endAngle = 2.75f * pi;
constexpr float topAngle = 2.0f * pi;
constexpr int faceMargin = 20; // room around the dial in the face cache for the shadows

juce::PathStrokeType roundStroke (float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

juce::Path arcPath (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path circlePath (juce::Point<float> c, float radius)
{
    juce::Path p;
    p.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

/** The point at distance r from c in the direction of angle a (clockwise from twelve o'clock). */
juce::Point<float> along (juce::Point<float> c, float r, float a)
{
    return {c.x + r * std::sin (a), c.y - r * std::cos (a)};
}

juce::Path radialLine (juce::Point<float> c, float from, float to, float a)
{
    juce::Path p;
    p.startNewSubPath (along (c, from, a));
    p.lineTo (along (c, to, a));
    return p;
}

/** An arc from the origin angle to the pointer angle; empty when they coincide. */
bool hasValueArc (float a, float o)
{
    return std::abs (a - o) > 1.0e-4f;
}

juce::Image halvedToFit (juce::Image image, int wantedSize)
{
    while (image.isValid() && image.getWidth() >= 2 * juce::jmax (8, wantedSize))
        image = image.rescaled (image.getWidth() / 2, juce::jmax (1, image.getHeight() / 2),
                                juce::Graphics::highResamplingQuality);
    return image;
}

juce::Image loadFaceImage (int style)
{
    const char* name = style == 2 ? "knob22face_png" : (style == 3 ? "knob20face_png" : nullptr);
    if (name == nullptr)
        return {};

    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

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

void Knob::SilentSlider::bindWheel (core::StateManager& sm, juce::RangedAudioParameter& p)
{
    stateManager = &sm;
    wheelParameter = &p;
    burst.bind (sm, p);
}

bool Knob::SilentSlider::hitTest (int x, int y)
{
    if (hitRadius > 0.0f)
        return hitCentre.getDistanceFrom ({(float) x + 0.5f, (float) y + 0.5f}) <= hitRadius;
    return juce::Component::hitTest (x, y);
}

void Knob::SilentSlider::paint (juce::Graphics&) {}

void Knob::SilentSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheelParameter == nullptr || !isEnabled() || e.mods.isAnyMouseButtonDown())
        return;

    // Some systems deliver a wheel event twice; each step moves at least one interval, so skip it.
    const auto time = e.eventTime.toMilliseconds();
    if (time == lastWheelTime)
        return;
    lastWheelTime = time;

    auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        amount = -amount;
    if (std::isnan (amount) || amount == 0.0f)
        return;

    // 0.15 of the travel per wheel unit; any larger delta (infinite ones too) moves the whole range.
    const auto proportionDelta = juce::jlimit (-1.0, 1.0, (double) amount * 0.15);
    const auto value = getValue();
    const auto newPos = juce::jlimit (0.0, 1.0, valueToProportionOfLength (value) + proportionDelta);
    const auto delta = proportionOfLengthToValue (newPos) - value;
    if (!std::isfinite (delta) || delta == 0.0)
        return;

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
    , faceShadow (theme.shadows[0].colour, theme.shadows[0].radius, theme.shadows[0].offset)
    , faceShadowSoft (theme.shadows[1].colour, theme.shadows[1].radius, theme.shadows[1].offset)
    , faceHighlight (juce::Colours::white.withAlpha ((juce::uint8) 0x40), 3, {0, 1})
    , stateManager (&sm)
{
    if (sm.apvts.getParameter (parameterID) == nullptr)
    {
        setEnabled (false);
        return;
    }

    parameter = &sm.parameterOrPlaceholder (parameterID);
    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, &sm.undoManager);

    const auto& range = parameter->getNormalisableRange();
    const auto defaultPlain = range.snapToLegalValue (
        range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));

    slider.setRotaryParameters (startAngle, endAngle, true);
    slider.setDoubleClickReturnValue (true, (double) defaultPlain, juce::ModifierKeys::altModifier);
    slider.setVelocityModeParameters (0.12, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (170);
    slider.bindWheel (sm, *parameter);

    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this]
    {
        stateManager->beginNewTransaction();
        dragging = true;
        repaint();
    };
    slider.onDragEnd = [this]
    {
        dragging = false;
        repaint();
    };
    slider.addMouseListener (this, false);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.setAccessible (false);

    chip = std::make_unique<ValueChip> (sm, parameterID, theme, tooltip);
    chip->setPartOfControl();
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    faceImage = loadFaceImage (theme.knobStyle);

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
        if (slider.hitRadius > 0.0f)
            slider.hitCentre = dialCentre - dialArea.getPosition().toFloat();
        if (chip != nullptr)
            chip->setBounds (chipArea);
        knobArea = dialArea;
    }
    else
    {
        const int w = getWidth(), h = getHeight();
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
        g.drawImageTransformed (faceCache, juce::AffineTransform::scale (1.0f / scale)
                                               .translated ((float) (knobArea.getX() - faceMargin),
                                                            (float) (knobArea.getY() - faceMargin)));
    }

    if (parameter != nullptr)
        paintOverlay (g, getDialBounds(), getProportion());
}

void Knob::renderFaceCache (float scale)
{
    const auto dial = getDialBounds();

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
    g.setOrigin (faceMargin, faceMargin);
    paintFace (g, dial.translated ((float) -knobArea.getX(), (float) -knobArea.getY()), scale);
}

//==============================================================================
void Knob::paintFace (juce::Graphics& g, juce::Rectangle<float> dial, float scale)
{
    const auto c = dial.getCentre();
    const auto R = dial.getWidth() / 2.0f;
    const auto D = dial.getWidth();
    const auto disc = circlePath (c, R);

    const auto bothShadows = [&]
    {
        faceShadow.render (g, disc);
        faceShadowSoft.render (g, disc);
    };

    switch (theme.knobStyle)
    {
        case 1:
        {
            bothShadows();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232327), c, juce::Colour (0xff151518),
                                                     c.translated (R, 0.0f), true));
            g.fillPath (disc);
            g.setColour (juce::Colour (0xff0b0b0d));
            g.strokePath (disc, juce::PathStrokeType (1.0f));

            const auto capRadius = 0.7f * R;
            const auto cap = circlePath (c, capRadius);
            DropShadow capShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99),
                                  juce::jmax (2, juce::roundToInt (R * 0.14f)),
                                  {0, juce::jmax (1, juce::roundToInt (R * 0.06f))});
            capShadow.render (g, cap);
            g.setGradientFill (
                juce::ColourGradient (juce::Colour (0xff2a2a2e), c.translated (0.0f, -capRadius),
                                      juce::Colour (0xff1b1b1f), c.translated (0.0f, capRadius), false));
            g.fillPath (cap);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
            g.drawEllipse (
                juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (c).reduced (0.5f),
                1.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
            g.drawEllipse (dial.reduced (1.5f), 1.0f);

            const auto ringWidth = juce::jmax (R * 0.034f, 1.6f);
            const auto ring = circlePath (c, 0.637f * R);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
            g.strokePath (ring, juce::PathStrokeType (ringWidth * 1.2f));
            g.setColour (juce::Colour (0xfff1ece2));
            g.strokePath (ring, juce::PathStrokeType (ringWidth));
            break;
        }

        case 2:
        {
            bothShadows();
            juce::ColourGradient rim (juce::Colour (0xfffffbf2), dial.getTopLeft(), juce::Colour (0xff8a6842),
                                      dial.getBottomRight(), false);
            rim.addColour (0.45, juce::Colour (0xfff0dec4));
            rim.addColour (0.7, juce::Colour (0xffc9a575));
            g.setGradientFill (rim);
            g.fillPath (disc);

            const auto ri = 0.935f * R;
            const auto inner = circlePath (c, ri);
            const auto innerSquare = juce::Rectangle<float> (2.0f * ri, 2.0f * ri).withCentre (c);

            if (faceImage.isValid())
            {
                const auto image = halvedToFit (faceImage, juce::roundToInt (2.0f * ri * scale));
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (inner);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (image, innerSquare, juce::RectanglePlacement::fillDestination);
            }
            else
            {
                g.setGradientFill (juce::ColourGradient (
                    juce::Colour (0xffeed3a8), c, juce::Colour (0xffd5ae7c), c.translated (ri, 0.0f), true));
                g.fillPath (inner);

                // Brushed metal: concentric hairlines one device pixel apart, each a little
                // lighter or darker.
                GrainTexture::Random random (581292257);
                const auto step = 1.0f / scale;
                for (float q = step; q <= ri; q += step)
                {
                    const auto v = (float) random.nextSigned();
                    const auto tone = v > 0.0f ? juce::Colours::white : juce::Colours::black;
                    g.setColour (tone.withAlpha ((juce::uint8) juce::jlimit (
                        0, 255, juce::roundToInt (std::abs (v) * 0.035f * 255.0f))));
                    g.drawEllipse (juce::Rectangle<float> (2.0f * q, 2.0f * q).withCentre (c), step);
                }

                juce::ColourGradient sheen (
                    juce::Colours::white.withAlpha ((juce::uint8) 31), innerSquare.getTopLeft(),
                    juce::Colours::black.withAlpha ((juce::uint8) 66), innerSquare.getBottomRight(), false);
                sheen.addColour (0.42, juce::Colours::white.withAlpha ((juce::uint8) 10));
                sheen.addColour (0.58, juce::Colours::black.withAlpha ((juce::uint8) 5));
                g.setGradientFill (sheen);
                g.fillPath (inner);
            }

            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 71));
            g.strokePath (inner, juce::PathStrokeType (juce::jmax (R * 0.016f, 0.7f)));
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
            g.drawEllipse (dial.reduced (0.5f), 1.0f);
            break;
        }

        case 3:
        {
            bothShadows();
            if (faceImage.isValid())
            {
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (disc);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                const auto side = D / 0.9717f;
                g.drawImage (faceImage, juce::Rectangle<float> (side, side).withCentre (c),
                             juce::RectanglePlacement::fillDestination);
            }
            else
            {
                g.setColour (juce::Colour (0xff2a2c31));
                g.fillPath (disc);
                g.setColour (juce::Colour (0xff1e2024));
                g.fillPath (circlePath (c, 0.629f * R));
            }
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
            g.drawEllipse (dial.reduced (0.5f), 1.0f);
            break;
        }

        case 4:
        {
            const auto a = 0.663f * D / 0.945f;
            faceShadow.render (g, circlePath (c, a / 2.0f));
            break;
        }

        case 5:
        {
            bothShadows();
            if (faceImage.isValid())
            {
                const auto image = halvedToFit (faceImage, juce::roundToInt (D * scale));
                juce::Graphics::ScopedSaveState saved (g);
                g.reduceClipRegion (disc);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImage (image, dial, juce::RectanglePlacement::fillDestination);
            }
            else
            {
                g.setColour (juce::Colour (0xff232427));
                g.fillPath (disc);
            }
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
            g.drawEllipse (dial.reduced (0.5f), 1.0f);
            break;
        }

        default:
        {
            bothShadows();
            g.setGradientFill (juce::ColourGradient (theme.knobFaceTop, {c.x, dial.getY()},
                                                     theme.knobFaceBottom, {c.x, dial.getBottom()}, false));
            g.fillPath (disc);
            g.setColour (theme.knobFaceRing);
            g.drawEllipse (dial.reduced (0.75f), 1.5f);
            faceHighlight.render (g, disc);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
            g.drawEllipse (dial.reduced (2.0f), 1.0f);
            break;
        }
    }
}

//==============================================================================
void Knob::paintOverlay (juce::Graphics& g, juce::Rectangle<float> dial, float proportion)
{
    const auto D = dial.getWidth();
    if (D <= 0.0f)
        return;

    const auto c = dial.getCentre();
    const auto R = D / 2.0f;
    const auto a = startAngle + proportion * 1.5f * pi;
    const auto o = bipolar ? topAngle : startAngle;
    const auto from = juce::jmin (a, o), to = juce::jmax (a, o);
    const bool lit = hovered || dragging;
    const bool showArc = hasValueArc (a, o);

    switch (theme.knobStyle)
    {
        case 1:
        {
            g.setColour (theme.chipActiveOutline.withAlpha ((juce::uint8) 0xd9));
            g.strokePath (arcPath (c, 0.755f * R, startAngle, endAngle),
                          roundStroke (juce::jmax (R * 0.025f, 1.0f)));

            if (showArc)
            {
                g.setColour (lit ? theme.chipActiveOutline.brighter (0.12f) : theme.chipActiveOutline);
                g.strokePath (arcPath (c, 0.865f * R, from, to), roundStroke (juce::jmax (R * 0.085f, 2.5f)));
            }

            const auto tipDistance = 0.56f * R;
            const auto baseDistance = tipDistance - juce::jmax (0.13f * R, 5.0f);
            const auto halfWidth = juce::jmax (0.075f * R, 3.0f);
            const auto base = along (c, baseDistance, a);
            const juce::Point<float> side (std::cos (a) * halfWidth, std::sin (a) * halfWidth);
            juce::Path pointer;
            pointer.addTriangle (along (c, tipDistance, a), base + side, base - side);
            g.setColour (theme.knobPointerStrong);
            g.fillPath (pointer);
            break;
        }

        case 2:
        {
            const auto w = juce::jmax (R * 0.085f, 2.5f);
            const auto radius = R + 7.0f;
            g.setColour (theme.knobTrackTranslucent);
            g.strokePath (arcPath (c, radius, startAngle, endAngle), roundStroke (w));

            if (showArc)
            {
                const auto arc = arcPath (c, radius, from, to);
                g.setColour (theme.knobValueArc.withAlpha ((juce::uint8) 0x2e));
                g.strokePath (arc, roundStroke (2.4f * w));
                g.setColour (lit ? theme.knobValueArc.brighter (0.15f) : theme.knobValueArc);
                g.strokePath (arc, roundStroke (w));
            }

            const auto pw = juce::jmax (R * 0.06f, 2.0f);
            const auto line = radialLine (c, 0.1f * R, 0.7f * R, a);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
            g.strokePath (line, roundStroke (pw + 1.5f), juce::AffineTransform::translation (0.0f, 0.8f));
            g.setColour (juce::Colour (0xfffafaf7));
            g.strokePath (line, roundStroke (pw));
            break;
        }

        case 3:
        {
            const int n = juce::jlimit (18, 44, juce::roundToInt (1.1f * R));
            const auto step = 1.5f * pi / (float) n;
            const auto inner = 0.69f * R, outer = 0.785f * R;
            const auto w = juce::jmax (0.42f * step * 0.5f * (inner + outer), 1.2f);
            const bool spans = to - from > 0.001f;

            for (int k = 0; k < n; ++k)
            {
                const auto angle = startAngle + ((float) k + 0.5f) * step;
                const auto segment = radialLine (c, inner, outer, angle);
                const bool inArc = spans && angle >= from - step / 4.0f && angle <= to + step / 4.0f;

                if (inArc)
                {
                    g.setColour (theme.accent.withAlpha (lit ? 0.4f : 0.28f));
                    g.strokePath (segment, roundStroke (2.6f * w));
                    g.setColour (lit ? theme.accent.brighter (0.15f) : theme.accent);
                }
                else
                {
                    g.setColour (theme.accent.withAlpha ((juce::uint8) 0x24));
                }
                g.strokePath (segment, roundStroke (w));
            }

            const auto capRadius = 0.629f * R;
            const auto pw = juce::jmax (0.09f * capRadius, 2.0f);
            const auto line = radialLine (c, 0.37f * capRadius, 0.87f * capRadius, a);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
            g.strokePath (line, roundStroke (pw * 1.2f));
            g.setColour (juce::Colour (0xfff3f4f6));
            g.strokePath (line, roundStroke (pw));
            break;
        }

        case 4:
        {
            const auto A = 0.663f * D / 0.945f;
            const auto w = juce::jmax (0.0856f * A, 2.5f);

            if (faceImage.isValid())
            {
                const auto side = D / 0.945f;
                const auto centre = c.translated (0.0f, 0.01f * D);
                const auto placement = juce::AffineTransform::scale (side / (float) faceImage.getWidth(),
                                                                     side / (float) faceImage.getHeight())
                                           .translated (centre.x - side / 2.0f, centre.y - side / 2.0f)
                                           .rotated (a - topAngle, centre.x, centre.y);
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.drawImageTransformed (faceImage, placement);
            }
            else
            {
                // Without a picture: a plain dark cap with a pointer line, turned with the value.
                const auto cap = circlePath (c, A / 2.0f);
                g.setGradientFill (
                    juce::ColourGradient (juce::Colour (0xff3a3b41), c.translated (0.0f, -A / 2.0f),
                                          juce::Colour (0xff232428), c.translated (0.0f, A / 2.0f), false));
                g.fillPath (cap);
                g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
                g.strokePath (cap, juce::PathStrokeType (1.0f));
                g.setColour (theme.knobPointer);
                g.strokePath (radialLine (c, 0.15f * A, 0.42f * A, a),
                              roundStroke (juce::jmax (0.06f * A, 1.5f)));
            }

            const auto areaHalf = (float) juce::jmin (knobArea.getWidth(), knobArea.getHeight()) / 2.0f;
            const auto radius = juce::jmin (areaHalf - 1.2f * w - 0.5f, 1.509f * A);
            if (radius <= 0.0f)
                break;

            g.setColour (theme.knobTrackFaint);
            g.strokePath (arcPath (c, radius, startAngle, endAngle), roundStroke (w));

            if (showArc)
            {
                const auto arc = arcPath (c, radius, from, to);
                g.setColour (theme.accent.withAlpha (lit ? 0.38f : 0.28f));
                g.strokePath (arc, roundStroke (2.4f * w));
                g.setColour (lit ? theme.accent.brighter (0.12f) : theme.accent);
                g.strokePath (arc, roundStroke (w));
            }
            break;
        }

        case 5:
        {
            const auto pw = juce::jmax (0.075f * R, 2.0f);
            const auto line = radialLine (c, 0.6f * R, 0.86f * R, a);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
            g.strokePath (line, roundStroke (pw + 1.4f), juce::AffineTransform::translation (0.0f, 0.8f));
            g.setColour (theme.knobPointer);
            g.strokePath (line, roundStroke (pw));
            break;
        }

        default:
        {
            const auto radius = R + 5.0f;
            const auto stroke = roundStroke (theme.arcWidth);
            g.setColour (theme.knobTrack);
            g.strokePath (arcPath (c, radius, startAngle, endAngle), stroke);

            if (showArc)
            {
                const auto arc = arcPath (c, radius, from, to);
                if (lit)
                {
                    g.setColour (theme.accentHighlight);
                    g.strokePath (arc, roundStroke (2.4f * theme.arcWidth));
                    g.setColour (theme.accent);
                }
                else
                {
                    g.setColour (theme.knobArc);
                }
                g.strokePath (arc, stroke);
            }

            const auto r = R - juce::jmax (D * 0.1f, 5.0f);
            const auto dot = juce::jmax (D * 0.085f, 4.5f);
            g.setColour (theme.knobPointer);
            g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (along (c, r, a)));
            break;
        }
    }
}

} // namespace qv::gui
