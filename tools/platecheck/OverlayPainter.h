#pragma once

#include "PlateLayout.h"

namespace qv::platecheck
{

/** Draws every position of the layout over a plate photograph, so that anyone can see at a
    glance whether the artwork and the layout agree: state boxes, hit areas, windows with
    their plots and slots, knob centres with cap, dish, arc and hit circles, text anchors
    and the footer seam. */
class OverlayPainter
{
public:
    explicit OverlayPainter (const PlateLayout& layout);

    juce::Image paint (const juce::Image& plate) const;

private:
    const PlateLayout& layout;
};

} // namespace qv::platecheck
