/*
 * Lays out the version line as glyph outlines at construction and fills that path on each draw, so
 * drawing needs no text layout.
 */
#include "FooterByline.h"

namespace qv::gui::porzellan
{

FooterByline::FooterByline (const juce::String& version, juce::Point<float> baselineStart,
                            const juce::Font& textFont, juce::Colour textColour)
    : text (textFor (version))
    , leftBaseline (baselineStart)
    , font (textFont)
    , colour (textColour)
{
    // The line never changes, so its outlines are laid out once.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, leftBaseline.x, leftBaseline.y);
    glyphs.createPath (outlines);
}

FooterByline::~FooterByline() = default;

juce::String FooterByline::textFor (const juce::String& version)
{
    // The bytes C2 B7 are the UTF-8 form of the middle dot, so the literal has to go through
    // fromUTF8 to be read correctly.
    return juce::String::fromUTF8 ("qvtone  \xc2\xb7  v") + version;
}

void FooterByline::drawByline (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillPath (outlines);
}

} // namespace qv::gui::porzellan
