/*
 * Checks the generator, the rendered pixels and the drawing of GrainTexture against fixed numbers
 * and against each other. The pixel tests read stored premultiplied values through rawPixel(), and
 * samePixels() builds on it, so two renders, or a render and a drawn canvas, must agree bit for
 * bit. Canvases start transparent, and their Graphics object goes out of scope before pixels are
 * read.
 */
#include "gui/GrainTexture.h"

#include <gtest/gtest.h>

using qv::gui::GrainTexture;

namespace
{
juce::PixelARGB rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The cast holds for ARGB images only. It reads the premultiplied bytes as stored, where
    // getPixelAt() would give an unpremultiplied colour.
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Sizes are compared first, since the loop takes its limits from a and would read outside a
    // smaller b.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (rawPixel (a, x, y).getNativeARGB() != rawPixel (b, x, y).getNativeARGB())
                return false;

    return true;
}
} // namespace

TEST (GrainTexture, GeneratorFollowsThe48BitRecurrence)
{
    // x <- (x * 0x5DEECE66D + 11) mod 2^48, the upper 32 bits of each state.
    GrainTexture::Random random (42);
    // With seed 42 the first state is 42 * 25214903917 + 11 = 1059025964525; shifted right by 16
    // bits that is 16159453. The seed enters the recurrence as it is, without scrambling.
    for (const uint32_t expected : {16159453u, 3013487599u, 3954661394u, 2279211276u})
        EXPECT_EQ (random.nextBits(), expected);

    GrainTexture::Random zero (0);
    EXPECT_DOUBLE_EQ (zero.nextSigned(), -1.0); // the first state is 11, whose upper bits are 0
}

TEST (GrainTexture, RenderedPixelsMatchTheReference)
{
    // Premultiplied (alpha, red) of a 6 x 3 texture, amount 0.5, seed 1234; red 0 means a black grain.
    const int expected[3][6][2] = {
        {{38, 38}, {36, 36}, {45, 45}, {45, 45}, {50, 50}, {38, 38}},
        {{66, 66}, {19, 19}, {0, 0}, {6, 6}, {1, 0}, {3, 3}},
        {{34, 34}, {33, 33}, {31, 31}, {4, 4}, {65, 65}, {8, 8}},
    };

    const auto image = GrainTexture::render (6, 3, 0.5f, 1234);
    ASSERT_EQ (image.getWidth(), 6);
    ASSERT_EQ (image.getHeight(), 3);

    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            const auto pixel = rawPixel (image, x, y);
            // White grains have red equal to alpha; the black grain at x 4, y 1 has alpha 1 and
            // red 0.
            EXPECT_EQ (pixel.getAlpha(), expected[y][x][0]) << x << ", " << y;
            EXPECT_EQ (pixel.getRed(), expected[y][x][1]) << x << ", " << y;
            EXPECT_EQ (pixel.getGreen(), pixel.getRed());
            EXPECT_EQ (pixel.getBlue(), pixel.getRed());
        }
    }
}

TEST (GrainTexture, DeterministicForASeed)
{
    EXPECT_TRUE (samePixels (GrainTexture::render (90, 40, 0.3f, 7), GrainTexture::render (90, 40, 0.3f, 7)));
    EXPECT_FALSE (
        samePixels (GrainTexture::render (90, 40, 0.3f, 7), GrainTexture::render (90, 40, 0.3f, 8)));
}

TEST (GrainTexture, DrawsNothingWithoutAmountOrArea)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float amount;
        bool draws;
    };

    const Case cases[] = {
        {{0, 0, 40, 20}, 0.0f, false},
        {{0, 0, 40, 20}, -0.5f, false},
        {{10, 10, 0, 20}, 1.0f, false},
        {{0, 0, 40, 20}, 1.0f, true},
    };

    for (const auto& c : cases)
    {
        juce::Image canvas (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
        GrainTexture grain;
        {
            juce::Graphics g (canvas);
            grain.draw (g, c.area, c.amount, 3);
        }

        int touched = 0, touchedBelowArea = 0;
        for (int y = 0; y < canvas.getHeight(); ++y)
        {
            for (int x = 0; x < canvas.getWidth(); ++x)
            {
                const auto alpha = canvas.getPixelAt (x, y).getAlpha();
                touched += alpha > 0 ? 1 : 0;
                // The area of the 40 x 20 cases ends at row 20, so the lower half of the canvas
                // catches grain that spills out.
                touchedBelowArea += (alpha > 0 && y >= 20) ? 1 : 0;
            }
        }

        EXPECT_EQ (touched > 0, c.draws) << c.area.toString() << " amount " << c.amount;
        EXPECT_EQ (touchedBelowArea, 0);
    }
}

TEST (GrainTexture, DrawsAtDeviceResolution)
{
    // Under a 2x transform the texture is rendered with twice the pixels, so it equals a 2x render.
    juce::Image canvas (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        // Set before draw(), which then meets a 2x context: the 20 x 10 area covers all 40 x 20
        // canvas pixels.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        GrainTexture grain;
        grain.draw (g, {0, 0, 20, 10}, 1.0f, 11);
    }

    EXPECT_TRUE (samePixels (canvas, GrainTexture::render (40, 20, 1.0f, 11)));
}
