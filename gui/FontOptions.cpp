/*
 * Holds a font description that is built up by chained calls, each returning a changed copy, and
 * that makeFont() finally turns into a juce::Font.
 */
#include "FontOptions.h"

namespace qv::gui
{

FontOptions FontOptions::withName (const juce::String& newName) const
{
    auto copy = *this;
    copy.name = newName;
    return copy;
}

FontOptions FontOptions::withStyle (const juce::String& newStyle) const
{
    auto copy = *this;
    copy.style = newStyle;
    return copy;
}

FontOptions FontOptions::withTypeface (juce::Typeface::Ptr newTypeface) const
{
    auto copy = *this;
    copy.typeface = std::move (newTypeface);
    return copy;
}

FontOptions FontOptions::withHeight (float newHeight) const
{
    auto copy = *this;
    copy.height = newHeight;
    return copy;
}

juce::Font FontOptions::makeFont() const
{
    // A set typeface wins: name and style are then ignored and only the height applies.
    if (typeface != nullptr)
    {
        // JUCE 7 keeps the typeface object inside the font, so no lookup by name happens later.
        juce::Font font (typeface);
        font.setHeight (height);
        return font;
    }

    // Empty fields fall back to the default sans-serif face and "Regular".
    const auto faceName = name.isEmpty() ? juce::Font::getDefaultSansSerifFontName() : name;
    return juce::Font (faceName, style.isEmpty() ? juce::String ("Regular") : style, height);
}

} // namespace qv::gui
