/*
 * Tests a stack blur on raw bytes and on images, then drop and inner shadows painted into
 * transparent images whose alpha is read back. The shadow tests with pixel checks share one
 * rounded box, from 30 to 70 both ways on a 100 by 100 canvas, so each probed pixel has a known
 * distance from its edges. The caching tests count renders with getNumRenders instead of looking
 * at pixels.
 */
#include "gui/shadow/DropShadow.h"
#include "gui/shadow/InnerShadow.h"
#include "gui/shadow/StackBlur.h"

#include <gtest/gtest.h>

using namespace qv::gui;

namespace
{
juce::Path roundedBox()
{
    juce::Path path;
    path.addRoundedRectangle (juce::Rectangle<float> (30, 30, 40, 40), 8.0f);
    return path;
}

juce::Image canvas()
{
    // Cleared to transparent, so any alpha found later was put there by the shadow.
    return juce::Image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}
} // namespace

TEST (StackBlur, ImpulseSpreadsIntoATriangle)
{
    // Radius 2 weighs distances 0, 1, 2 by 3, 2, 1 (of 9).
    juce::uint8 line[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    juce::uint32 scratch[9];
    StackBlur::blurLine (line, 9, 1, 2, scratch);

    // 255 times 1, 2 and 3 ninths is 28.3, 56.7 and 85, so the blur must round to nearest: cutting
    // off would give 56 instead of 57.
    const juce::uint8 expected[9] = {0, 0, 28, 57, 85, 57, 28, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (line[i], expected[i]) << i;
}

TEST (StackBlur, ImageBlurKeepsFlatAreasAndSkipsOtherFormats)
{
    juce::Image flat (juce::Image::SingleChannel, 30, 20, false, juce::SoftwareImageType());
    flat.clear (flat.getBounds(), juce::Colour (0x80000000));
    StackBlur::blurSingleChannel (flat, 6);
    // The corners keep their value only if the blur does not count pixels beyond the border as
    // empty, which would fade them.
    EXPECT_EQ (flat.getPixelAt (0, 0).getAlpha(), 0x80);
    EXPECT_EQ (flat.getPixelAt (29, 19).getAlpha(), 0x80);

    juce::Image dot (juce::Image::SingleChannel, 21, 21, true, juce::SoftwareImageType());
    dot.setPixelAt (10, 10, juce::Colours::white);
    // createCopy duplicates the pixels; a plain juce::Image copy would share them with dot, which
    // is blurred further down.
    auto untouched = dot.createCopy();
    StackBlur::blurSingleChannel (untouched, 0);
    EXPECT_EQ (untouched.getPixelAt (10, 10).getAlpha(), 255);

    StackBlur::blurSingleChannel (dot, 4);
    EXPECT_LT (dot.getPixelAt (10, 10).getAlpha(), 255);
    EXPECT_EQ (dot.getPixelAt (13, 10).getAlpha(), dot.getPixelAt (7, 10).getAlpha()); // symmetric
    EXPECT_EQ (dot.getPixelAt (10, 13).getAlpha(), dot.getPixelAt (10, 7).getAlpha());
    EXPECT_EQ (dot.getPixelAt (10, 13).getAlpha(), dot.getPixelAt (13, 10).getAlpha()); // same both ways

    juce::Image argb (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    argb.setPixelAt (4, 4, juce::Colours::white);
    // Any real blur of radius 3 would lower the lone white pixel, so a full alpha afterwards shows
    // that the ARGB image was left alone.
    StackBlur::blurSingleChannel (argb, 3);
    EXPECT_EQ (argb.getPixelAt (4, 4).getAlpha(), 255);
}

TEST (PathShadow, DropShadowLiesOutsideAndUnderThePathMovedByItsOffset)
{
    auto image = canvas();
    DropShadow shadow (juce::Colours::black, 6, {0, 6});
    {
        juce::Graphics g (image);
        shadow.render (g, roundedBox());
    }

    // The box ends at 70 and its shadow, moved by 6, at 76, so row 74 is outside the box but still
    // under the moved shape. Row 26 lies 10 above the moved top edge at 36.
    EXPECT_GT (alphaAt (image, 50, 74), 60); // just below the box, where the offset pushes it
    EXPECT_GT (alphaAt (image, 50, 74), alphaAt (image, 50, 26)); // more below than above
    EXPECT_GT (alphaAt (image, 50, 50), 200); // under the path (the caller paints over it)
    EXPECT_EQ (alphaAt (image, 5, 5), 0);     // far away: nothing
    // Row 95 is well past 82, the moved bottom edge at 76 plus the radius of 6.
    EXPECT_EQ (alphaAt (image, 50, 95), 0);
}

TEST (PathShadow, InnerShadowStaysInsideThePath)
{
    auto image = canvas();
    InnerShadow shadow (juce::Colours::black, 4, {0, 2});
    {
        juce::Graphics g (image);
        shadow.render (g, roundedBox());
    }

    for (const auto& outside : {juce::Point<int> (50, 28), juce::Point<int> (28, 50),
                                juce::Point<int> (50, 72), juce::Point<int> (5, 5)})
        EXPECT_EQ (alphaAt (image, outside.x, outside.y), 0) << outside.toString();

    // With an offset of 2 the unshaded opening starts at row 32, so row 31 is in shadow even
    // before blurring. At the bottom the opening reaches 72, past the box itself, and row 68 only
    // gets the soft fringe.
    EXPECT_GT (alphaAt (image, 50, 31), 100);                     // inside, at the top edge
    EXPECT_GT (alphaAt (image, 50, 31), alphaAt (image, 50, 68)); // offset down: stronger at the top
    EXPECT_EQ (alphaAt (image, 50, 50), 0);                       // the middle stays clear
}

TEST (PathShadow, RerendersOnlyWhenShapeOrScaleChanges)
{
    // All renders pile up on this one canvas, which is harmless because only the render count is
    // checked.
    auto image = canvas();
    DropShadow shadow (juce::Colours::black, 5, {0, 2});

    const auto renderWith = [&] (const juce::Path& path, float scale)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        shadow.render (g, path);
    };

    renderWith (roundedBox(), 1.0f);
    renderWith (roundedBox(), 1.0f);
    EXPECT_EQ (shadow.getNumRenders(), 1);

    auto moved = roundedBox();
    // A move by whole pixels changes the position but not the shape, so the cached shadow still
    // fits.
    moved.applyTransform (juce::AffineTransform::translation (7.0f, -3.0f));
    renderWith (moved, 1.0f);
    EXPECT_EQ (shadow.getNumRenders(), 1);

    // Colour and offset are applied when the cached shadow is drawn, so changing them must not
    // cost a render.
    shadow.setColour (juce::Colours::red);
    shadow.setOffset ({1, 1});
    renderWith (moved, 1.0f);
    EXPECT_EQ (shadow.getNumRenders(), 1);

    // The shadow is cached at device resolution, so a new scale needs a new one even for the same
    // path.
    renderWith (moved, 2.0f);
    EXPECT_EQ (shadow.getNumRenders(), 2);

    juce::Path larger;
    larger.addRoundedRectangle (juce::Rectangle<float> (30, 30, 44, 40), 8.0f);
    renderWith (larger, 2.0f);
    EXPECT_EQ (shadow.getNumRenders(), 3);

    shadow.setRadius (9);
    renderWith (larger, 2.0f);
    EXPECT_EQ (shadow.getNumRenders(), 4);
}

TEST (PathShadow, ShadowFollowsThePathAtDeviceScale)
{
    // The same shadow drawn at 2x lands where the 1x one does, scaled.
    auto small = juce::Image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());
    auto big = juce::Image (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    // Two separate shadows, so that neither draws from what the other has cached.
    DropShadow a (juce::Colours::black, 6, {0, 6}), b (juce::Colours::black, 6, {0, 6});
    {
        juce::Graphics g (small);
        a.render (g, roundedBox());
    }
    {
        juce::Graphics g (big);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        b.render (g, roundedBox());
    }

    // Each 1x pixel is compared with the one at twice its coordinates; 12 alpha levels are allowed
    // because the two blurs are sampled at different resolutions.
    for (const auto& p : {juce::Point<int> (50, 74), juce::Point<int> (50, 80), juce::Point<int> (25, 50),
                          juce::Point<int> (50, 50)})
        EXPECT_NEAR (alphaAt (small, p.x, p.y), alphaAt (big, p.x * 2, p.y * 2), 12) << p.toString();
}

TEST (PathShadow, ResizeReRendersOnlyWhenTheShapeChanges)
{
    // A window-sized panel at 2x with the largest theme radius, as during a window resize.
    // (Its cost is measured in bench/, not here.)
    juce::Image image (juce::Image::ARGB, 1280, 992, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    DropShadow shadow (juce::Colours::black.withAlpha (0.25f), 24, {0, 10});

    for (int step = 0; step < 10; ++step)
    {
        juce::Path panel;
        // Widths run from 560 to 569, a new shape at each step, hence ten renders.
        panel.addRoundedRectangle (juce::Rectangle<float> (20, 20, 560.0f + (float) step, 420), 14.0f);
        shadow.render (g, panel);
    }
    EXPECT_EQ (shadow.getNumRenders(), 10);

    juce::Path panel;
    // The same shape as the last step above, so even the first of these paints finds it cached and
    // the count stays at 10.
    panel.addRoundedRectangle (juce::Rectangle<float> (20, 20, 569, 420), 14.0f);
    for (int step = 0; step < 10; ++step)
        shadow.render (g, panel);
    EXPECT_EQ (shadow.getNumRenders(), 10) << "repainting the same shape reuses the cached shadow";
}
