#include "ParameterText.h"

#include <cmath>
#include <cstdlib>

namespace qv::tools
{

namespace
{
/** Reads a leading number; false when there is none or it is not finite. */
bool readLeadingNumber (const juce::String& text, double& number, juce::String& rest)
{
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    number = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || !std::isfinite (number))
        return false;
    rest = juce::String::fromUTF8 (end).trim();
    return true;
}

/** The part of a shown value after its number: "4.0:1" -> ":1", "-18.0 dB" -> "dB". */
juce::String suffixOf (const juce::String& shown)
{
    double ignored = 0.0;
    juce::String rest;
    return readLeadingNumber (shown.trim().replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-"), ignored,
                              rest)
               ? rest
               : juce::String();
}
} // namespace

juce::String ParameterText::unitOf (const juce::RangedAudioParameter& parameter)
{
    // The highest value shows the unit: the lowest may be a word such as "off", and large
    // frequencies switch to kilohertz, which the range's top value of a few hundred hertz does not.
    return suffixOf (parameter.getText (1.0f, 0));
}

juce::Result ParameterText::toPlainValue (const juce::RangedAudioParameter& parameter,
                                          const juce::String& text, float& plainValue)
{
    const auto typed = text.trim().replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-");
    const auto lower = typed.toLowerCase();
    const auto& id = parameter.paramID;

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (lower == "1" || lower == "on" || lower == "true")
            plainValue = 1.0f;
        else if (lower == "0" || lower == "off" || lower == "false")
            plainValue = 0.0f;
        else
            return juce::Result::fail ("value \"" + text + "\" for \"" + id + "\" must be on/off or 1/0");
        return juce::Result::ok();
    }

    const auto range = parameter.getNormalisableRange();

    // A lowest value shown as a word ("off") is typed as that word.
    const auto lowestShown = parameter.getText (0.0f, 0).trim();
    if (lowestShown.isNotEmpty() &&
        lowestShown.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") &&
        lower == lowestShown.toLowerCase())
    {
        plainValue = range.start;
        return juce::Result::ok();
    }

    double number = 0.0;
    juce::String rest;
    if (!readLeadingNumber (typed, number, rest))
        return juce::Result::fail ("value \"" + text + "\" for \"" + id + "\" is not a number");

    const auto unit = unitOf (parameter);
    const auto restLower = rest.toLowerCase().removeCharacters (" ");
    const auto unitLower = unit.toLowerCase().removeCharacters (" ");
    double scale = 1.0;
    if (restLower.isEmpty() || restLower == unitLower)
        scale = 1.0;
    else if (unitLower == "ms" && restLower == "s")
        scale = 1000.0;
    else if (unitLower == "hz" && restLower == "khz")
        scale = 1000.0;
    else
        return juce::Result::fail ("value \"" + text + "\" for \"" + id + "\" has an unknown unit" +
                                   (unit.isNotEmpty() ? " (takes " + unit + ")" : juce::String()));

    const auto value = number * scale;
    const double span = (double) range.end - (double) range.start;
    const double tolerance = 1.0e-6 * span;
    if (value < (double) range.start - tolerance || value > (double) range.end + tolerance)
        return juce::Result::fail ("value " + typed + " for \"" + id + "\" is outside " +
                                   parameter.getText (0.0f, 0) + " ... " + parameter.getText (1.0f, 0));

    plainValue = juce::jlimit (range.start, range.end, (float) value);
    return juce::Result::ok();
}

} // namespace qv::tools
