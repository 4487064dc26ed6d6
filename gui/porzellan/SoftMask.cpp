/*
 * Turns a path into a blurred alpha image once, so that a later draw only fills a colour through
 * it. build records the scale and region along with the image, and draw uses them to undo the
 * mapping from path units to pixels.
 */
#include "SoftMask.h"

#include "ImageFilters.h"

#include <cmath>

namespace qv::gui::porzellan
{

void SoftMask::build (const juce::Path& path, float blurRadius, float deviceScale)
{
    scale = juce::jlimit (0.25f, 8.0f, std::isfinite (deviceScale) ? deviceScale : 1.0f);
    const auto blur = std::isfinite (blurRadius) ? std::max (blurRadius, 0.0f) : 0.0f;
    // Two device pixels plus three blur radii on each side, in path units: scale 2 and blur 4 give
    // 1 + 12 = 13.
    const auto margin = 2.0f / scale + 3.0f * blur;

    const auto bounds = path.getBounds();
    region = {bounds.getX() - margin, bounds.getY() - margin,
              std::max (bounds.getWidth() + 2.0f * margin, 0.0f),
              std::max (bounds.getHeight() + 2.0f * margin, 0.0f)};

    const auto width = std::max (std::ceil ((double) scale * region.getWidth()), 1.0);
    const auto height = std::max (std::ceil ((double) scale * region.getHeight()), 1.0);

    // The negated test also catches a NaN size, and it runs on doubles before the casts to int
    // below.
    if (!(width * height <= (double) maxPixels))
    {
        image = {};
        return;
    }

    image =
        juce::Image (juce::Image::SingleChannel, (int) width, (int) height, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path, juce::AffineTransform::scale (scale).translated (-region.getX() * scale,
                                                                           -region.getY() * scale));
    }

    ImageFilters::gaussianBlur (image, blur * scale);
}

void SoftMask::draw (juce::Graphics& g, juce::Colour colour, juce::Point<float> offset) const
{
    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // The inverse of build's transform, with the offset added in path units.
    g.reduceClipRegion (image, juce::AffineTransform::scale (1.0f / scale)
                                   .translated (region.getX() + offset.x, region.getY() + offset.y));
    g.setColour (colour);
    g.fillAll();
}

} // namespace qv::gui::porzellan
