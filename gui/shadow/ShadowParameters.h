#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qv::gui
{

/** One layer of a path shadow, in logical pixels.

    A drop shadow is the blurred shape of the path, moved by the offset and drawn under the path; an
    inner shadow is the blurred shape of everything outside the path, moved by the offset and drawn
    inside the path only. A positive spread grows a drop shadow's shape before blurring; inner
    layers and negative values ignore it. */
struct ShadowParameters
{
    juce::Colour colour{juce::Colours::black};
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;
    bool inner = false;
};

} // namespace qv::gui
