#pragma once

#include "gui/porzellan/Plate.h"

#include <juce_graphics/juce_graphics.h>

namespace qv::test
{
/** An opaque image of random colours, the same for the same seed: a photograph stand-in in which
    every resampling or caching mistake shows. */
inline juce::Image noiseImage (int width, int height, juce::int64 seed)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (auto y = 0; y < height; ++y)
        for (auto x = 0; x < width; ++x)
            data.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));

    return image;
}

/** What a plate paints of a design-unit area at a scale, on an opaque image. */
inline juce::Image paintPlate (gui::porzellan::Plate& plate, juce::Rectangle<int> area, float scale)
{
    juce::Image out (juce::Image::RGB, juce::roundToInt ((float) area.getWidth() * scale),
                     juce::roundToInt ((float) area.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (out);
    g.addTransform (juce::AffineTransform::scale (scale));
    plate.paint (g, area);
    return out;
}
} // namespace qv::test
