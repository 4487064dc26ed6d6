/*
 * Draws a knob's dial as two layers in one of six looks: a face that does not depend on the value,
 * and an overlay that shows it. create() picks the subclass for a style. paintFace() and
 * paintOverlay() do the shared geometry, packing it into a Face or a Pose, and hand that to the
 * subclass's drawFace() or drawOverlay(). Angles run clockwise from twelve o'clock and the full
 * travel is 1.5 pi, or 270 degrees. The layers are painted separately, so sizes used in both, such
 * as the small cap's diameter, have to agree.
 */
#include "KnobDialPainter.h"

#include "BinaryData.h"
#include "GrainTexture.h"
#include "gui/shadow/InnerShadow.h"

#include <cmath>

namespace qv::gui
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float startAngle = KnobDialPainter::startAngle;
constexpr float endAngle = KnobDialPainter::endAngle;
// Twelve o'clock as a full turn. Sine and cosine would give the same for 0, but paintOverlay()
// orders this angle against the pointer's by size, where 0 and 2 pi differ.
constexpr float topAngle = 2.0f * pi;

// The rounded ends reach half the width beyond the path, so a stroke of width 4 is 2 pixels longer
// at each end.
juce::PathStrokeType roundStroke (float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

juce::Path arcPath (juce::Point<float> c, float radius, float from, float to)
{
    juce::Path p;
    // The final true begins a new sub-path at the arc's first point, so no line is drawn to it
    // from elsewhere.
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
    // Sine goes with x and cosine with y because angle 0 points up, and y is subtracted because it
    // grows downwards: angle 0 gives (c.x, c.y - r), and pi / 2 gives (c.x + r, c.y).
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
    // The tolerance absorbs float rounding and equals about 0.00002 of the travel. A knob that is
    // not bipolar has no arc at proportion 0.
    return std::abs (a - o) > 1.0e-4f;
}

juce::Image halvedToFit (juce::Image image, int wantedSize)
{
    // Halving step by step averages all the source pixels, where one large reduction could skip
    // some. A 512 pixel picture wanted at 100 goes to 256 and then 128, and stops because 128 is
    // below 200. The floor of 8 ends the loop even for a wanted size of 0.
    while (image.isValid() && image.getWidth() >= 2 * juce::jmax (8, wantedSize))
        image = image.rescaled (image.getWidth() / 2, juce::jmax (1, image.getHeight() / 2),
                                juce::Graphics::highResamplingQuality);
    return image;
}

/** The face picture a style shows when the resources hold one. */
juce::Image loadFaceImage (DialStyle style)
{
    const char* name = style == DialStyle::brass      ? "knob22face_png"
                       : style == DialStyle::segments ? "knob20face_png"
                                                      : nullptr;
    // A style without a name gets a null image, as does a name the resources do not hold. The
    // dials test isValid() and then draw their own face.
    if (name == nullptr)
        return {};

    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (name, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

//==============================================================================
/** The theme's face and ring, a dot pointer, the value arc around the dial. */
class StandardDial final : public KnobDialPainter
{
public:
    explicit StandardDial (const Theme& t)
        : KnobDialPainter (DialStyle::standard, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float) override
    {
        // The names bind by position to the fields of Face, as they do for Pose in the overlays.
        // Reordering the fields there would silently swap values here.
        const auto& [c, R, D, disc] = face;
        // Shadows come first, because the disc painted next has to cover their middle.
        paintFaceShadows (g, disc);
        g.setGradientFill (juce::ColourGradient (theme.knobFaceTop, {c.x, dial.getY()}, theme.knobFaceBottom,
                                                 {c.x, dial.getBottom()}, false));
        g.fillPath (disc);
        g.setColour (theme.knobFaceRing);
        // Half the stroke width is taken off, so the ring's outer edge meets the disc's edge. The
        // faint line further down, at 2 pixels in, then fills the pixel just inside the ring.
        g.drawEllipse (dial.reduced (0.75f), 1.5f);
        faceHighlight.render (g, disc);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
        g.drawEllipse (dial.reduced (2.0f), 1.0f);
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int>, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
        // The track runs 5 pixels outside the dial; Knob::getDialBounds() leaves at least 7 on
        // each side.
        const auto radius = R + 5.0f;
        const auto stroke = roundStroke (theme.arcWidth);
        g.setColour (theme.knobTrack);
        g.strokePath (arcPath (c, radius, startAngle, endAngle), stroke);

        if (showArc)
        {
            const auto arc = arcPath (c, radius, from, to);
            // Only a lit dial gets the halo, a wider stroke that must go down before the arc
            // itself.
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

        // The minimums keep the dot visible on small dials. At D 60 it is 5.1 wide and sits 6
        // inside the rim; at D 46 the limits apply, giving 4.5 wide and 5 inside.
        const auto r = R - juce::jmax (D * 0.1f, 5.0f);
        const auto dot = juce::jmax (D * 0.085f, 4.5f);
        g.setColour (theme.knobPointer);
        g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (along (c, r, a)));
    }

    InnerShadow faceHighlight{juce::Colours::white.withAlpha ((juce::uint8) 0x40), 3, {0, 1}};
};

/** Black face with a raised cap and a cream ring, a red pointer, the arc inside the rim. */
class BlackCapDial final : public KnobDialPainter
{
public:
    explicit BlackCapDial (const Theme& t)
        : KnobDialPainter (DialStyle::blackCap, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float) override
    {
        const auto& [c, R, D, disc] = face;
        paintFaceShadows (g, disc);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff232327), c, juce::Colour (0xff151518),
                                                 c.translated (R, 0.0f), true));
        g.fillPath (disc);
        g.setColour (juce::Colour (0xff0b0b0d));
        g.strokePath (disc, juce::PathStrokeType (1.0f));

        const auto capRadius = 0.7f * R;
        const auto cap = circlePath (c, capRadius);
        // Blur and offset are whole pixels with minimums of 2 and 1, so a small cap still casts a
        // shadow. R 30 gives a blur of 4 and an offset of 2. The cap filled next hides the part
        // beneath it.
        DropShadow capShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99),
                              juce::jmax (2, juce::roundToInt (R * 0.14f)),
                              {0, juce::jmax (1, juce::roundToInt (R * 0.06f))});
        capShadow.render (g, cap);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2e), c.translated (0.0f, -capRadius),
                                                 juce::Colour (0xff1b1b1f), c.translated (0.0f, capRadius),
                                                 false));
        g.fillPath (cap);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
        g.drawEllipse (
            juce::Rectangle<float> (2.0f * capRadius, 2.0f * capRadius).withCentre (c).reduced (0.5f), 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
        g.drawEllipse (dial.reduced (1.5f), 1.0f);

        // At R 30 the computed 1.02 is raised to 1.6. The dark stroke below is 1.2 times as wide
        // and shows 0.16 pixels on either side of the cream ring, setting it off from the cap.
        const auto ringWidth = juce::jmax (R * 0.034f, 1.6f);
        const auto ring = circlePath (c, 0.637f * R);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.strokePath (ring, juce::PathStrokeType (ringWidth * 1.2f));
        g.setColour (juce::Colour (0xfff1ece2));
        g.strokePath (ring, juce::PathStrokeType (ringWidth));
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int>, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
        // The thin scale and the value arc share the space between cap and rim: at R 30 the cap
        // ends at 21, the scale runs at 22.65 and the arc covers about 24.7 to 27.2.
        g.setColour (theme.chipActiveOutline.withAlpha ((juce::uint8) 0xd9));
        g.strokePath (arcPath (c, 0.755f * R, startAngle, endAngle),
                      roundStroke (juce::jmax (R * 0.025f, 1.0f)));

        if (showArc)
        {
            g.setColour (lit ? theme.chipActiveOutline.brighter (0.12f) : theme.chipActiveOutline);
            g.strokePath (arcPath (c, 0.865f * R, from, to), roundStroke (juce::jmax (R * 0.085f, 2.5f)));
        }

        // The pointer is a triangle with its tip outwards. At R 30 the tip lies at 16.8, inside
        // the cream ring at 19.1, and the base at 11.8 with a half width of 3.
        const auto tipDistance = 0.56f * R;
        const auto baseDistance = tipDistance - juce::jmax (0.13f * R, 5.0f);
        const auto halfWidth = juce::jmax (0.075f * R, 3.0f);
        const auto base = along (c, baseDistance, a);
        // This vector is at right angles to the pointer's direction: at angle 0 the pointer goes
        // up and the base extends left and right.
        const juce::Point<float> side (std::cos (a) * halfWidth, std::sin (a) * halfWidth);
        juce::Path pointer;
        pointer.addTriangle (along (c, tipDistance, a), base + side, base - side);
        g.setColour (theme.knobPointerStrong);
        g.fillPath (pointer);
    }
};

/** Brass rim round a brushed face (or its picture), a white pointer line and value arc. */
class BrassDial final : public KnobDialPainter
{
public:
    explicit BrassDial (const Theme& t)
        : KnobDialPainter (DialStyle::brass, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float scale) override
    {
        const auto& [c, R, D, disc] = face;
        paintFaceShadows (g, disc);
        juce::ColourGradient rim (juce::Colour (0xfffffbf2), dial.getTopLeft(), juce::Colour (0xff8a6842),
                                  dial.getBottomRight(), false);
        rim.addColour (0.45, juce::Colour (0xfff0dec4));
        rim.addColour (0.7, juce::Colour (0xffc9a575));
        g.setGradientFill (rim);
        g.fillPath (disc);

        // The rest of the radius stays visible as the rim, 1.95 pixels at R 30.
        const auto ri = 0.935f * R;
        const auto inner = circlePath (c, ri);
        const auto innerSquare = juce::Rectangle<float> (2.0f * ri, 2.0f * ri).withCentre (c);

        if (faceImage.isValid())
        {
            // The size is wanted in device pixels: R 30 at scale 2 asks for 112. The picture is
            // first halved towards that, leaving drawImage a reduction of less than two.
            const auto image = halvedToFit (faceImage, juce::roundToInt (2.0f * ri * scale));
            // The saved state ends with this block and takes the circular clip with it; otherwise
            // the outlines below would be cut at the inner circle.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (inner);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (image, innerSquare, juce::RectanglePlacement::fillDestination);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffeed3a8), c, juce::Colour (0xffd5ae7c),
                                                     c.translated (ri, 0.0f), true));
            g.fillPath (inner);

            // Brushed metal: concentric hairlines one device pixel apart, each a little
            // lighter or darker.
            GrainTexture::Random random (581292257);
            // The scale must be above 0 and finite, or the loop would draw nothing or not end;
            // Knob clamps it to 0.25 to 8. At scale 2 and R 30 the step is 0.5 and 56 rings are
            // drawn.
            const auto step = 1.0f / scale;
            for (float q = step; q <= ri; q += step)
            {
                const auto v = (float) random.nextSigned();
                const auto tone = v > 0.0f ? juce::Colours::white : juce::Colours::black;
                // The tint stays faint: a value of 1 gives 0.035 * 255 = 8.9, an alpha of 9 out of
                // 255, and 0.5 gives 4.
                g.setColour (tone.withAlpha (
                    (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (std::abs (v) * 0.035f * 255.0f))));
                g.drawEllipse (juce::Rectangle<float> (2.0f * q, 2.0f * q).withCentre (c), step);
            }

            // Light falls from the top left: white at 12 percent fades out towards the middle and
            // turns to black at 26 percent. The two inner stops keep the centre almost clear.
            juce::ColourGradient sheen (
                juce::Colours::white.withAlpha ((juce::uint8) 31), innerSquare.getTopLeft(),
                juce::Colours::black.withAlpha ((juce::uint8) 66), innerSquare.getBottomRight(), false);
            sheen.addColour (0.42, juce::Colours::white.withAlpha ((juce::uint8) 10));
            sheen.addColour (0.58, juce::Colours::black.withAlpha ((juce::uint8) 5));
            g.setGradientFill (sheen);
            g.fillPath (inner);
        }

        // This stroke is centred on the inner circle and so covers the seam between rim and face.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 71));
        g.strokePath (inner, juce::PathStrokeType (juce::jmax (R * 0.016f, 0.7f)));
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
        g.drawEllipse (dial.reduced (0.5f), 1.0f);
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int>, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
        const auto w = juce::jmax (R * 0.085f, 2.5f);
        const auto radius = R + 7.0f;
        g.setColour (theme.knobTrackTranslucent);
        g.strokePath (arcPath (c, radius, startAngle, endAngle), roundStroke (w));

        if (showArc)
        {
            const auto arc = arcPath (c, radius, from, to);
            // The halo is drawn whether or not the dial is lit; lighting only brightens the arc on
            // top of it.
            g.setColour (theme.knobValueArc.withAlpha ((juce::uint8) 0x2e));
            g.strokePath (arc, roundStroke (2.4f * w));
            g.setColour (lit ? theme.knobValueArc.brighter (0.15f) : theme.knobValueArc);
            g.strokePath (arc, roundStroke (w));
        }

        const auto pw = juce::jmax (R * 0.06f, 2.0f);
        const auto line = radialLine (c, 0.1f * R, 0.7f * R, a);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
        // The shift is applied to the finished stroke, so the shadow falls 0.8 pixels straight
        // down at every pointer angle. It has to be drawn before the white line.
        g.strokePath (line, roundStroke (pw + 1.5f), juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (juce::Colour (0xfffafaf7));
        g.strokePath (line, roundStroke (pw));
    }
};

/** Dark face (or its picture) inside a ring of segments that light up to the value. */
class SegmentsDial final : public KnobDialPainter
{
public:
    explicit SegmentsDial (const Theme& t)
        : KnobDialPainter (DialStyle::segments, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float) override
    {
        const auto& [c, R, D, disc] = face;
        paintFaceShadows (g, disc);
        if (faceImage.isValid())
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (disc);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            // The picture is drawn slightly larger than the dial and the clip trims its edge: D 60
            // gives 61.75, so about 0.9 pixels go on each side.
            const auto side = D / 0.9717f;
            g.drawImage (faceImage, juce::Rectangle<float> (side, side).withCentre (c),
                         juce::RectanglePlacement::fillDestination);
        }
        else
        {
            g.setColour (juce::Colour (0xff2a2c31));
            g.fillPath (disc);
            g.setColour (juce::Colour (0xff1e2024));
            // The darker centre has the same 0.629 R as capRadius in drawOverlay(), which places
            // the pointer inside it. Change both together.
            g.fillPath (circlePath (c, 0.629f * R));
        }
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.drawEllipse (dial.reduced (0.5f), 1.0f);
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int>, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
        // Larger dials get more segments, within 18 to 44: R 30 gives 33, each taking 0.143
        // radians of the travel.
        const int n = juce::jlimit (18, 44, juce::roundToInt (1.1f * R));
        const auto step = 1.5f * pi / (float) n;
        const auto inner = 0.69f * R, outer = 0.785f * R;
        // A segment fills 42 percent of its share, measured halfway along its length. At R 30 that
        // is 1.33 pixels; the minimum of 1.2 takes over on small dials.
        const auto w = juce::jmax (0.42f * step * 0.5f * (inner + outer), 1.2f);
        // Without this test an empty arc lying within a quarter step of a segment's middle would
        // still light that segment.
        const bool spans = to - from > 0.001f;

        for (int k = 0; k < n; ++k)
        {
            const auto angle = startAngle + ((float) k + 0.5f) * step;
            const auto segment = radialLine (c, inner, outer, angle);
            // A segment lights once the arc comes within a quarter step of its middle. With 33
            // segments and an arc from the start, proportion 0.5 reaches 16.5 steps, so the
            // segments with middles from 0.5 to 16.5 light up, 17 in all.
            const bool inArc = spans && angle >= from - step / 4.0f && angle <= to + step / 4.0f;

            if (inArc)
            {
                g.setColour (theme.accent.withAlpha (lit ? 0.4f : 0.28f));
                // The halo is at least 2.6 * 0.42 = 1.09 segment shares wide halfway along, so
                // neighbouring halos merge into one glow.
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
        // At R 30 the cap radius is 18.9 and the pointer runs from 7.0 to 16.4 with the minimum
        // width of 2.
        const auto pw = juce::jmax (0.09f * capRadius, 2.0f);
        const auto line = radialLine (c, 0.37f * capRadius, 0.87f * capRadius, a);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.strokePath (line, roundStroke (pw * 1.2f));
        g.setColour (juce::Colour (0xfff3f4f6));
        g.strokePath (line, roundStroke (pw));
    }
};

/** A small dark cap turned with the value, inside a wide faint arc. */
class SmallCapDial final : public KnobDialPainter
{
public:
    explicit SmallCapDial (const Theme& t)
        : KnobDialPainter (DialStyle::smallCap, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float>, const Face& face, float) override
    {
        const auto& [c, R, D, disc] = face;
        // Only the shadow belongs to the face here, because the cap turns with the value and is
        // drawn in the overlay. This diameter must match A in drawOverlay(), or the shadow would
        // not fit the cap; D 60 gives 42.1 in both.
        const auto a = 0.663f * D / 0.945f;
        faceShadow.render (g, circlePath (c, a / 2.0f));
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int> area, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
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
            // The gradient stays upright with its lighter end at the top; of the drawn cap only
            // the pointer line follows the angle.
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

        // The arc must fit into the area with its halo, whose half width is 1.2 w, and half a
        // pixel to spare. An area of 80 by 70 with D 56 gives A 39.3 and w 3.36, so the radius is
        // 35 - 4.04 - 0.5 = 30.46, well below the other limit of 59.3.
        const auto areaHalf = (float) juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
        const auto radius = juce::jmin (areaHalf - 1.2f * w - 0.5f, 1.509f * A);
        // In a very small area no arc fits, and the cap drawn above stands alone.
        if (radius <= 0.0f)
            return;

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
    }
};

/** Dark disc with a pointer line near its edge, no arc. */
class DarkDiscDial final : public KnobDialPainter
{
public:
    explicit DarkDiscDial (const Theme& t)
        : KnobDialPainter (DialStyle::darkDisc, t)
    {
    }

private:
    void drawFace (juce::Graphics& g, juce::Rectangle<float> dial, const Face& face, float scale) override
    {
        const auto& [c, R, D, disc] = face;
        paintFaceShadows (g, disc);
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
    }

    void drawOverlay (juce::Graphics& g, juce::Rectangle<int>, const Pose& pose) override
    {
        const auto& [c, R, D, a, from, to, lit, showArc] = pose;
        // Hover and drag do not change this dial, since neither lit nor the arc is used. At R 30
        // the pointer runs from 18 to 25.8 and is 2.25 wide.
        const auto pw = juce::jmax (0.075f * R, 2.0f);
        const auto line = radialLine (c, 0.6f * R, 0.86f * R, a);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
        g.strokePath (line, roundStroke (pw + 1.4f), juce::AffineTransform::translation (0.0f, 0.8f));
        g.setColour (theme.knobPointer);
        g.strokePath (line, roundStroke (pw));
    }
};

} // namespace

//==============================================================================
KnobDialPainter::KnobDialPainter (DialStyle style, const Theme& t)
    : theme (t)
    , faceShadow (theme.shadows[0].colour, theme.shadows[0].radius, theme.shadows[0].offset)
    , faceShadowSoft (theme.shadows[1].colour, theme.shadows[1].radius, theme.shadows[1].offset)
    , faceImage (loadFaceImage (style))
{
}

KnobDialPainter::~KnobDialPainter() = default;

std::unique_ptr<KnobDialPainter> KnobDialPainter::create (DialStyle style, const Theme& theme)
{
    // A value outside the enumeration falls back to the standard dial, so the result is not null.
    switch (style)
    {
        case DialStyle::blackCap: return std::make_unique<BlackCapDial> (theme);
        case DialStyle::brass: return std::make_unique<BrassDial> (theme);
        case DialStyle::segments: return std::make_unique<SegmentsDial> (theme);
        case DialStyle::smallCap: return std::make_unique<SmallCapDial> (theme);
        case DialStyle::darkDisc: return std::make_unique<DarkDiscDial> (theme);
        case DialStyle::standard:
        default: return std::make_unique<StandardDial> (theme);
    }
}

// The dial is taken to be square, as only its width sets the radius. There is no size check here;
// Knob::renderFaceCache() leaves out dials narrower than 8 pixels before calling.
void KnobDialPainter::paintFace (juce::Graphics& g, juce::Rectangle<float> dial, float deviceScale)
{
    Face face;
    face.c = dial.getCentre();
    face.R = dial.getWidth() / 2.0f;
    face.D = dial.getWidth();
    face.disc = circlePath (face.c, face.R);
    drawFace (g, dial, face, deviceScale);
}

void KnobDialPainter::paintOverlay (juce::Graphics& g, juce::Rectangle<float> dial, juce::Rectangle<int> area,
                                    const Reading& reading)
{
    Pose pose;
    pose.D = dial.getWidth();
    if (pose.D <= 0.0f)
        return;

    pose.c = dial.getCentre();
    pose.R = pose.D / 2.0f;
    // Proportion 0.25 puts the pointer 1.18 radians, or 67.5 degrees, past the start. The
    // proportion is not clamped here; Knob::getProportion() has done that.
    pose.a = startAngle + reading.proportion * 1.5f * pi;
    const auto origin = reading.bipolar ? topAngle : startAngle;
    // The arc always runs from the smaller angle to the larger. On a bipolar knob a value left of
    // twelve o'clock therefore becomes from, with the top as to.
    pose.from = juce::jmin (pose.a, origin);
    pose.to = juce::jmax (pose.a, origin);
    pose.lit = reading.lit;
    pose.showArc = hasValueArc (pose.a, origin);
    drawOverlay (g, area, pose);
}

// Renders the theme's first two shadows around the disc. Callers fill the disc afterwards, as in
// drawFace(), to cover the part that lies under it.
void KnobDialPainter::paintFaceShadows (juce::Graphics& g, const juce::Path& disc)
{
    faceShadow.render (g, disc);
    faceShadowSoft.render (g, disc);
}

} // namespace qv::gui
