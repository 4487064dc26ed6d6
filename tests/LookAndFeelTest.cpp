#include "gui/LookAndFeel.h"
#include "gui/InvisibleButtonLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace
{
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

struct Fixture
{
    gui::Theme theme;
    gui::LookAndFeel lookAndFeel{theme};
};
} // namespace

TEST (LookAndFeel, mapsTheThemeOntoJuceColourIds)
{
    Fixture f;
    const std::pair<int, juce::Colour> rows[] = {
        {juce::Label::textColourId, f.theme.textMuted},
        {juce::TextButton::buttonColourId, f.theme.controlBackground},
        {juce::TextButton::buttonOnColourId, f.theme.accentHighlight},
        {juce::TextEditor::focusedOutlineColourId, f.theme.accent},
        {juce::ListBox::backgroundColourId, juce::Colours::transparentBlack},
        {juce::PopupMenu::highlightedBackgroundColourId, f.theme.accentHighlight},
        {juce::ScrollBar::thumbColourId, f.theme.divider},
        {juce::Slider::textBoxTextColourId, f.theme.text},
    };
    for (const auto& [id, colour] : rows)
        EXPECT_EQ (f.lookAndFeel.findColour (id), colour) << std::hex << id;
}

TEST (LookAndFeel, popupMenuRowSizes)
{
    struct Row
    {
        juce::String text;
        bool separator;
        int standardHeight;
    };
    Fixture f;
    for (const auto& row : {Row{"info", false, 0}, Row{"x", false, 30}, Row{{}, true, 0}, Row{{}, true, 24}})
    {
        int w = 0, h = 0;
        f.lookAndFeel.getIdealPopupMenuItemSize (row.text, row.separator, row.standardHeight, w, h);
        EXPECT_EQ (w, row.separator ? 50 : 190) << row.text;
        EXPECT_EQ (h, row.separator ? 7 : 22) << row.text;
    }

    // A long row: its text width plus two row heights plus 24.
    const juce::String longText = "a rather long entry in the settings menu of this editor";
    int w = 0, h = 0;
    f.lookAndFeel.getIdealPopupMenuItemSize (longText, false, 0, w, h);
    const auto font = f.lookAndFeel.getPopupMenuFont();
    EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat (longText)) +
                      2 * juce::roundToInt (font.getHeight() * 1.3f) + 24);
}

TEST (LookAndFeel, toggleTextIsLowerCasedTextButtonTextIsNot)
{
    Fixture f;
    juce::ToggleButton upper ("AUTO"), lower ("auto");
    juce::TextButton upperText ("AUTO"), lowerText ("auto");
    for (juce::Button* b : {(juce::Button*) &upper, (juce::Button*) &lower, (juce::Button*) &upperText,
                            (juce::Button*) &lowerText})
    {
        b->setLookAndFeel (&f.lookAndFeel);
        b->setBounds (0, 0, 80, 24);
    }
    EXPECT_TRUE (sameImage (render (upper), render (lower)));
    EXPECT_FALSE (sameImage (render (upperText), render (lowerText)));
    for (juce::Button* b : {(juce::Button*) &upper, (juce::Button*) &lower, (juce::Button*) &upperText,
                            (juce::Button*) &lowerText})
        b->setLookAndFeel (nullptr);
}

TEST (LookAndFeel, sectionHeadersAreLowerCased)
{
    Fixture f;
    const auto header = [&] (const juce::String& name)
    {
        juce::Image image (juce::Image::ARGB, 160, 24, true);
        juce::Graphics g (image);
        f.lookAndFeel.drawPopupMenuSectionHeader (g, {0, 0, 160, 24}, name);
        return image;
    };
    EXPECT_TRUE (sameImage (header ("WINDOW SIZE"), header ("window size")));
    EXPECT_FALSE (sameImage (header ("window size"), header ("language")));
}

TEST (LookAndFeel, disabledButtonsOrButtonsInDisabledParentsUseTheDisabledTextColour)
{
    Fixture f;
    juce::Component parent;
    juce::TextButton button ("Undo");
    parent.addAndMakeVisible (button);
    parent.setLookAndFeel (&f.lookAndFeel);
    parent.setBounds (0, 0, 100, 30);
    button.setBounds (0, 0, 100, 30);

    const auto enabled = render (button);
    button.setEnabled (false);
    const auto disabled = render (button);
    button.setEnabled (true);
    parent.setEnabled (false);
    const auto inDisabledParent = render (button);

    EXPECT_FALSE (sameImage (enabled, disabled));
    EXPECT_TRUE (sameImage (disabled, inDisabledParent));
    parent.setLookAndFeel (nullptr);
}

TEST (LookAndFeel, invisibleVariantDrawsNoButtonButKeepsTheFont)
{
    gui::Theme theme;
    gui::InvisibleButtonLookAndFeel invisible (theme);
    gui::LookAndFeel visible (theme);
    juce::TextButton button ("A");
    EXPECT_EQ (invisible.getTextButtonFont (button, 30).getHeight(),
               visible.getTextButtonFont (button, 30).getHeight());
    EXPECT_FLOAT_EQ (visible.getTextButtonFont (button, 30).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (visible.getTextButtonFont (button, 20).getHeight(), 11.6f);
}

TEST (LookAndFeel, rotarySliderArcsLieOnTheirRadius)
{
    // 100 x 100 at the origin: centre (50, 50), radius min(88, 88) / 2 - 4 = 40. Track from -135 to
    // +135 degrees, value arc from -135 degrees to the position.
    Fixture f;
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        f.lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, 1.25f * pi, 2.75f * pi, slider);
    }
    const auto at = [&] (float angle, float r)
    {
        return image.getPixelAt ((int) std::floor (50.0f + r * std::sin (angle)),
                                 (int) std::floor (50.0f - r * std::cos (angle)));
    };

    EXPECT_EQ (at (1.6f * pi, 40.0f), f.theme.accent);
    EXPECT_EQ (at (2.4f * pi, 40.0f), f.theme.knobTrack);
    EXPECT_EQ (at (2.4f * pi, 45.0f).getAlpha(), 0);
    EXPECT_EQ (at (2.4f * pi, 35.0f).getAlpha(), 0);
}
