#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qv::gui
{

/** A small builder with the shape of JUCE 8's juce::FontOptions, so that fonts are described the
    same way on JUCE 7: name, style, an optional typeface and the height (ascent plus descent).

    makeFont() gives the font JUCE 8 would build from the same options:
    - with a typeface, a font of exactly that typeface at the height;
    - without one, the named face in the style, where an empty name means the default sans-serif. */
class FontOptions
{
public:
    FontOptions() = default;

    FontOptions withName (const juce::String& newName) const;
    FontOptions withStyle (const juce::String& newStyle) const;
    FontOptions withTypeface (juce::Typeface::Ptr newTypeface) const;
    FontOptions withHeight (float newHeight) const;

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getStyle() const noexcept { return style; }
    juce::Typeface::Ptr getTypeface() const noexcept { return typeface; }
    float getHeight() const noexcept { return height; }

    juce::Font makeFont() const;

private:
    juce::String name;
    juce::String style{"Regular"};
    juce::Typeface::Ptr typeface;
    float height = 14.0f;
};

} // namespace qv::gui
