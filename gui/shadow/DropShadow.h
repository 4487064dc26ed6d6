#pragma once

#include "PathShadow.h"

namespace qv::gui
{

/** A blurred copy of a path's shape drawn outside and under the path, moved by the offset.
    Render it before filling the path. */
class DropShadow : public PathShadow
{
public:
    DropShadow() = default;

    DropShadow (juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0)
        : PathShadow ({ShadowParameters{colour, radius, offset, spread, false}})
    {
    }

    explicit DropShadow (std::vector<ShadowParameters> newLayers)
        : PathShadow (std::move (newLayers))
    {
    }
};

} // namespace qv::gui
