#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qv::gui::porzellan
{

/** A blurred alpha mask of a path, rendered once at a device scale and then painted in any colour:
    the knob's arc glow and pointer shadow. */
struct SoftMask
{
    /** Renders the path into a single-channel image covering its bounds plus room for the blur
        (blurRadius in the path's units) at deviceScale pixels per unit, clamped to 0.25...8. */
    void build (const juce::Path& path, float blurRadius, float deviceScale);

    /** Paints the colour through the mask at its region moved by the offset. Nothing without a mask. */
    void draw (juce::Graphics& g, juce::Colour colour, juce::Point<float> offset) const;

    bool isEmpty() const noexcept { return !image.isValid(); }

    juce::Image image;
    juce::Rectangle<float> region; // in the path's coordinates
    float scale = 1.0f;

    /** Largest mask the painter renders; a bigger one (a broken layout) is left empty. */
    static constexpr int maxPixels = 4096 * 4096;
};

} // namespace qv::gui::porzellan
