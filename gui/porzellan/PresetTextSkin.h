#pragma once

#include "gui/HeaderBar.h"

namespace qv::gui::porzellan
{

/** Draws the preset name into the header's name field on the plate: centred on the layout's text
    centre and baseline, cut with an ellipsis where it is wider than the field, and filled as glyph
    outlines so that it looks the same on every platform. The arrows and the field itself are part
    of the photograph, so the skin draws nothing else. */
class PresetTextSkin : public HeaderBar::PresetSkin
{
public:
    /** textCentre: x = horizontal centre, y = baseline, in base pixels like the header bar (which
        lies at the base origin). maxWidth 0 or less: no limit. */
    PresetTextSkin (HeaderBar& bar, juce::Point<float> textCentre, float maxWidth, const juce::Font& font,
                    juce::Colour colour);
    ~PresetTextSkin() override;

    bool drawPresetName (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text,
                         bool enabled) override;

    void drawPresetBoxBackground (juce::Graphics&, juce::Rectangle<float>, bool, bool) override {}
    void drawArrowButton (juce::Graphics&, juce::Rectangle<float>, int, bool, bool) override {}
    bool drawsArrowGlyphs (juce::Graphics&, juce::Button&, bool) override { return true; }
    juce::Colour textColour() override { return juce::Colours::transparentBlack; }
    float textHeight() override { return 0.0f; }

    /** The glyphs of a name centred on centreX at the baseline, cut to maxWidth with an ellipsis
        when it is wider (maxWidth 0 or less: never cut). */
    static juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text, float centreX,
                                          float baseline, float maxWidth);

private:
    HeaderBar& bar;
    juce::Point<float> textCentre;
    float maxWidth = 0.0f;
    juce::Font font;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTextSkin)
};

} // namespace qv::gui::porzellan
