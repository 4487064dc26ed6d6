/*
 * Measures how two photographs of the plate differ, separately outside and inside the layout's
 * state boxes. The constructor does all the measuring: it converts the boxes to pixels, marks them
 * in a mask, scans the whole image for the outside figures and then scans each box. Its loops run
 * over plate0's size, so plate1 must be at least as large. The static composite reuses the pixel
 * rectangles found here, which fit only images of that same size.
 */
#include "PlateComparison.h"

namespace qv::platecheck
{
namespace
{
// Alpha is ignored. For (10, 20, 30) against (12, 15, 30) the channel differences are 2, 5 and 0,
// so the result is 5.
int channelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}
} // namespace

PlateComparison::PlateComparison (const PlateLayout& layout, const juce::Image& plate0,
                                  const juce::Image& plate1)
{
    auto w = plate0.getWidth(), h = plate0.getHeight();
    for (auto& b : layout.stateBoxes)
        boxes.push_back ({b.name, layout.toPixels (b.rect, w, h), 0});

    // One byte per pixel, row by row. Overlapping boxes just set the same byte again, and toPixels
    // clips to the image, so the index stays in range.
    std::vector<uint8_t> inBox ((size_t) (w * h), 0);
    for (auto& b : boxes)
        for (auto y = b.pixels.getY(); y < b.pixels.getBottom(); ++y)
            for (auto x = b.pixels.getX(); x < b.pixels.getRight(); ++x)
                inBox[(size_t) (y * w + x)] = 1;

    const juce::Image::BitmapData d0 (plate0, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData d1 (plate1, juce::Image::BitmapData::readOnly);

    for (auto y = 0; y < h; ++y)
        for (auto x = 0; x < w; ++x)
        {
            auto diff = channelDifference (d0.getPixelColour (x, y), d1.getPixelColour (x, y));
            if (inBox[(size_t) (y * w + x)] != 0)
                continue;
            ++pixelsOutside;
            if (diff > 0)
                ++differingOutside;
            // The strict comparison keeps the first pixel in row order when several tie; with no
            // difference at all worstPixel stays at the origin.
            if (diff > maxOutside)
            {
                maxOutside = diff;
                worstPixel = {x, y};
            }
        }

    for (auto& b : boxes)
        for (auto y = b.pixels.getY(); y < b.pixels.getBottom(); ++y)
            for (auto x = b.pixels.getX(); x < b.pixels.getRight(); ++x)
            {
                auto diff = channelDifference (d0.getPixelColour (x, y), d1.getPixelColour (x, y));
                b.maxDifference = juce::jmax (b.maxDifference, diff);
                // Right and bottom are exclusive, hence the - 1: a box at x = 10 with width 4 has
                // its edge columns at 10 and 13.
                auto onEdge = x == b.pixels.getX() || y == b.pixels.getY() || x == b.pixels.getRight() - 1 ||
                              y == b.pixels.getBottom() - 1;
                if (onEdge)
                    b.edgeDifference = juce::jmax (b.edgeDifference, diff);
            }
}

juce::Image PlateComparison::composite (const juce::Image& plate0, const juce::Image& plate1,
                                        const std::vector<BoxDifference>& boxes)
{
    // JUCE images share their pixel data, and convertedToFormat returns the same image when the
    // format already matches. Without createCopy the writes below could reach the caller's plate0.
    auto out = plate0.createCopy().convertedToFormat (juce::Image::RGB);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const juce::Image::BitmapData src (plate1, juce::Image::BitmapData::readOnly);
    for (auto& b : boxes)
        for (auto y = b.pixels.getY(); y < b.pixels.getBottom(); ++y)
            for (auto x = b.pixels.getX(); x < b.pixels.getRight(); ++x)
                dst.setPixelColour (x, y, src.getPixelColour (x, y));
    return out;
}

} // namespace qv::platecheck
