/*
 * Lays a preset name out as one line of glyphs and fills their outlines with the skin's colour.
 * drawPresetName first moves the plate's centre and baseline into the preset button's own
 * coordinates, and layOut then places the line there.
 */
#include "PresetTextSkin.h"

namespace qv::gui::porzellan
{

PresetTextSkin::PresetTextSkin (HeaderBar& headerBar, juce::Point<float> centre, float maximumWidth,
                                const juce::Font& textFont, juce::Colour textColourToUse)
    : bar (headerBar)
    , textCentre (centre)
    , maxWidth (maximumWidth)
    , font (textFont)
    , colour (textColourToUse)
{
}

PresetTextSkin::~PresetTextSkin() = default;

juce::GlyphArrangement PresetTextSkin::layOut (const juce::Font& font, const juce::String& text,
                                               float centreX, float baseline, float maxWidth)
{
    juce::GlyphArrangement glyphs;
    const auto width = font.getStringWidthFloat (text);

    // Text that fits is centred by its own width, while cut text starts at the field's left edge:
    // with centreX 200 and maxWidth 100 it starts at 150.
    if (maxWidth <= 0.0f || width <= maxWidth)
        glyphs.addLineOfText (font, text, centreX - width / 2.0f, baseline);
    else
        glyphs.addCurtailedLineOfText (font, text, centreX - maxWidth / 2.0f, baseline, maxWidth, true);

    return glyphs;
}

bool PresetTextSkin::drawPresetName (juce::Graphics& g, juce::Rectangle<int>, const juce::String& text,
                                     bool enabled)
{
    auto ink = colour;

    // Halves the alpha, so 200 becomes 100.
    if (!enabled)
        ink = ink.withAlpha ((juce::uint8) std::min (juce::roundToInt (ink.getAlpha() / 2.0f), 255));

    // The name is placed on the plate, relative to wherever the bar has put its preset button.
    const auto button = bar.getPresetButton().getPosition().toFloat();
    const auto glyphs = layOut (font, text, textCentre.x - button.x, textCentre.y - button.y, maxWidth);

    juce::Path outlines;
    glyphs.createPath (outlines);
    g.setColour (ink);
    g.fillPath (outlines);
    return true;
}

} // namespace qv::gui::porzellan
