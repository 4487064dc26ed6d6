/*
 * Pins the default values of Theme and ShadowSpec, so that an accidental change to a colour,
 * shadow or style fails here.
 */
#include "gui/Theme.h"
#include "gui/qv_Typography.h"

#include <gtest/gtest.h>

using qv::gui::Theme;

TEST (Theme, ShadowsAreShadowBaseAtTheirOwnAlpha)
{
    const Theme theme;

    struct Expected
    {
        juce::uint8 alpha;
        int radius, offsetY;
    };

    // Rows follow the order of theme.shadows. The loop runs over the theme's array, so a shadow
    // added there needs a row here, or the index would run past the table.
    const Expected expected[] = {{0x52, 14, 6}, {0x2E, 4, 2}, {0x29, 6, 2}, {0x14, 12, 4}, {0x40, 24, 10}};

    for (size_t i = 0; i < theme.shadows.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = theme.shadows[i];
        // Only the alpha is each shadow's own: 0x52 is 82 of 255, about 32 percent, on the shared
        // base colour.
        EXPECT_EQ (s.colour, theme.shadowBase.withAlpha (expected[i].alpha));
        EXPECT_EQ (s.radius, expected[i].radius);
        EXPECT_EQ (s.offset, juce::Point<int> (0, expected[i].offsetY));

        const auto parameters = s.toParameters();
        EXPECT_EQ (parameters.spread, 0);
        EXPECT_FALSE (parameters.inner);
        EXPECT_EQ (parameters.radius, s.radius);
    }
}

TEST (Theme, DerivedAndNeutralFields)
{
    const Theme theme;
    // The top byte is alpha: 0x8C is 140 of 255, about 55 percent opaque.
    EXPECT_EQ (theme.backgroundTranslucent.getARGB(), 0x8CB9E3D4u);
    EXPECT_EQ (theme.chipText, theme.text);
    EXPECT_EQ (theme.chipGlowColour.getARGB(), 0u);
    EXPECT_EQ (theme.accentHighlight.getARGB(), 0x4CE8C495u);
    EXPECT_EQ (theme.knobStyle, qv::gui::DialStyle::brass);
    EXPECT_EQ (theme.grainAmount, 0.0f);
    EXPECT_EQ (theme.chipTypeface, nullptr);

    // A copy shares the optional typeface by reference.
    Theme withTypeface;
    withTypeface.chipTypeface = qv::gui::loadEmbeddedTypeface ({"Inter.ttf"});
    // Without this, two null typefaces would compare equal below and prove nothing about sharing.
    ASSERT_NE (withTypeface.chipTypeface, nullptr);
    const Theme copy = withTypeface;
    EXPECT_EQ (copy.chipTypeface.get(), withTypeface.chipTypeface.get());
}

TEST (ShadowSpec, DefaultIsTransparentRadiusEightOffsetTwo)
{
    const qv::gui::ShadowSpec spec;
    EXPECT_TRUE (spec.colour.isTransparent());
    EXPECT_EQ (spec.radius, 8);
    EXPECT_EQ (spec.offset, juce::Point<int> (0, 2));
}
