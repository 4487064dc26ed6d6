#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::core::NumberText;

TEST (NumberText, readsStoredNumbersWithoutExponentOverflow)
{
    const struct
    {
        juce::var value;
        double expected;
    } cases[] = {
        {-18.5, -18.5},
        {4, 4.0},
        {juce::var ("1.5"), 1.5},
        {juce::var (" -2e3 "), -2000.0},
        {juce::var ("abc"), 0.0},
        {juce::var ("1e-5"), 1e-5},
        // The framework's reader overflows an int on exponents this long.
        {juce::var ("1e6666666666"), HUGE_VAL},
        {juce::var ("-1e+00000000009999999999"), -HUGE_VAL},
        {juce::var ("3e-99999999999"), 0.0},
    };

    for (const auto& c : cases)
        EXPECT_EQ (NumberText::toDouble (c.value), c.expected) << c.value.toString();
}
