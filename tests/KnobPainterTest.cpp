/*
 * Checks a knob painter twice over: by the numbers its poseFor returns, and by the pixels it
 * leaves on an image. The helpers build a fixed layout and knob, paint into a transparent software
 * image, and turn an angle and radius into the pixel to sample. The pose tests need no image,
 * while the drawing tests reuse one painter across several paints, so masks it holds from an
 * earlier paint are part of what they exercise. Radii in the knob spec are in design units, and
 * expected positions multiply them by the layout's meanScale().
 */
#include "gui/porzellan/KnobPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::gui::porzellan::FrontData;
using qv::gui::porzellan::KnobPainter;

namespace
{
// The arc is pure red and the pointer pure blue, so a sampled pixel shows which of the two strokes
// covered it.
FrontData layout()
{
    return FrontData::parse (R"({"design": [801, 621], "base": [640, 496],
                                 "colors": {"arc": "#FF0000", "pointer": "#0000FF"}})");
}

FrontData::KnobSpec knob (bool bipolar)
{
    FrontData::KnobSpec k;
    k.id = "threshold";
    k.capD = 74.0f;
    k.arcR = 48.0f;
    k.pointerR0 = 7.4f;
    k.pointerR1 = 30.34f;
    k.bipolar = bipolar;
    return k;
}

// The image grows with the transform, so the same 100 x 100 logical square fills it at either
// scale: 200 x 200 pixels at scale 2. It starts cleared, which is why an alpha of 0 later means
// that nothing was drawn there.
juce::Image paintKnob (KnobPainter& painter, float value, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (100 * scale), juce::roundToInt (100 * scale),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    painter.paint (g, value);
    return image;
}

/** The point at an angle (degrees, 0 = up, clockwise) and radius from the centre. */
juce::Point<float> at (juce::Point<float> centre, float degrees, float radius)
{
    const auto theta = juce::degreesToRadians (degrees);
    // The y axis points down, hence the minus before the cosine: 0 degrees gives (0, -radius), 90
    // gives (radius, 0).
    return centre + juce::Point<float> (std::sin (theta), -std::cos (theta)) * radius;
}

/** The device pixel containing a point given in logical pixels. */
juce::Colour pixel (const juce::Image& image, juce::Point<float> p, float scale = 1.0f)
{
    return image.getPixelAt ((int) std::floor (p.x * scale), (int) std::floor (p.y * scale));
}
} // namespace

TEST (KnobPainter, AnglesAndArcsFollowTheValue)
{
    struct Case
    {
        bool bipolar;
        float value;
        float angle;
        bool hasArc;
        // In degrees, with arcFrom never above arcTo: a bipolar value under one half runs from the
        // pointer up to 0, not from 0 down.
        float arcFrom, arcTo;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The travel is 270 degrees, so angle = -135 + 270 * value after clamping, with NaN treated as
    // 0. The two small values straddle the one-degree limit: 0.003 gives 0.81 degrees and 0.004
    // gives 1.08.
    const Case cases[] = {
        {false, 0.0f, -135.0f, false, -135.0f, -135.0f},
        {false, 0.5f, 0.0f, true, -135.0f, 0.0f},
        {false, 1.0f, 135.0f, true, -135.0f, 135.0f},
        {false, -0.5f, -135.0f, false, -135.0f, -135.0f}, // clamped
        {false, 1.7f, 135.0f, true, -135.0f, 135.0f},     // clamped
        {false, nan, -135.0f, false, -135.0f, -135.0f},
        {false, inf, 135.0f, true, -135.0f, 135.0f},
        {false, -inf, -135.0f, false, -135.0f, -135.0f},
        {false, 0.003f, -134.19f, false, -135.0f, -134.19f}, // less than a degree: no arc
        {false, 0.004f, -133.92f, true, -135.0f, -133.92f},
        {true, 0.5f, 0.0f, false, 0.0f, 0.0f},
        {true, 0.25f, -67.5f, true, -67.5f, 0.0f},
        {true, 1.0f, 135.0f, true, 0.0f, 135.0f},
        {true, 0.0f, -135.0f, true, -135.0f, 0.0f},
    };

    auto data = layout();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bipolar ? "bipolar " : "") + juce::String (c.value));
        const KnobPainter painter (data, knob (c.bipolar), {50.0f, 50.0f});
        const auto pose = painter.poseFor (c.value);
        EXPECT_NEAR (pose.angle, c.angle, 1.0e-3f);
        EXPECT_EQ (pose.hasArc, c.hasArc);
        EXPECT_NEAR (pose.arcFrom, c.arcFrom, 1.0e-3f);
        EXPECT_NEAR (pose.arcTo, c.arcTo, 1.0e-3f);
    }
}

TEST (KnobPainter, PointerRunsBetweenItsRadii)
{
    auto data = layout();
    const KnobPainter painter (data, knob (false), {50.0f, 50.0f});
    const auto s = data.meanScale();

    const auto up = painter.poseFor (0.5f);
    EXPECT_NEAR (up.pointerInner.x, 50.0f, 1.0e-4f);
    EXPECT_NEAR (up.pointerInner.y, 50.0f - 7.4f * s, 1.0e-4f);
    EXPECT_NEAR (up.pointerOuter.y, 50.0f - 30.34f * s, 1.0e-4f);

    const auto right = painter.poseFor (5.0f / 6.0f); // 90 degrees
    EXPECT_NEAR (right.pointerOuter.x, 50.0f + 30.34f * s, 1.0e-3f);
    EXPECT_NEAR (right.pointerOuter.y, 50.0f, 1.0e-3f);
}

TEST (KnobPainter, DrawsTheArcOnlyWhereTheValueReaches)
{
    // Centred on a pixel centre, so that the sampled pixels lie wholly inside the strokes.
    auto data = layout();
    const juce::Point<float> centre (50.5f, 50.5f);
    KnobPainter painter (data, knob (false), centre);
    const auto radius = 48.0f * data.meanScale();
    // 20 lies between the pointer's radii of 7.4 and 30.34, so this samples the stroke away from
    // its ends.
    const auto pointerMiddle = 20.0f * data.meanScale();

    for (const auto scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        const auto image = paintKnob (painter, 0.5f, scale);
        EXPECT_EQ (pixel (image, at (centre, -90.0f, radius), scale), juce::Colour (0xFFFF0000)); // the arc
        EXPECT_GT (pixel (image, at (centre, -90.0f, radius + 1.5f), scale).getAlpha(), 0);       // its glow
        // At 0.5 the arc spans -135 to 0 degrees, so -90 is on it and 90 is not.
        EXPECT_EQ (pixel (image, at (centre, 90.0f, radius), scale).getAlpha(), 0); // beyond the value
        EXPECT_EQ (pixel (image, at (centre, 0.0f, pointerMiddle), scale), juce::Colour (0xFF0000FF));
        EXPECT_EQ (pixel (image, at (centre, 180.0f, pointerMiddle), scale).getAlpha(), 0);
    }

    // At 0 there is no arc; the pointer points to -135 degrees.
    const auto image = paintKnob (painter, 0.0f);
    // The same painter has just drawn an arc through this spot, so a halo kept from that paint
    // must not show either.
    EXPECT_EQ (pixel (image, at (centre, -90.0f, radius)).getAlpha(), 0);
    EXPECT_EQ (pixel (image, at (centre, -135.0f, pointerMiddle)), juce::Colour (0xFF0000FF));
}

TEST (KnobPainter, MasksAreRebuiltOnlyWhenAngleOrScaleMove)
{
    auto data = layout();
    KnobPainter painter (data, knob (false), {50.0f, 50.0f});

    paintKnob (painter, 0.5f);
    // The address of the pixel data serves as the mask's identity: the same address after a paint
    // means the mask was kept. The pointers are only compared, not dereferenced.
    const auto* halo = painter.getHalo().image.getPixelData();
    const auto* shadow = painter.getShadow().image.getPixelData();
    ASSERT_NE (halo, nullptr);
    ASSERT_NE (shadow, nullptr);

    paintKnob (painter, 0.5f);
    EXPECT_EQ (painter.getHalo().image.getPixelData(), halo);
    EXPECT_EQ (painter.getShadow().image.getPixelData(), shadow);

    // The pointer turns from 0 to 27 degrees at an unchanged scale, so the angle alone must cause
    // the new shadow.
    paintKnob (painter, 0.6f);
    EXPECT_NE (painter.getShadow().image.getPixelData(), shadow);
    // Taken again so that the next comparison is against the shadow for 0.6; with the old pointer
    // it could pass without a rebuild for the scale.
    shadow = painter.getShadow().image.getPixelData();

    paintKnob (painter, 0.6f, 2.0f);
    EXPECT_NE (painter.getShadow().image.getPixelData(), shadow);
    EXPECT_FLOAT_EQ (painter.getShadow().scale, 2.0f);
}
