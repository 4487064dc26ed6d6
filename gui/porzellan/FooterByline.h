#pragma once

#include "gui/BottomBar.h"

namespace qv::gui::porzellan
{

/** Draws the maker's name and the plug-in's version ("qvtone  ·  v1.2.0") into the footer of the
    plate, where a printed line would sit: left-aligned on its baseline, filled as glyph outlines so
    that it looks the same on every platform. The photograph leaves the place blank, so the line
    always shows the version of the running build. */
class FooterByline : public BottomBar::BylineSkin
{
public:
    /** leftBaseline: where the line starts, on its baseline, in the bottom bar's pixels. */
    FooterByline (const juce::String& version, juce::Point<float> leftBaseline, const juce::Font& font,
                  juce::Colour colour);
    ~FooterByline() override;

    /** The line shown for a version. */
    static juce::String textFor (const juce::String& version);

    void drawByline (juce::Graphics& g) override;

    const juce::String& getText() const noexcept { return text; }
    juce::Point<float> getLeftBaseline() const noexcept { return leftBaseline; }
    const juce::Font& getFont() const noexcept { return font; }
    juce::Colour getColour() const noexcept { return colour; }

private:
    juce::String text;
    juce::Point<float> leftBaseline;
    juce::Font font;
    juce::Colour colour;
    juce::Path outlines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterByline)
};

} // namespace qv::gui::porzellan
