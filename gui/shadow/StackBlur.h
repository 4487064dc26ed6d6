#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qv::gui
{

/** In-place blur of single-channel images with a triangular (stack) kernel.

    A radius r weighs the neighbours at distance d by (r + 1 - d), d = 0 ... r, in both directions.
    The kernel is applied as two running box sums per direction, so the cost per pixel does not
    depend on the radius. Pixels beyond the image edge repeat the edge pixel. */
class StackBlur
{
public:
    /** Blurs a SingleChannel image in place; other formats and radii below 1 are left alone. */
    static void blurSingleChannel (juce::Image& image, int radius);

    /** Blurs one strided line of 8-bit values in place; scratch must hold at least count values. */
    static void blurLine (juce::uint8* line, int count, int stride, int radius, juce::uint32* scratch);
};

} // namespace qv::gui
