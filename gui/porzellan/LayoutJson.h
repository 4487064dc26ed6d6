#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace qv::gui::porzellan
{

/** Readers for the values of the layout description. A value of the wrong kind counts as absent:
    numbers exclude true/false, rectangles are [x0, y0, x1, y1] and points [x, y]. */
struct LayoutJson
{
    /** True for an array of exactly n elements that are all numbers. */
    static bool isNumberArray (const juce::var& value, int n);

    static bool isNumber (const juce::var& value);

    /** The number as a float, limited to the float range, or the default when the value is not a
        number or is NaN. */
    static float readNumber (const juce::var& value, float defaultValue);

    /** The number truncated towards zero and limited to the int range, or the default when the value
        is not a number. */
    static int readInteger (const juce::var& value, int defaultValue);

    /** The text, or empty when the value is not a string. */
    static juce::String readString (const juce::var& value);

    /** [x, y], or (0, 0) when the value is not an array of exactly two numbers. */
    static juce::Point<float> readPoint (const juce::var& value);

    /** [x0, y0, x1, y1] as (x0, y0, x1 - x0, y1 - y0), or the empty rectangle when the value is not
        an array of exactly four numbers. */
    static juce::Rectangle<float> readRect (const juce::var& value);

    /** Follows a dotted path such as "threshold_marker.y0" through nested objects; the absent (void)
        value as soon as a segment is missing or a step is not an object. */
    static juce::var pathValue (const juce::var& object, const juce::String& path);

    /** Why JSON text must not reach the framework's parser, or empty when it may. The parser
        accumulates integer digits in 64 bits and exponent digits in an int without a bound, and
        recurses once per nesting level, so a digit run of more than 18 digits, an exponent of more than
        4 digits or nesting deeper than maxNesting is refused up front. */
    static juce::String reasonNotToParse (const juce::String& text);

    static constexpr int maxNesting = 200;
};

} // namespace qv::gui::porzellan
