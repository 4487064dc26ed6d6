#pragma once

#include "gui/shadow/ShadowParameters.h"

#include <juce_graphics/juce_graphics.h>

namespace qv::gui
{

/** One drop shadow of the design: colour, blur radius and offset in logical pixels.
    Controls turn it into a DropShadow (spread 0) and render it for the outline they shadow. */
struct ShadowSpec
{
    juce::Colour colour{juce::Colours::transparentBlack};
    int radius = 8;
    juce::Point<int> offset{0, 2};

    /** The same shadow as parameters of the shadow kit, with spread 0. */
    ShadowParameters toParameters (bool inner = false) const { return {colour, radius, offset, 0, inner}; }
};

} // namespace qv::gui
