/*
 * Checks how a preset name is laid out and painted. One test looks at glyph positions alone, with
 * widths that do and don't force a cut. The other paints through a skin built on a real header bar
 * into an off-screen image and measures the pixels with inkOf. Both expect the name centred at x =
 * 150.
 */
#include "ScopedConfigHome.h"

#include "gui/porzellan/PresetTextSkin.h"
#include "gui/qv_Typography.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

using qv::gui::porzellan::PresetTextSkin;

namespace
{
/** Horizontal extent and highest alpha of what was drawn. */
struct Ink
{
    // left is inclusive and right exclusive, so their mean is the centre of the drawn columns;
    // both stay -1 when nothing was drawn.
    int left = -1, right = -1, maxAlpha = 0;
};

Ink inkOf (const juce::Image& image)
{
    Ink ink;

    for (auto x = 0; x < image.getWidth(); ++x)
    {
        for (auto y = 0; y < image.getHeight(); ++y)
        {
            const auto alpha = (int) image.getPixelAt (x, y).getAlpha();

            if (alpha > 0)
            {
                // Columns are visited left to right, so the first hit fixes left while right keeps
                // moving to just past the latest one.
                ink.left = ink.left < 0 ? x : ink.left;
                ink.right = x + 1;
                ink.maxAlpha = std::max (ink.maxAlpha, alpha);
            }
        }
    }

    return ink;
}
} // namespace

TEST (PresetTextSkin, NamesAreCentredOrCutWithAnEllipsis)
{
    const auto typefaces = qv::gui::acquireTypefaceCache();
    const auto font = qv::gui::fontForWeight (400, 13.0f * 0.799f);
    const auto shortName = juce::String ("default");
    const auto longName = juce::String ("a very long preset name that never fits into the field");

    struct Case
    {
        juce::String text;
        float maxWidth;
        bool cut;
    };

    // A width of zero or less means no limit: the long name must stay whole there.
    const Case cases[] = {
        {shortName, 174.0f, false},
        {shortName, 0.0f, false},
        {longName, 0.0f, false},
        {longName, -5.0f, false},
        {longName, 100.0f, true},
        {shortName, font.getStringWidthFloat (shortName), false}, // exactly as wide: kept whole
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " in " + juce::String (c.maxWidth));
        auto glyphs = PresetTextSkin::layOut (font, c.text, 150.0f, 30.0f, c.maxWidth);
        ASSERT_GT (glyphs.getNumGlyphs(), 0);
        const auto bounds = glyphs.getBoundingBox (0, -1, false);
        EXPECT_FLOAT_EQ (glyphs.getGlyph (0).getBaselineY(), 30.0f);

        const auto last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getCharacter();
        // None of the names ends in a dot, so a final full stop or U+2026 can only come from the
        // cut.
        const auto endsInDots = last == '.' || last == 0x2026;
        EXPECT_EQ (endsInDots, c.cut);

        if (c.cut)
        {
            // A cut name starts flush with the left edge of its field: for width 100 that is x =
            // 100, and it must end by 200.
            EXPECT_NEAR (bounds.getX(), 150.0f - c.maxWidth / 2.0f, 0.01f);
            EXPECT_LE (bounds.getRight(), 150.0f + c.maxWidth / 2.0f + 0.01f);
        }
        else
        {
            EXPECT_EQ (glyphs.getNumGlyphs(), c.text.length());
            EXPECT_NEAR (bounds.getCentreX(), 150.0f, 0.01f);
        }
    }
}

TEST (PresetTextSkin, DrawsRelativeToThePresetButtonAndHalvesAlphaWhenDisabled)
{
    // Declared before the processor so that it is set up first and destroyed last.
    qv::test::ScopedConfigHome home;
    qv::plugins::qvcompressor::Processor processor;
    qv::gui::HeaderBar bar (processor, qv::gui::Theme());
    bar.getPresetButton().setBounds (10, 5, 300, 40);

    const auto typefaces = qv::gui::acquireTypefaceCache();
    // The centre is in the bar's coordinates: less the button's origin (10, 5), it becomes (150,
    // 30) inside the button.
    PresetTextSkin skin (bar, {160.0f, 35.0f}, 0.0f, qv::gui::fontForWeight (400, 24.0f),
                         juce::Colour (0xFF3A4650));

    for (const auto enabled : {true, false})
    {
        // A fresh, cleared image per pass keeps the enabled pass's opaque pixels out of the
        // disabled pass's maximum.
        juce::Image image (juce::Image::ARGB, 300, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        EXPECT_TRUE (skin.drawPresetName (g, {0, 0, 300, 40}, "default", enabled));

        const auto ink = inkOf (image);
        // Half of 255 is 127.5, expected here as 128. The peak is compared because glyph edges are
        // antialiased to lower values.
        EXPECT_EQ (ink.maxAlpha, enabled ? 255 : 128);
        EXPECT_NEAR ((ink.left + ink.right) / 2.0, 150.0, 2.0); // 160 - 10 in the button
    }

    // Everything else about the name field is the photograph's.
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    EXPECT_TRUE (skin.drawsArrowGlyphs (g, bar.getPreviousButton(), false));
    EXPECT_EQ (skin.textColour().getAlpha(), 0);
}
