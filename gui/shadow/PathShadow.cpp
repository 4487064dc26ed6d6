/*
 * Paints soft shadows for a path from blurred alpha images that are kept between paints. Rendering
 * first moves the path to a position near the origin and compares it, together with the scale,
 * with what the cached masks were made from; a mismatch or the dirty flag rebuilds one mask per
 * layer. Drawing then tints a mask if its colour is out of date and places it in device pixels.
 * Layers and masks share their indices, so the rebuild check must come before the drawing loop.
 */
#include "PathShadow.h"

#include "StackBlur.h"

#include <cmath>

namespace qv::gui
{

PathShadow::PathShadow (std::vector<ShadowParameters> newLayers)
    : layers (std::move (newLayers))
{
}

// Leaves the masks valid, because drawLayer notices the new colour and tints the existing alpha
// again. An index past the last layer is ignored.
void PathShadow::setColour (juce::Colour colour, size_t layerIndex)
{
    if (layerIndex < layers.size())
        layers[layerIndex].colour = colour;
}

void PathShadow::setOffset (juce::Point<int> offset, size_t layerIndex)
{
    if (layerIndex < layers.size())
        layers[layerIndex].offset = offset;
}

void PathShadow::setRadius (int radius, size_t layerIndex)
{
    if (layerIndex < layers.size() && layers[layerIndex].radius != radius)
    {
        // The radius is baked into the blurred alpha, so a real change has to force a rebuild at
        // the next render.
        layers[layerIndex].radius = radius;
        dirty = true;
    }
}

void PathShadow::render (juce::Graphics& g, const juce::Path& path)
{
    const auto bounds = path.getBounds();

    // A path without width or height, such as a straight horizontal line, casts no shadow.
    if (layers.empty() || bounds.isEmpty())
        return;

    // The lower limit keeps the divisions by scale away from zero and the upper one bounds the
    // mask size; at a factor of 10 the masks are made at 8 and enlarged when drawn.
    const auto scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // Masks are kept relative to the path's top-left, snapped to the device grid, so a path that only
    // moved by whole device pixels finds the same shape in the cache.
    const juce::Point<int> deviceOrigin ((int) std::floor (bounds.getX() * scale),
                                         (int) std::floor (bounds.getY() * scale));
    // With a left edge at 10.25 and scale 2 the origin is floor(20.5) = 20, so the shape moves by
    // 10 and starts at 0.25. At 10.75 the origin is 21, the move 10.5, and the shape starts at
    // 0.25 again.
    auto shape = path;
    shape.applyTransform (juce::AffineTransform::translation (-(float) deviceOrigin.x / scale,
                                                              -(float) deviceOrigin.y / scale));

    if (dirty || scale != cachedScale || shape != cachedShape)
        rebuild (shape, scale);

    for (size_t i = 0; i < layers.size(); ++i)
        drawLayer (g, path, layers[i], masks[i], deviceOrigin, scale);
}

void PathShadow::rebuild (const juce::Path& shape, float scale)
{
    masks.clear();

    for (const auto& layer : layers)
        masks.push_back (renderMask (shape, layer, scale));

    cachedShape = shape;
    cachedScale = scale;
    dirty = false;
    ++numRenders;
}

PathShadow::Mask PathShadow::renderMask (const juce::Path& shape, const ShadowParameters& layer,
                                         float scale) const
{
    const auto blur = std::max (0, juce::roundToInt ((float) layer.radius * scale));
    const auto spread = layer.inner ? 0.0f : std::max (0.0f, (float) layer.spread);

    // Inner layers also need room for the offset, because the shape outside the path is moved into it.
    const auto offsetRoom =
        layer.inner ? (float) std::max (std::abs (layer.offset.x), std::abs (layer.offset.y)) : 0.0f;
    // Blurring carries alpha outwards by up to its radius, so a smaller margin would cut off the
    // soft edge. A drop layer with radius 8 and spread 2 at scale 1.5 gets 12 + 3 + 2 = 17 pixels
    // per side.
    const auto margin = blur + (int) std::ceil ((spread + offsetRoom) * scale) + 2;

    const auto bounds = shape.getBounds(); // starts within one device pixel of (0, 0)
    const auto width = (int) std::ceil (bounds.getRight() * scale) + 2 * margin;
    const auto height = (int) std::ceil (bounds.getBottom() * scale) + 2 * margin;

    juce::Image image (juce::Image::SingleChannel, std::max (width, 1), std::max (height, 1), true,
                       juce::SoftwareImageType());
    {
        // The enclosing scope ends this context before the pixels are accessed directly below.
        juce::Graphics mg (image);
        const auto toMask = juce::AffineTransform::scale (scale).translated ((float) margin, (float) margin);
        mg.setColour (juce::Colours::white);
        mg.fillPath (shape, toMask);

        // The stroke is centred on the outline, so half its width falls outside: a spread of 3
        // strokes 6 wide and grows the shape by 3.
        if (spread > 0.0f)
            mg.strokePath (shape, juce::PathStrokeType (2.0f * spread), toMask);
    }

    if (layer.inner)
    {
        // Inverting before the blur makes the surroundings opaque and the interior clear, so the
        // blur bleeds inwards across the outline.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                *data.getPixelPointer (x, y) = juce::uint8 (255 - *data.getPixelPointer (x, y));
    }

    StackBlur::blurSingleChannel (image, blur);
    // The coloured image stays invalid here, which makes drawLayer tint the mask on first use.
    return {image, {}, {}, {-margin, -margin}};
}

void PathShadow::colourMask (Mask& mask, juce::Colour colour)
{
    const juce::Image::BitmapData source (mask.alpha, juce::Image::BitmapData::readOnly);
    mask.coloured =
        juce::Image (juce::Image::ARGB, source.width, source.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData target (mask.coloured, juce::Image::BitmapData::writeOnly);
    const auto premultiplied = colour.getPixelARGB();

    for (int y = 0; y < source.height; ++y)
    {
        const auto* in = source.getLinePointer (y);
        auto* out = target.getLinePointer (y);

        for (int x = 0; x < source.width; ++x)
        {
            // The colour is already premultiplied, so scaling all four components by the mask
            // keeps it so: 0 gives a transparent pixel, 255 the colour unchanged.
            auto pixel = premultiplied;
            pixel.multiplyAlpha (in[x * source.pixelStride]);
            *reinterpret_cast<juce::PixelARGB*> (out + x * target.pixelStride) = pixel;
        }
    }

    mask.colouredWith = colour;
}

void PathShadow::drawLayer (juce::Graphics& g, const juce::Path& path, const ShadowParameters& layer,
                            Mask& mask, juce::Point<int> deviceOrigin, float scale)
{
    if (layer.colour.isTransparent() || !mask.alpha.isValid())
        return;

    // Drawing a ready-coloured image at a whole-pixel position is a plain blend, much cheaper than
    // filling through an alpha mask on every paint.
    if (!mask.coloured.isValid() || mask.colouredWith != layer.colour)
        colourMask (mask, layer.colour);

    // Confines the inner layer's clip and the opacity to this layer; otherwise they would affect
    // later drawing.
    const juce::Graphics::ScopedSaveState state (g);

    if (layer.inner)
        g.reduceClipRegion (path);

    // The offset is snapped to whole device pixels too, so the image lands on the pixel grid.
    const juce::Point<int> deviceOffset (juce::roundToInt ((float) layer.offset.x * scale),
                                         juce::roundToInt ((float) layer.offset.y * scale));
    // Positions add up in device pixels and are divided once: origin 20, mask position -17 and
    // offset 3 give 6, which is 4 logical pixels at scale 1.5.
    const auto topLeft = (deviceOrigin + mask.devicePosition + deviceOffset).toFloat() / scale;
    g.setOpacity (1.0f);
    g.drawImageTransformed (mask.coloured,
                            juce::AffineTransform::scale (1.0f / scale).translated (topLeft.x, topLeft.y));
}

} // namespace qv::gui
