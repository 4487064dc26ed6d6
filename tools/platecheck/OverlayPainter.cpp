/*
 * Draws the panel layout over a copy of a plate photograph, so that a misfit between the two can
 * be seen. One transform maps design units to pixels, and the shapes are then drawn with the
 * layout's own coordinates. Later layers cover earlier ones: seam, windows, hit areas, state
 * boxes, knobs, text anchors and finally the legend.
 */
#include "OverlayPainter.h"

namespace qv::platecheck
{
namespace
{
// The legend at the end of paint names these colours in words, so a change here needs the matching
// change there.
const juce::Colour stateBoxColour{0xffe0218a};
const juce::Colour hitColour{0xff1e88e5};
const juce::Colour windowColour{0xffef6c00};
const juce::Colour knobColour{0xffd32f2f};
const juce::Colour anchorColour{0xff6a1b9a};
const juce::Colour seamColour{0xff00897b};

void label (juce::Graphics& g, const juce::String& text, juce::Point<float> at, juce::Colour colour,
            float scale)
{
    g.setColour (colour);
    g.setFont (juce::Font (9.0f * scale));
    g.drawSingleLineText (text, juce::roundToInt (at.x), juce::roundToInt (at.y));
}

// Size is the length of one arm, so the cross spans twice that; 5 gives 10 units.
void cross (juce::Graphics& g, juce::Point<float> p, float size, float thickness)
{
    g.drawLine (p.x - size, p.y, p.x + size, p.y, thickness);
    g.drawLine (p.x, p.y - size, p.x, p.y + size, thickness);
}

void circle (juce::Graphics& g, juce::Point<float> c, float radius, float thickness)
{
    g.drawEllipse (c.x - radius, c.y - radius, radius * 2, radius * 2, thickness);
}
} // namespace

OverlayPainter::OverlayPainter (const PlateLayout& l)
    : layout (l)
{
}

juce::Image OverlayPainter::paint (const juce::Image& plate) const
{
    // Image objects share their pixels and a conversion to the same format returns the same image,
    // so without the copy the drawing could end up in the caller's plate.
    auto out = plate.createCopy().convertedToFormat (juce::Image::ARGB);
    juce::Graphics g (out);
    // A 1200 pixel wide plate for a 600 unit design gives a scale of 2; thin is then 0.5 units,
    // which comes out as one pixel.
    auto sx = out.getWidth() / layout.design.x, sy = out.getHeight() / layout.design.y;
    auto s = (sx + sy) * 0.5f;
    g.addTransform (juce::AffineTransform::scale (sx, sy));
    const auto thin = 1.0f / s;

    g.setColour (seamColour.withAlpha (0.8f));
    g.drawLine (0, layout.seamY, layout.design.x, layout.seamY, thin);
    label (g, "seam_y", {4, layout.seamY - 2}, seamColour, 1.0f);

    for (auto& w : layout.windowRects)
    {
        g.setColour (windowColour.withAlpha (0.85f));
        g.drawRect (w.rect, thin);
        if (w.rect.getWidth() > 40) // slots and clip marks are too narrow for a caption
            label (g, w.name, w.rect.getTopLeft().translated (1.5f, 7.5f), windowColour, 0.8f);
    }

    for (auto& h : layout.hitRects)
    {
        g.setColour (hitColour.withAlpha (0.85f));
        g.drawRect (h.rect, thin);
    }

    for (auto& b : layout.stateBoxes)
    {
        g.setColour (stateBoxColour.withAlpha (0.18f));
        g.fillRect (b.rect);
        g.setColour (stateBoxColour);
        g.drawRect (b.rect, thin * 1.5f);
        // Window names sit inside the top left corner and these names below the box, which helps
        // to keep the two apart.
        label (g, b.name, b.rect.getBottomLeft().translated (0.5f, 7.5f), stateBoxColour, 0.8f);
    }

    for (auto& k : layout.knobs)
    {
        g.setColour (knobColour.withAlpha (0.9f));
        cross (g, k.centre, 5.0f, thin * 1.5f);
        // The cap and dish are given as diameters and are halved; the arc and hit values are radii
        // already.
        circle (g, k.centre, k.capD * 0.5f, thin);
        circle (g, k.centre, k.dishD * 0.5f, thin);
        g.setColour (knobColour.withAlpha (0.55f));
        circle (g, k.centre, k.arcR, thin);
        // The knob's hit circle takes the colour of the hit rectangles, as the legend has one
        // entry for both.
        g.setColour (hitColour.withAlpha (0.6f));
        circle (g, k.centre, k.hitR, thin);
        label (g, k.id, k.centre.translated (3, -3), knobColour, 1.0f);
    }

    for (auto& a : layout.textAnchors)
    {
        g.setColour (anchorColour);
        cross (g, a.point, 3.0f, thin * 1.5f);
        g.setColour (anchorColour.withAlpha (0.45f));
        g.drawLine (a.point.x - 14, a.point.y, a.point.x + 14, a.point.y, thin);
    }

    auto legend = juce::String ("magenta: state boxes   blue: hit areas   orange: windows, plots, slots   "
                                "red: knob centre, cap, dish, arc   purple: text anchors   teal: seam");
    // The strip covers the lowest 11 units and is drawn last, so the legend stays readable over
    // the plate and the marks.
    g.setColour (juce::Colours::white.withAlpha (0.75f));
    g.fillRect (juce::Rectangle<float> (0, layout.design.y - 11, layout.design.x, 11));
    label (g, legend, {4, layout.design.y - 3}, juce::Colours::black, 0.9f);
    return out;
}

} // namespace qv::platecheck
