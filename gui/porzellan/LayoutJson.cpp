#include "LayoutJson.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qv::gui::porzellan
{

bool LayoutJson::isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool LayoutJson::isNumberArray (const juce::var& value, int n)
{
    const auto* array = value.getArray();

    if (array == nullptr || array->size() != n)
        return false;

    for (const auto& element : *array)
        if (!isNumber (element))
            return false;

    return true;
}

float LayoutJson::readNumber (const juce::var& value, float defaultValue)
{
    // Narrowing a double beyond the float range is undefined, so it is limited first.
    constexpr double floatMax = std::numeric_limits<float>::max();
    if (!isNumber (value) || std::isnan (static_cast<double> (value)))
        return defaultValue;
    return (float) juce::jlimit (-floatMax, floatMax, static_cast<double> (value));
}

int LayoutJson::readInteger (const juce::var& value, int defaultValue)
{
    // Converting a double outside the int range to int is undefined, so it is limited first.
    if (!isNumber (value))
        return defaultValue;

    const auto number = std::trunc (static_cast<double> (value));
    if (std::isnan (number))
        return defaultValue;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), number);
}

juce::String LayoutJson::readString (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

juce::Point<float> LayoutJson::readPoint (const juce::var& value)
{
    if (!isNumberArray (value, 2))
        return {};

    return {readNumber (value[0], 0.0f), readNumber (value[1], 0.0f)};
}

juce::Rectangle<float> LayoutJson::readRect (const juce::var& value)
{
    if (!isNumberArray (value, 4))
        return {};

    // The sides are taken in double: two float limits apart do not fit in a float.
    constexpr double floatMax = std::numeric_limits<float>::max();
    const auto side = [] (float from, float to)
    { return (float) juce::jlimit (-floatMax, floatMax, (double) to - from); };
    const auto x0 = readNumber (value[0], 0.0f);
    const auto y0 = readNumber (value[1], 0.0f);
    return {x0, y0, side (x0, readNumber (value[2], 0.0f)), side (y0, readNumber (value[3], 0.0f))};
}

juce::var LayoutJson::pathValue (const juce::var& object, const juce::String& path)
{
    auto current = object;

    for (const auto& segment : juce::StringArray::fromTokens (path, ".", ""))
    {
        const auto* dynamicObject = current.getDynamicObject();

        if (dynamicObject == nullptr || !dynamicObject->hasProperty (segment))
            return {};

        current = dynamicObject->getProperty (segment);
    }

    return current;
}

juce::String LayoutJson::reasonNotToParse (const juce::String& text)
{
    // The bytes are walked one by one: every character that matters here is ASCII, and no byte of a
    // multi-byte UTF-8 sequence looks like one. Text that is not UTF-8 would make the parser's own
    // character steps run past its end, so it is refused first.
    const char* bytes = text.toRawUTF8();
    const auto length = std::strlen (bytes);
    if (!juce::CharPointer_UTF8::isValidString (
            bytes, (int) juce::jmin (length, (size_t) std::numeric_limits<int>::max())))
        return "not UTF-8";

    // The exponent is collected in an int: more than four digits are beyond any double and soon
    // beyond the int.
    constexpr int maxDigits = 18, maxExponentDigits = 4;
    bool inString = false, escaped = false, inExponent = false;
    int digits = 0, depth = 0;

    for (size_t i = 0; i < length; ++i)
    {
        const char c = bytes[i];

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (digits++ == 0)
                inExponent = i > 0 && (bytes[i - 1] == 'e' || bytes[i - 1] == 'E' ||
                                       (i > 1 && (bytes[i - 1] == '+' || bytes[i - 1] == '-') &&
                                        (bytes[i - 2] == 'e' || bytes[i - 2] == 'E')));
        }
        else
            digits = 0;

        if (digits > (inExponent ? maxExponentDigits : maxDigits))
            return "number too long";

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNesting)
                return "nesting too deep";
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return {};
}

} // namespace qv::gui::porzellan
