#pragma once

#include "PlateLayout.h"

namespace qv::platecheck
{

/** Compares the resting and the lit photograph of the plate. The editor swaps single
    state boxes from the lit photograph into the resting one, so everything outside
    the boxes has to match; inside, every box should visibly change. */
class PlateComparison
{
public:
    struct BoxDifference
    {
        juce::String name;
        juce::Rectangle<int> pixels;
        int maxDifference = 0;
        int edgeDifference = 0; // on the box's outermost pixel ring: a step here shows as a seam
    };

    PlateComparison (const PlateLayout& layout, const juce::Image& plate0, const juce::Image& plate1);

    /** Largest difference of any colour channel between the photographs outside every state box. */
    int maxOutside = 0;
    juce::Point<int> worstPixel;
    juce::int64 pixelsOutside = 0;
    juce::int64 differingOutside = 0;
    std::vector<BoxDifference> boxes;

    /** plate0 with every state box taken from plate1: what the editor shows with every indicator lit. */
    static juce::Image composite (const juce::Image& plate0, const juce::Image& plate1,
                                  const std::vector<BoxDifference>& boxes);
};

} // namespace qv::platecheck
