#pragma once

#include "Theme.h"
#include "gui/shadow/DropShadow.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qv::gui
{

/** Draws a knob's dial in one of the dial styles (DialStyle), in the theme's colours.

    A dial has two layers. The face does not move with the value, so a knob keeps it in an image
    per device scale; the overlay (track, value arc and pointer) is drawn over it at every paint.
    The dial turns clockwise from seven o'clock (the minimum) to five o'clock (the maximum); the
    value arc runs from the minimum, or for a bipolar dial from twelve o'clock, to the pointer. */
class KnobDialPainter
{
public:
    /** Where the dial stands and how it is being handled. */
    struct Reading
    {
        float proportion = 0.0f; // 0 ... 1 along the travel
        bool bipolar = false;
        bool lit = false; // hovered or dragged
    };

    static constexpr float startAngle = 1.25f * juce::MathConstants<float>::pi;
    static constexpr float endAngle = 2.75f * juce::MathConstants<float>::pi;

    /** The painter of a style; an unknown style gets the standard one. */
    static std::unique_ptr<KnobDialPainter> create (DialStyle style, const Theme& theme);

    virtual ~KnobDialPainter();

    /** The face of the dial that fills `dial`; its shadows reach beyond it. deviceScale is the
        number of device pixels per unit, for details one device pixel wide. */
    void paintFace (juce::Graphics& g, juce::Rectangle<float> dial, float deviceScale);

    /** Track, value arc and pointer over the face. `area` is where the knob lets the dial draw;
        it limits how far beyond the dial a style's arc may lie. Nothing for an empty dial. */
    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> dial, juce::Rectangle<int> area,
                       const Reading& reading);

protected:
    /** The dial's centre, radius and diameter, and its outline. */
    struct Face
    {
        juce::Point<float> c;
        float R = 0.0f;
        float D = 0.0f;
        juce::Path disc;
    };

    /** The dial's centre, radius and diameter, the pointer's angle and the value arc's span
        (clockwise from twelve o'clock). */
    struct Pose
    {
        juce::Point<float> c;
        float R = 0.0f;
        float D = 0.0f;
        float a = 0.0f;
        float from = 0.0f;
        float to = 0.0f;
        bool lit = false;
        bool showArc = false; // false when the arc would have no length
    };

    KnobDialPainter (DialStyle style, const Theme& theme);

    /** The two drop shadows of the theme's knob face under a disc. */
    void paintFaceShadows (juce::Graphics& g, const juce::Path& disc);

    const Theme theme;
    DropShadow faceShadow, faceShadowSoft;

    /** The style's face picture from the embedded resources; invalid when there is none. */
    const juce::Image faceImage;

private:
    virtual void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float scale) = 0;
    virtual void drawOverlay (juce::Graphics& g, juce::Rectangle<int> area, const Pose& pose) = 0;

    JUCE_DECLARE_NON_COPYABLE (KnobDialPainter)
};

} // namespace qv::gui
