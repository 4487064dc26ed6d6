#pragma once

#include "ShadowParameters.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace qv::gui
{

/** Renders a list of shadow layers for a path and caches the blurred masks.

    Each layer's mask is rendered at the context's device resolution. The masks are rebuilt only
    when the path's shape or the device scale changes; moving the path by whole device pixels, or
    changing a layer's colour or offset, reuses them. Drop layers are drawn unclipped (callers paint
    the path over them); inner layers are clipped to the path. */
class PathShadow
{
public:
    PathShadow() = default;
    explicit PathShadow (std::vector<ShadowParameters> layers);

    void render (juce::Graphics& g, const juce::Path& path);

    void setColour (juce::Colour colour, size_t layerIndex = 0);
    void setOffset (juce::Point<int> offset, size_t layerIndex = 0);
    void setRadius (int radius, size_t layerIndex = 0);

    const std::vector<ShadowParameters>& getLayers() const noexcept { return layers; }

    /** How often the masks were rendered; for checking the cache. */
    int getNumRenders() const noexcept { return numRenders; }

private:
    struct Mask
    {
        juce::Image alpha;    // blurred single-channel shape
        juce::Image coloured; // alpha in the layer's colour, premultiplied; redone when the colour changes
        juce::Colour colouredWith;
        juce::Point<int> devicePosition; // top-left relative to the path's snapped device origin
    };

    void rebuild (const juce::Path& shape, float scale);
    Mask renderMask (const juce::Path& shape, const ShadowParameters& layer, float scale) const;
    static void colourMask (Mask& mask, juce::Colour colour);
    static void drawLayer (juce::Graphics& g, const juce::Path& path, const ShadowParameters& layer,
                           Mask& mask, juce::Point<int> deviceOrigin, float scale);

    std::vector<ShadowParameters> layers;
    std::vector<Mask> masks;
    juce::Path cachedShape;
    float cachedScale = 0.0f;
    bool dirty = true;
    int numRenders = 0;
};

} // namespace qv::gui
