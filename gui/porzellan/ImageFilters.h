#pragma once

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

namespace qv::gui::porzellan
{

/** The image operations behind the plate and the knob's soft masks: conversion to plain software
    RGB, Lanczos-3 resampling of a whole image or of one area of it, pixel copies between images and
    a Gaussian blur of a single-channel mask.

    The resampler computes every destination pixel from the source alone, so re-filtering an area
    of a scaled image gives exactly the pixels a full resample would give there. */
struct ImageFilters
{
    /** The Lanczos-3 taps of one destination pixel: source indices first, first + 1, ... */
    struct Weights
    {
        int first = 0;
        std::vector<float> weights;
    };

    /** An image that is `base` except inside the patches, each a rectangle of `lit` (flag set) or of
        `base` again (flag clear), later patches over earlier ones; `lit` has base's size. It is
        read as if it were made, without being made. */
    struct Patched
    {
        juce::Image base, lit;
        std::vector<std::pair<juce::Rectangle<int>, bool>> patches;
    };

    /** A new software RGB image of the same size with the source drawn into it unscaled; an
        invalid image for an invalid source. */
    static juce::Image toSoftwareRgb (const juce::Image& source);

    /** The normalised Lanczos-3 taps of destination index i when sourceSize pixels are scaled to
        destSize; widened by the scale factor when shrinking. Empty for sizes below 1. */
    static Weights lanczosWeights (int i, int sourceSize, int destSize);

    /** Rewrites the area of the destination (clipped to it) with the Lanczos-resampled source.
        Images of equal size are copied 1:1. Alpha, where the destination has it, becomes 255.
        From minPixelsForTwoThreads pixels on, the lower half of the area is filtered on a second
        thread; the pixels are the same either way. */
    static void resampleInto (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> area);

    /** The same from a patched image: the pixels are those resampleInto gives from the image the
        patches describe. */
    static void resampleInto (const Patched& source, juce::Image& destination, juce::Rectangle<int> area);

    /** The area of the patched image resampled to scaledSize (never a 1:1 copy), written into a
        destination that holds the scaled image's pixels from `origin` on: scaled pixel (x, y) goes
        to destination pixel (x - origin.x, y - origin.y). The area is clipped to both. */
    static void resampleInto (const Patched& source, juce::Point<int> scaledSize, juce::Image& destination,
                              juce::Point<int> origin, juce::Rectangle<int> area);

    static constexpr juce::int64 minPixelsForTwoThreads = 100000;

    /** A new software RGB image of max (width, 1) x max (height, 1) resampled from the source. */
    static juce::Image resample (const juce::Image& source, int width, int height);

    /** Copies the rectangle (clipped to both images) 1:1. Images of different pixel formats are
        converted through premultiplied ARGB; single-channel pixels become grey with their alpha. */
    static void copyRegion (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> area);

    /** Blurs a single-channel image in place with a Gaussian of the given sigma (pixels). Taps
        outside the image count as 0, so a mask fades towards the image border. Nothing happens
        for a missing image, another pixel format or sigma below 0.05. */
    static void gaussianBlur (juce::Image& mask, float sigma);
};

} // namespace qv::gui::porzellan
