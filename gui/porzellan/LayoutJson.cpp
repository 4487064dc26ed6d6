#include "LayoutJson.h"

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
    return isNumber (value) ? (float) static_cast<double> (value) : defaultValue;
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

    const auto x0 = readNumber (value[0], 0.0f);
    const auto y0 = readNumber (value[1], 0.0f);
    return {x0, y0, readNumber (value[2], 0.0f) - x0, readNumber (value[3], 0.0f) - y0};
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

} // namespace qv::gui::porzellan
