/*
 * Builds JUCE parameters with a range, a curve and a text form suited to their unit. The float
 * builders for real units pass makeFloat() a range of minimum, maximum, step and skew, plus a
 * function that turns values into text. Only makeHz() also supplies the way back from text, so
 * hzToText() and textToHz() must agree on the "off" wording and the minimum.
 */
#include "ParameterFactory.h"

#include <cmath>

namespace qv::core
{

namespace
{
juce::String fixed (float value, int decimals)
{
    return juce::String (value, decimals);
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, int versionHint,
                                                      const juce::String& name,
                                                      juce::NormalisableRange<float> range,
                                                      float defaultValue,
                                                      juce::AudioParameterFloatAttributes attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, versionHint), name, range,
                                                        defaultValue, attributes);
}
} // namespace

// Going through an integer leaves no decimals and no "-0": 2.5 gives "3", -0.4 gives "0".
juce::String ParameterFactory::roundedText (float value)
{
    return juce::String ((juce::int64) std::round ((double) value));
}

// JUCE raises the proportion of the range to the power of the skew, so this solves for the power
// that puts `centre` at 0.5. For 0 to 100 with centre 25 the proportion is 0.25 and the skew 0.5,
// as 0.25 to the power 0.5 is 0.5. `centre` must lie strictly between min and max, or the
// logarithms break down.
float ParameterFactory::skewForCentre (float min, float max, float centre)
{
    const float proportion = (centre - min) / (max - min);
    return std::log (0.5f) / std::log (proportion);
}

juce::String ParameterFactory::dbToText (float value)
{
    return fixed (value, 1) + " dB";
}

// Fewer decimals as values grow: "0.50 ms", "5.0 ms", "25 ms". The limits test the unrounded
// value, so 9.96 reads "10.0 ms".
juce::String ParameterFactory::msToText (float value)
{
    if (value < 1.0f)
        return fixed (value, 2) + " ms";
    if (value < 10.0f)
        return fixed (value, 1) + " ms";
    return roundedText (value) + " ms";
}

juce::String ParameterFactory::hzToText (float value, float min, const juce::String& offText)
{
    // The margin is half of makeHz()'s 0.1 step, so a minimum slightly off through float rounding
    // still reads as off.
    if (offText.isNotEmpty() && value <= min + 0.05f)
        return offText;
    // Tested before rounding: 999.7 reads "1000 Hz", 1500 reads "1.5 kHz".
    if (value < 1000.0f)
        return roundedText (value) + " Hz";
    return fixed (value / 1000.0f, 1) + " kHz";
}

juce::String ParameterFactory::ratioToText (float value)
{
    return fixed (value, 1) + ":1";
}

juce::String ParameterFactory::percentToText (float value)
{
    return roundedText (value) + " %";
}

float ParameterFactory::textToHz (const juce::String& text, float min, const juce::String& offText)
{
    // A decimal comma is accepted as a point.
    const auto cleaned = text.trim().replace (",", ".");

    // The reverse of hzToText(), which shows this text at the minimum.
    if (offText.isNotEmpty() && cleaned.equalsIgnoreCase (offText))
        return min;

    // The number of characters kept is taken as the length of the number, so the number has to
    // come first and unbroken. "1,5 kHz" becomes "1.5 kHz", keeps "1.5", leaves "kHz" and gives
    // 1500.
    const auto numberText = cleaned.retainCharacters ("+-0123456789.");
    const auto rest = cleaned.substring (numberText.length()).trimStart();

    auto result = (float) numberText.getDoubleValue();
    if (rest.startsWithChar ('k') || rest.startsWithChar ('K'))
        result *= 1000.0f;
    // Not limited to the parameter's range here; text without digits gives 0.
    return result;
}

ParameterFactory::FloatParam ParameterFactory::makeDb (const juce::String& id, int versionHint,
                                                       const juce::String& name, float min, float max,
                                                       float defaultValue)
{
    // Skew 1 keeps the scale linear. The step of 0.01 is finer than the one decimal shown, so
    // neighbouring values can share a text.
    return makeFloat (id, versionHint, name, {min, max, 0.01f, 1.0f}, defaultValue,
                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                          [] (float v, int) { return dbToText (v); }));
}

ParameterFactory::FloatParam ParameterFactory::makeMs (const juce::String& id, int versionHint,
                                                       const juce::String& name, float min, float max,
                                                       float defaultValue, float centre)
{
    return makeFloat (id, versionHint, name, {min, max, 0.01f, skewForCentre (min, max, centre)},
                      defaultValue,
                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                          [] (float v, int) { return msToText (v); }));
}

ParameterFactory::FloatParam ParameterFactory::makeHz (const juce::String& id, int versionHint,
                                                       const juce::String& name, float min, float max,
                                                       float defaultValue, const juce::String& offText)
{
    // The geometric mean puts the middle of the control at the musical middle: 20 to 20000 gives
    // about 632 Hz. `min` has to be above 0, as a centre equal to the minimum has no usable skew.
    const auto centre = std::sqrt (min * max);
    return makeFloat (id, versionHint, name, {min, max, 0.1f, skewForCentre (min, max, centre)}, defaultValue,
                      juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([min, offText] (float v, int)
                                                        { return hzToText (v, min, offText); })
                          .withValueFromStringFunction ([min, offText] (const juce::String& t)
                                                        { return textToHz (t, min, offText); }));
}

ParameterFactory::FloatParam ParameterFactory::makeRatio (const juce::String& id, int versionHint,
                                                          const juce::String& name, float min, float max,
                                                          float defaultValue, float centre)
{
    return makeFloat (id, versionHint, name, {min, max, 0.01f, skewForCentre (min, max, centre)},
                      defaultValue,
                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                          [] (float v, int) { return ratioToText (v); }));
}

ParameterFactory::FloatParam ParameterFactory::makePercent (const juce::String& id, int versionHint,
                                                            const juce::String& name, float defaultValue)
{
    // Moves in steps of 0.1 but displays whole percents, so 49.6 reads "50 %".
    return makeFloat (id, versionHint, name, {0.0f, 100.0f, 0.1f, 1.0f}, defaultValue,
                      juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                          [] (float v, int) { return percentToText (v); }));
}

std::unique_ptr<juce::AudioParameterBool> ParameterFactory::makeBypass()
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("bypass", 1), "Bypass", false);
}

std::unique_ptr<juce::AudioParameterFloat> ParameterFactory::makePlaceholder()
{
    // An interval of 0 means no snapping, and with 0 to 1 and skew 1 the plain and normalised
    // values are the same.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("__missing__", 1), "Missing",
        juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.0f);
}

} // namespace qv::core
