#include "ScopedConfigHome.h"

#include "gui/BottomBar.h"
#include "gui/qv_Typography.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

namespace
{
struct BottomBarTest : ::testing::Test
{
    BottomBarTest() { bar.setSize (640, 44); }

    qv::plugins::qvcompressor::Processor processor; // first, so the process log stays where it is
    qv::test::ScopedConfigHome home;
    qv::gui::BottomBar bar{processor, qv::gui::Theme()};
};
} // namespace

TEST_F (BottomBarTest, UnskinnedLayoutAndText)
{
    EXPECT_EQ (bar.getBypassSwitch().getBounds(), juce::Rectangle<int> (14, 8, 28, 28));
    EXPECT_EQ (bar.getDeltaSwitch(), nullptr); // the compressor has no "delta" parameter
    EXPECT_EQ (bar.textStartX(), 54);
    EXPECT_EQ (bar.getBypassSwitch().getProperties()["qvTooltip"].toString(),
               "bypass: plugin klanglos durchschleifen");

    const auto full = bar.bylineText (1000.0f);
    EXPECT_TRUE (full.startsWith ("qvtone - "));
    EXPECT_TRUE (full.endsWith (juce::String::fromUTF8 ("  \xc2\xb7  v1.2.0")));

    // Too narrow for the whole line: the version goes first, prefix and byline stay.
    const auto narrow = bar.bylineText (40.0f);
    EXPECT_TRUE (narrow.startsWith ("qvtone - "));
    EXPECT_FALSE (narrow.contains ("v1.2.0"));
    EXPECT_EQ (narrow, full.upToFirstOccurrenceOf (juce::String::fromUTF8 ("  \xc2\xb7"), false, false));
}

TEST_F (BottomBarTest, SkinnedLayoutPlacesOnlyTheSwitchAndPaintsOnlyTheByline)
{
    struct Byline : qv::gui::BottomBar::BylineSkin
    {
        void drawByline (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::red);
            g.fillRect (100, 10, 20, 10);
        }
    } byline;

    // The smallest rectangle around every pixel the bar and its children paint.
    const auto paintedArea = [this]
    {
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
        juce::Rectangle<int> painted;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    painted = painted.getUnion ({x, y, 1, 1});
        return painted;
    };

    qv::gui::BottomBar::Skin skin;
    skin.bypassArea = juce::Rectangle<int> (20, 5, 33, 33);
    bar.setSkin (skin);

    EXPECT_EQ (bar.getBypassSwitch().getBounds(), juce::Rectangle<int> (20, 5, 33, 33));
    EXPECT_TRUE (bar.getBypassSwitch().isSkinned());
    EXPECT_TRUE (paintedArea().isEmpty());

    skin.byline = &byline;
    bar.setSkin (skin);
    EXPECT_EQ (paintedArea(), juce::Rectangle<int> (100, 10, 20, 10));

    // The default skin is the bar's own look and layout again.
    bar.setSkin ({});
    EXPECT_EQ (bar.getBypassSwitch().getBounds(), juce::Rectangle<int> (14, 8, 28, 28));
    EXPECT_FALSE (bar.getBypassSwitch().isSkinned());
    EXPECT_EQ (paintedArea(), bar.getLocalBounds());
}
