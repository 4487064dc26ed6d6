#pragma once

#include "PathShadow.h"

namespace qv::gui
{

/** A shadow cast into the path from its edges, moved by the offset, drawn inside the path only.
    Render it after filling the path. */
class InnerShadow : public PathShadow
{
public:
    InnerShadow() = default;

    InnerShadow (juce::Colour colour, int radius, juce::Point<int> offset = {}, int spread = 0)
        : PathShadow ({ShadowParameters{colour, radius, offset, spread, true}})
    {
    }
};

} // namespace qv::gui
