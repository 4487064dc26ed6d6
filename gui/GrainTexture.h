#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace qv::gui
{

/** A texture of fine horizontal streaks in white and black at low alpha, drawn over an area at
    device resolution. The image is cached and rebuilt only when the size, amount or seed changes.
    Owned by the component that draws it. */
class GrainTexture
{
public:
    /** Draws the texture over the area; does nothing when amount is not above 0 or the area is empty. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, float amount, int seed);

    /** The texture image for a device size, as draw() caches it. Pixels are premultiplied ARGB. */
    static juce::Image render (int width, int height, float amount, int seed);

    /** The 48-bit linear congruential generator behind the texture (also used by the knob face). */
    class Random
    {
    public:
        explicit Random (int seed) noexcept;

        /** Advances the state and returns a value in -1 ... 1. */
        double nextSigned() noexcept;

        /** Advances the state and returns its upper 32 of 48 bits. */
        uint32_t nextBits() noexcept;

    private:
        uint64_t state;
    };

private:
    juce::Image image;
    float cachedAmount = 0.0f;
    int cachedSeed = 0;
};

} // namespace qv::gui
