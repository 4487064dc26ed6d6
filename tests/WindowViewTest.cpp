#include "ViewTestSupport.h"

#include "gui/qv_Typography.h"

using qv::gui::porzellan::Front;
using qv::gui::porzellan::WindowView;

namespace
{
/** The base class alone, painting one path with the window's fill and one readout. */
class FillingView : public WindowView
{
public:
    using WindowView::WindowView;

    void paint (juce::Graphics& g) override
    {
        juce::Path plot;
        plot.addRectangle (plotRect());
        fillPlot (g, plot, 0.5f);
    }
};

constexpr juce::uint32 fillArgb = 0xFFB2E0CF;
} // namespace

TEST (WindowView, PlacesItsBoxInTheParentAndMeasuresThePlotFromThere)
{
    struct Row
    {
        const char* window;
        juce::Rectangle<int> bounds;
        juce::Point<float> origin;
    };

    // The body sits at (0, 56) in base pixels and is 640 x 396. The "gr" box [278, 66, 676, 306]
    // starts above the body and is cut at its top edge; a box entirely outside gives an empty view.
    const Row rows[] = {
        {R"({"id":"w","box":[278,66,676,306],"plot":[312,84,632,272]})", {222, 0, 319, 189}, {222.0f, 56.0f}},
        {R"({"id":"w","box":[24,100,264,306],"plot":[58,120,250,276]})", {19, 23, 192, 166}, {19.0f, 79.0f}},
        {R"({"id":"w","box":[24,700,264,800],"plot":[58,710,250,790]})", {}, {0.0f, 56.0f}},
    };

    for (const auto& row : rows)
    {
        auto layout = viewtest::layoutWithWindow (row.window);
        FillingView view (layout, layout.windows.front());
        viewtest::placeInBody (view);

        EXPECT_EQ (view.getBounds(), row.bounds) << row.window;
        EXPECT_EQ (view.getOrigin(), row.origin) << row.window;

        const auto plot = layout.toBase (layout.windows.front().plot) - row.origin;
        EXPECT_EQ (view.plotRect(), plot) << row.window;
    }
}

TEST (WindowView, FillsFlatOrWithAVerticalGradient)
{
    struct Row
    {
        const char* fill;
        int alphaTop, alphaBottom;
    };

    const Row rows[] = {
        {R"("fill":{"color":"fill","alpha":0.3})", 77, 77}, // flat, 30 % of an opaque colour
        {R"("fill":{"color":"fill"})", 128, 128},           // flat at the view's default 0.5
        {R"("radius":0)", 128, 128},                        // no fill at all: the colour "fill"
        {R"("fill":{"alpha":0.3})", 77, 77},                // no colour: the colour "fill"
        {R"("fill":{"color":"fill","alpha_top":1,"alpha_bottom":0.2})", 255, 51},
        {R"("fill":{"color":"fill","alpha_top":"x"})", 128, 128}, // present but not a number
        {R"("fill":{"color":"fill","alpha":9})", 255, 255},       // capped at 255
    };

    for (const auto& row : rows)
    {
        auto layout = viewtest::layoutWithWindow (
            juce::String (R"({"id":"w","box":[0,100,400,400],"plot":[0,100,400,400],)") + row.fill + "}");
        FillingView view (layout, layout.windows.front());
        viewtest::placeInBody (view);
        const auto image = viewtest::render (view);
        const auto plot = view.plotRect();

        // The gradient runs from the plot's top edge to its bottom edge; sample just inside both.
        EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, 50.0f, plot.getY() + 0.5f),
                                          juce::Colour (fillArgb), row.alphaTop, 6))
            << row.fill;
        EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, 50.0f, plot.getBottom() - 0.5f),
                                          juce::Colour (fillArgb), row.alphaBottom, 6))
            << row.fill;
        EXPECT_TRUE (layout.problems.isEmpty()) << row.fill << ": " << layout.problems.joinIntoString (", ");
    }
}

TEST (WindowView, UnknownFillColourIsMagentaAndReportedOnce)
{
    auto layout = viewtest::layoutWithWindow (R"({"id":"w","box":[0,100,400,400],"plot":[0,100,400,400],
                                                  "fill":{"color":"nope","alpha":1}})");
    FillingView view (layout, layout.windows.front());
    viewtest::placeInBody (view);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (viewtest::render (view), 10, 10),
                                          juce::Colour (0xFFFF00FF), 255));

    EXPECT_EQ (layout.problems.size(), 1);
    EXPECT_EQ (layout.problems[0], "color nope");
}

TEST (WindowView, ReplacesHyphensWithMinusSigns)
{
    EXPECT_EQ (WindowView::withMinusSigns ("-3.2 dB"), juce::String::fromUTF8 ("\xe2\x88\x92"
                                                                               "3.2 dB"));
    EXPECT_EQ (WindowView::withMinusSigns ("a-b--c"), juce::String::fromUTF8 ("a\xe2\x88\x92"
                                                                              "b\xe2\x88\x92\xe2\x88\x92"
                                                                              "c"));
    EXPECT_EQ (WindowView::withMinusSigns ("0.0 dB"), "0.0 dB");
}

TEST (WindowView, PlacesTextOnItsBaselineAndSqueezesItToTheMaximumWidth)
{
    const auto typefaces = qv::gui::acquireTypefaceCache();
    const auto font = qv::gui::fontForWeight (500, 14.0f);
    const juce::String text = WindowView::withMinusSigns ("-24.0 dB");
    const auto natural = font.getStringWidthFloat (text);
    ASSERT_GT (natural, 20.0f);

    struct Row
    {
        juce::Justification justification;
        float maxWidth;
        float expectedLeft, expectedWidth; // relative to the anchor x
    };

    const Row rows[] = {
        {juce::Justification::left, 0.0f, 0.0f, natural},
        {juce::Justification::right, 0.0f, -natural, natural},
        {juce::Justification::horizontallyCentred, 0.0f, -natural / 2, natural},
        {juce::Justification::left, natural + 10.0f, 0.0f, natural}, // fits: unchanged
        {juce::Justification::left, 20.0f, 0.0f, 20.0f},             // squeezed, not cut
        {juce::Justification::right, 20.0f, -20.0f, 20.0f},
    };

    const juce::Point<float> anchor (100.0f, 40.0f);

    for (const auto& row : rows)
    {
        auto glyphs = WindowView::layoutTextAt (text, font, anchor, row.justification, row.maxWidth);
        ASSERT_EQ (glyphs.getNumGlyphs(), text.length());

        const auto& first = glyphs.getGlyph (0);
        const auto& last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1);
        EXPECT_NEAR (first.getLeft(), anchor.x + row.expectedLeft, 0.01f);
        EXPECT_NEAR (last.getRight() - first.getLeft(), row.expectedWidth, 0.05f);
        EXPECT_FLOAT_EQ (first.getBaselineY(), anchor.y);
    }

    EXPECT_EQ (WindowView::layoutTextAt ({}, font, anchor, juce::Justification::left, 0.0f).getNumGlyphs(),
               0);
}

TEST (WindowView, DrawsOnlyReadoutsItKnows)
{
    auto layout = viewtest::embeddedLayout();
    FillingView view (layout, *layout.window ("gr"));
    viewtest::placeInBody (view);

    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    EXPECT_FALSE (view.drawReadout (g, "min", [] { return juce::String ("1.0 dB"); }));
    EXPECT_TRUE (viewtest::isTransparent (image));

    EXPECT_TRUE (view.drawReadout (g, "max", [] { return juce::String ("-12.5 dB"); }));

    // Left-aligned at the baseline [582.5, 292], at most 49.5 design pixels wide, in "ink".
    const auto baseline = layout.toBase (juce::Point<float> (582.5f, 292.0f)) - view.getOrigin();
    const auto right = baseline.x + 49.5f * layout.meanScale();
    int inked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() == 0)
                continue;

            ++inked;
            EXPECT_GE ((float) x, baseline.x - 1.0f);
            EXPECT_LE ((float) x, right + 1.0f);
            EXPECT_LE ((float) y, baseline.y + 4.0f);
            EXPECT_GE ((float) y, baseline.y - 14.0f);
        }

    EXPECT_GT (inked, 30);

    // Outside the area being painted a readout is neither drawn nor asked for its text; a new text
    // is drawn anew, not from the outlines of the last one.
    const auto drawn = [&view] (juce::Rectangle<int> area, const char* text, bool* asked = nullptr)
    {
        juce::Image picture (juce::Image::ARGB, view.getWidth(), view.getHeight(), true,
                             juce::SoftwareImageType());
        juce::Graphics painter (picture);
        painter.reduceClipRegion (area);
        view.drawReadout (painter, "max",
                          [=]
                          {
                              if (asked != nullptr)
                                  *asked = true;
                              return juce::String (text);
                          });
        return picture;
    };

    bool asked = false;
    EXPECT_TRUE (viewtest::isTransparent (drawn ({0, 0, 40, 40}, "-3.0 dB", &asked)));
    EXPECT_FALSE (asked);
    EXPECT_EQ (viewtest::changedPixels (image, drawn (view.getLocalBounds(), "-12.5 dB")), 0);
    EXPECT_GT (viewtest::changedPixels (image, drawn (view.getLocalBounds(), "-3.0 dB")), 10);
}

TEST (WindowView, JoinsRepaintsWhereOneRectangleCostsFewerPixels)
{
    // One more repainted rectangle costs about as much as 3000 pixels painted: areas close to each
    // other become one, areas far apart stay apart, and an area that is not finite repaints all.
    auto layout = viewtest::embeddedLayout();
    FillingView view (layout, *layout.window ("gr"));
    viewtest::placeInBody (view);
    ASSERT_EQ (view.getLocalBounds(), juce::Rectangle<int> (0, 0, 319, 189));

    using R = juce::Rectangle<float>;
    const auto inf = std::numeric_limits<float>::infinity();

    struct Row
    {
        std::vector<R> areas;
        std::vector<juce::Rectangle<int>> expected;
    };

    const Row rows[] = {
        {{{10, 10, 10, 10}, {24, 10, 10, 10}}, {{10, 10, 24, 10}}},
        {{{0, 0, 10, 10}, {300, 170, 10, 10}}, {{0, 0, 10, 10}, {300, 170, 10, 10}}},
        // 40 x 80 around two 10 x 10 squares: 3000 pixels more, not fewer.
        {{{0, 0, 10, 10}, {30, 70, 10, 10}}, {{0, 0, 10, 10}, {30, 70, 10, 10}}},
        {{{0, 0, 10, 10}, {30, 69, 10, 10}}, {{0, 0, 40, 79}}},
        // Columns of a scrolling line, each over the rows it passes: one rectangle around them.
        {{{100, 40, 8, 20}, {108, 50, 8, 20}, {116, 45, 8, 30}, {124.5f, 60.5f, 7, 9}}, {{100, 40, 32, 35}}},
        {{{5.5f, 5.5f, 2, 2}}, {{5, 5, 3, 3}}},
        {{{-50, -50, 60, 60}, {400, 10, 5, 5}}, {{0, 0, 10, 10}}},
        {{{0, 0, 10, 10}, {0, 0, inf, 10}}, {{0, 0, 319, 189}}},
    };

    auto& recorded = viewtest::recordRepaints (view);

    for (const auto& row : rows)
    {
        recorded.clear();
        view.repaintAreas (row.areas);

        juce::RectangleList<int> expected;
        for (const auto& r : row.expected)
            expected.add (r);

        EXPECT_EQ (recorded.getNumRectangles(), (int) row.expected.size()) << row.areas.front().toString();
        for (const auto& r : row.expected)
            EXPECT_TRUE (recorded.containsRectangle (r)) << r.toString();
        EXPECT_EQ (recorded.getBounds(), expected.getBounds());
    }
}
