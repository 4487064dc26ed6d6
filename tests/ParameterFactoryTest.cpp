/*
 * Checks the display text, text parsing, travel curves and ranges that ParameterFactory gives its
 * parameters. One table drives the formatters through textFor, which picks a formatter by a string
 * tag. Parsing is tested directly through textToHz and again through a built parameter, where the
 * range adds its limits.
 */
#include "core/ParameterFactory.h"

#include <gtest/gtest.h>

using qv::core::ParameterFactory;

namespace
{
struct TextCase
{
    const char* maker;
    float value;
    const char* expected;
};

juce::String textFor (const TextCase& c)
{
    // Wrapped in a juce::String so that the comparisons below compare characters; == on two plain
    // char pointers would compare addresses.
    const juce::String maker (c.maker);
    if (maker == "db")
        return ParameterFactory::dbToText (c.value);
    if (maker == "ms")
        return ParameterFactory::msToText (c.value);
    if (maker == "hz")
        return ParameterFactory::hzToText (c.value, 20.0f, "off");
    if (maker == "ratio")
        return ParameterFactory::ratioToText (c.value);
    // Any tag not matched above ends up here, so a misspelt one in the table shows up as a
    // percentage text that does not match.
    return ParameterFactory::percentToText (c.value);
}
} // namespace

TEST (ParameterFactory, valueToTextFollowsEachKindsRule)
{
    // Rows sit on both sides of each switch in precision: 9.96 ms is below 10, keeps one decimal
    // and rounds to 10.0, while 10 ms has none. Just above the minimum, 20.04 Hz still reads as
    // off but 20.1 Hz does not.
    const TextCase cases[] = {
        {"db", -18.0f, "-18.0 dB"}, {"db", 0.0f, "0.0 dB"},      {"db", 1.5f, "1.5 dB"},
        {"ms", 0.1f, "0.10 ms"},    {"ms", 0.5f, "0.50 ms"},     {"ms", 5.0f, "5.0 ms"},
        {"ms", 9.96f, "10.0 ms"},   {"ms", 10.0f, "10 ms"},      {"ms", 150.0f, "150 ms"},
        {"hz", 20.0f, "off"},       {"hz", 20.04f, "off"},       {"hz", 20.1f, "20 Hz"},
        {"hz", 999.4f, "999 Hz"},   {"hz", 1000.0f, "1.0 kHz"},  {"ratio", 4.0f, "4.0:1"},
        {"ratio", 20.0f, "20.0:1"}, {"percent", 99.5f, "100 %"}, {"percent", 0.0f, "0 %"},
        {"percent", 40.4f, "40 %"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (c), juce::String (c.expected)) << c.maker << " " << c.value;
}

TEST (ParameterFactory, hzWithoutOffTextNeverShowsOff)
{
    EXPECT_EQ (ParameterFactory::hzToText (20.0f, 20.0f, {}), "20 Hz");
}

TEST (ParameterFactory, hzTextToValueParsesUnitsCommasAndOffText)
{
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        {"1.5k", 1500.0f},  {"2,5 kHz", 2500.0f}, {"OFF", 20.0f}, {"off", 20.0f},
        {"100 Hz", 100.0f}, {"  250  ", 250.0f},  {"abc", 0.0f},  {"", 0.0f},
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ParameterFactory::textToHz (c.text, 20.0f, "off"), c.expected) << c.text;

    auto hz = ParameterFactory::makeHz ("scHpf", 1, "SC Filter", 20.0f, 500.0f, 20.0f, "off");
    // getValueForText is called through the base class and returns a normalised position, which
    // convertFrom0to1 turns back into hertz.
    const juce::AudioProcessorParameter& asHostSeesIt = *hz;
    EXPECT_FLOAT_EQ (hz->convertFrom0to1 (asHostSeesIt.getValueForText ("1.5k")), 500.0f)
        << "the range clamps";
    EXPECT_FLOAT_EQ (hz->convertFrom0to1 (asHostSeesIt.getValueForText ("garbage")), 20.0f)
        << "unparseable is the minimum";
}

TEST (ParameterFactory, skewPutsTheCentreAtMidTravel)
{
    // 5 is the arithmetic middle of 0 to 10, so the travel is linear and the skew is 1.
    EXPECT_FLOAT_EQ (ParameterFactory::skewForCentre (0.0f, 10.0f, 5.0f), 1.0f);

    auto attack = ParameterFactory::makeMs ("attack", 1, "Attack", 0.1f, 100.0f, 10.0f, 10.0f);
    EXPECT_NEAR (attack->convertFrom0to1 (0.5f), 10.0f, 0.01f);

    auto hz = ParameterFactory::makeHz ("scHpf", 1, "SC Filter", 20.0f, 500.0f, 20.0f, "off");
    // No centre is passed to makeHz; 100 is the geometric mean of the ends, the square root of 20
    // times 500.
    EXPECT_NEAR (hz->convertFrom0to1 (0.5f), 100.0f, 0.1f);

    auto ratio = ParameterFactory::makeRatio ("ratio", 1, "Ratio", 1.0f, 20.0f, 4.0f, 4.0f);
    EXPECT_NEAR (ratio->convertFrom0to1 (0.5f), 4.0f, 0.01f);
}

TEST (ParameterFactory, rangesAndIdentities)
{
    auto percent = ParameterFactory::makePercent ("mix", 1, "Mix", 100.0f);
    EXPECT_EQ (percent->range.start, 0.0f);
    EXPECT_EQ (percent->range.end, 100.0f);
    EXPECT_FLOAT_EQ (percent->range.interval, 0.1f);

    auto bypass = ParameterFactory::makeBypass();
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());

    auto db = ParameterFactory::makeDb ("threshold", 1, "Threshold", -60.0f, 0.0f, -18.0f);
    EXPECT_EQ (db->getVersionHint(), 1);
    EXPECT_FLOAT_EQ (db->range.interval, 0.01f);
}
