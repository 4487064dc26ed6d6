/*
 * Checks the look-and-feel by what it returns or paints: colour ids, menu and font sizes, and
 * pixels compared between snapshots or sampled from a drawn dial. Nothing needs a window, since
 * components are rendered into images and some drawing methods are called directly on an image.
 * The image tests work in pairs: one comparison must match and another must differ, so an empty or
 * constant drawing cannot pass.
 */
#include "gui/LookAndFeel.h"
#include "gui/InvisibleButtonLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;

namespace
{
// Paints the component and its children into an image at scale 1. The component needs non-empty
// bounds first, because JUCE returns a null image for an empty area.
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Exact pixel equality, with no tolerance. Sizes are compared first so the loop can index both
// images by the bounds of one; two empty images count as equal.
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

// The theme is declared before the look-and-feel because members are built in declaration order
// and the second is constructed from the first.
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
    // A failing id is printed in hex, the form in which JUCE's headers write colour ids.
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
    // A separator's size wins over any text, and the standard height passed in changes neither
    // kind of row: 0 and 30 both give 190 x 22, 0 and 24 both give 50 x 7.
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
    // The casts give the braced list a single element type; ToggleButton* and TextButton* would
    // not deduce to one.
    for (juce::Button* b : {(juce::Button*) &upper, (juce::Button*) &lower, (juce::Button*) &upperText,
                            (juce::Button*) &lowerText})
    {
        b->setLookAndFeel (&f.lookAndFeel);
        b->setBounds (0, 0, 80, 24);
    }
    EXPECT_TRUE (sameImage (render (upper), render (lower)));
    // Same size and state, so only the letters can differ. This also proves that a change of case
    // shows up in the pixels, which gives the toggle comparison above its meaning.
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
        // Cleared to transparent, so pixels the header leaves unpainted compare equal.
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
    // Set on the parent only; the button finds it by walking up its parents.
    parent.setLookAndFeel (&f.lookAndFeel);
    parent.setBounds (0, 0, 100, 30);
    button.setBounds (0, 0, 100, 30);

    const auto enabled = render (button);
    button.setEnabled (false);
    const auto disabled = render (button);
    // Enabled again so that the third snapshot depends on the parent's state alone.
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
    // The font height follows the button height, but not in proportion: 20 gives 11.6, which is
    // 0.58 x 20, while 30 gives 14 and not 17.4.
    EXPECT_FLOAT_EQ (visible.getTextButtonFont (button, 30).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (visible.getTextButtonFont (button, 20).getHeight(), 11.6f);
}

TEST (LookAndFeel, rotarySliderIsTheStandardDial)
{
    // 100 x 100 at the origin: a dial of 100 - 14 = 86 pixels centred at (50, 50), radius 43. Track
    // and value arc lie at 43 + 5 = 48 from -135 to +135 degrees, the value arc from -135 degrees to
    // the position; the pointer dot sits 43 - 8.6 = 34.4 from the centre at the position's angle.
    Fixture f;
    constexpr float pi = juce::MathConstants<float>::pi;

    // One sample: the slider position from 0 to 1, then where to look (angle in radians, distance
    // from the centre) and the theme colour that must be there.
    struct Row
    {
        float position, angle, radius;
        juce::Colour expected;
    };
    const Row rows[] = {
        {0.5f, 1.6f * pi, 48.0f, f.theme.knobArc},     // value arc
        {0.5f, 2.4f * pi, 48.0f, f.theme.knobTrack},   // track beyond the value
        {0.0f, 1.6f * pi, 48.0f, f.theme.knobTrack},   // no value arc at the minimum
        {0.5f, 2.0f * pi, 34.4f, f.theme.knobPointer}, // pointer at twelve o'clock
        {1.0f, 2.75f * pi, 34.4f, f.theme.knobPointer},
    };

    for (const auto& row : rows)
    {
        juce::Slider slider;
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            // The inner scope ends the Graphics before any pixel is read, so all drawing has
            // reached the image.
            juce::Graphics g (image);
            f.lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, row.position, 1.25f * pi, 2.75f * pi, slider);
        }
        // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y. For
        // 2.75 pi (135 degrees) at 34.4, both offsets are about +24.3, which gives pixel (74, 74).
        const auto at = [&] (float angle, float r)
        {
            return image.getPixelAt ((int) std::floor (50.0f + r * std::sin (angle)),
                                     (int) std::floor (50.0f - r * std::cos (angle)));
        };

        EXPECT_EQ (at (row.angle, row.radius), row.expected) << row.position << " " << row.angle;
        EXPECT_EQ (at (row.angle, 20.0f).getAlpha(), 255) << "the face";
    }
}
