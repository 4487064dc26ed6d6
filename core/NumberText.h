#pragma once

#include <juce_core/juce_core.h>

namespace qv::core
{

/** Reads a stored number (host state, preset files) as a double without the framework's text reader
    ever seeing an exponent it cannot hold: that reader collects exponent digits in an int, which
    overflows on text such as "1e6666666666". Such exponents give infinity (or 0 when negative),
    which callers treat like any other value beyond their range or not finite. */
struct NumberText
{
    static double toDouble (const juce::var& value);
};

} // namespace qv::core
