#include "ViewTestSupport.h"

#include "core/MeterFeed.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/HistoryTrace.h"

#include <limits>

using qv::core::MeterFeed;
using qv::gui::porzellan::Front;
using qv::gui::porzellan::GainReductionView;

namespace
{
constexpr juce::uint32 goldArgb = 0xFFCDA676;
constexpr double tickMs = 33.0;

/** The "gr" window of the embedded layout over a meter feed, on a simulated clock. */
struct GrFixture
{
    /** closedDb: a reduction published while no view was open, followed by silence. */
    explicit GrFixture (const juce::String& windowJson = {}, float closedDb = 0.0f)
        : layout (windowJson.isEmpty() ? viewtest::embeddedLayout() : viewtest::layoutWithWindow (windowJson))
        , view (layout, windowJson.isEmpty() ? *layout.window ("gr") : layout.windows.front(),
                gathered (feed, closedDb))
    {
        viewtest::placeInBody (view);
        view.restartClock (now);
    }

    /** One block's reduction, as the signal path publishes it. */
    void publish (float db) { publish (feed, db); }

    static void publish (MeterFeed& to, float db)
    {
        qv::core::meter::lowerTo (to.gainReductionDb[0], db);
        qv::core::meter::lowerTo (to.gainReductionDb[1], db);
    }

    static std::atomic<float>* gathered (MeterFeed& to, float db)
    {
        publish (to, db);
        publish (to, 0.0f); // the quiet passage since
        return to.gainReductionDb;
    }

    bool tick (double ms = tickMs) { return view.tick (now += ms); }

    /** Ticks for a while; how many of them asked for a repaint. */
    int run (double seconds)
    {
        int repaints = 0;
        for (double t = 0.0; t < seconds * 1000.0 - 1e-6; t += tickMs)
            repaints += tick() ? 1 : 0;
        return repaints;
    }

    float barLength() const
    {
        const auto image = viewtest::render (const_cast<GainReductionView&> (view));
        const auto bar = layout.toBase (juce::Rectangle<float> (648, 84, 8, 188)) - view.getOrigin();
        int rows = 0;
        for (int y = (int) bar.getY(); y < (int) bar.getBottom() + 1; ++y)
            rows += viewtest::pixel (image, bar.getCentreX(), (float) y + 0.5f).getAlpha() > 128 ? 1 : 0;
        return (float) rows;
    }

    MeterFeed feed;
    Front::Data layout;
    GainReductionView view;
    double now = 1000.0;
};

float deepest (const std::vector<float>& history)
{
    return *std::min_element (history.begin(), history.end());
}
} // namespace

TEST (GainReductionView, ABlockOfReductionJumpsInRecoversAtFortyDbPerSecondAndScrollsAway)
{
    GrFixture f;
    f.publish (-12.0f);
    EXPECT_TRUE (f.tick());
    EXPECT_FLOAT_EQ (f.view.getDisplayDb(), -12.0f);

    // The bar hangs from the top of [648, 84, 656, 272] and is 12/24 of its height.
    const auto barHeight = f.layout.toBase (juce::Rectangle<float> (648, 84, 8, 188)).getHeight();
    EXPECT_NEAR (f.barLength(), barHeight / 2, 1.0f);
    const auto image = viewtest::render (f.view);
    const auto bar = f.layout.toBase (juce::Rectangle<float> (648, 84, 8, 188)) - f.view.getOrigin();
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, bar.getCentreX(), bar.getY() + barHeight / 4),
                                      juce::Colour (goldArgb), 230));
    viewtest::writePicture (f.view, f.layout, "gr-minus-12-first-tick");

    // 1.32 dB back per 33 ms tick: -0.12 dB after nine more ticks, 0 after ten (0.33 s).
    for (int i = 0; i < 9; ++i)
        f.tick();
    EXPECT_NEAR (f.view.getDisplayDb(), -0.12f, 1e-3f);
    f.tick();
    EXPECT_FLOAT_EQ (f.view.getDisplayDb(), 0.0f);
    EXPECT_FLOAT_EQ (f.barLength(), 0.0f);

    // The spike is in the history, scrolls left, and has left the 200 samples (4 s) after 4.4 s.
    EXPECT_NEAR (deepest (f.view.getHistory()), -12.0f, 1e-4f);
    f.run (1.0);
    viewtest::writePicture (f.view, f.layout, "gr-spike-after-1.3s");
    EXPECT_NEAR (deepest (f.view.getHistory()), -12.0f, 1e-4f);
    f.run (3.1);
    EXPECT_FLOAT_EQ (deepest (f.view.getHistory()), 0.0f);
}

TEST (GainReductionView, AViewOpenedLaterShowsOnlyWhatCameAfterIt)
{
    // -18 dB while no view was open, then a quiet passage: no bar, a flat history.
    GrFixture f ({}, -18.0f);
    f.tick();
    EXPECT_FLOAT_EQ (f.view.getDisplayDb(), 0.0f);
    EXPECT_FLOAT_EQ (f.barLength(), 0.0f);
    f.run (1.0);
    EXPECT_FLOAT_EQ (deepest (f.view.getHistory()), 0.0f);

    // The "max" readout keeps what it gathered until the user resets it.
    EXPECT_EQ (f.view.maxText(), "-18.0 dB");

    // What comes after the view was built shows at the next tick.
    f.publish (-6.0f);
    EXPECT_TRUE (f.tick());
    EXPECT_FLOAT_EQ (f.view.getDisplayDb(), -6.0f);
}

TEST (GainReductionView, StopsRepaintingOnceTheVisibleHistoryIsIdle)
{
    GrFixture f;

    // A fresh view does not repaint until something happens.
    EXPECT_EQ (f.run (3.0), 0);

    f.publish (-12.0f);
    f.feed.gainReductionDb[1].store (0.0f); // leave the "max" readout out of this
    int ticks = 0;
    while (f.tick())
        ++ticks;

    // Ten ticks below 0, then one repaint per sample-pushing tick until 200 of them were idle.
    EXPECT_EQ (ticks, 10 + 200);
    EXPECT_EQ (f.run (10.0), 0);
}

TEST (GainReductionView, KeepsTheDeepestReductionSampledAtItsOwnRate)
{
    GrFixture f;

    // A stalled message thread advances the history by at most 100 ms: five samples at 50 Hz.
    f.publish (-6.0f);
    f.tick (5000.0);
    auto history = f.view.getHistory();
    EXPECT_EQ (std::count (history.begin(), history.end(), -6.0f), 5);

    // Jittery ticks still give 50 samples per second.
    GrFixture g;
    g.publish (-20.0f);
    const double gaps[] = {10.0, 45.0, 3.0, 60.0, 22.0, 20.0, 40.0, 5.0}; // 205 ms
    double total = 0.0;
    for (const auto gap : gaps)
    {
        g.tick (gap);
        total += gap;
    }
    history = g.view.getHistory();
    const auto written = std::count_if (history.begin(), history.end(), [] (float v) { return v < 0.0f; });
    EXPECT_EQ (written, (long) (total / 20.0));

    // Hostile readings: not-a-number is no reduction, minus infinity is deep but still recovers.
    GrFixture h;
    h.feed.gainReductionDb[0].store (std::numeric_limits<float>::quiet_NaN());
    h.tick();
    EXPECT_FLOAT_EQ (h.view.getDisplayDb(), 0.0f);
    h.feed.gainReductionDb[0].store (-std::numeric_limits<float>::infinity());
    h.tick();
    EXPECT_TRUE (std::isfinite (h.view.getDisplayDb()));
    h.run (6.0);
    EXPECT_FLOAT_EQ (h.view.getDisplayDb(), 0.0f);
}

TEST (GainReductionView, MaxReadoutShowsTheDeepestReductionUntilAClick)
{
    GrFixture f;
    EXPECT_EQ (f.view.maxText(), "0.0 dB");

    f.feed.gainReductionDb[1].store (-0.04f);
    EXPECT_EQ (f.view.maxText(), "0.0 dB");

    f.publish (-3.2f);
    EXPECT_EQ (f.view.maxText(), "-3.2 dB");
    EXPECT_TRUE (f.tick());

    // Slot 1 keeps the deepest value while slot 0 is taken every tick.
    f.publish (-1.0f);
    f.run (1.0);
    EXPECT_EQ (f.view.maxText(), "-3.2 dB");
    viewtest::writePicture (f.view, f.layout, "gr-max-readout");

    viewtest::click (f.view);
    EXPECT_FLOAT_EQ (f.feed.gainReductionDb[1].load(), 0.0f);
    EXPECT_EQ (f.view.maxText(), "0.0 dB");

    // The readout alone changing is reason enough to repaint.
    f.run (10.0);
    f.feed.gainReductionDb[1].store (-2.0f);
    EXPECT_TRUE (f.tick());
    EXPECT_FALSE (f.tick());
}

TEST (GainReductionView, HistoryLengthAndRangeComeFromTheLayout)
{
    struct Row
    {
        const char* history;
        int points;
    };

    const Row rows[] = {
        {R"({"points":3})", 8}, {R"({"points":10000})", 4096}, {R"({"points":64.9})", 64}, {"7", 200}};

    for (const auto& row : rows)
    {
        GrFixture f (
            juce::String (R"({"id":"gr","box":[278,66,676,306],"plot":[312,84,632,272],"history":)") +
            row.history + "}");
        EXPECT_EQ (f.view.getNumPoints(), row.points) << row.history;
    }

    // A zero range maps every value to the top edge and never draws the bar.
    GrFixture flat (R"({"id":"gr","box":[278,66,676,306],"plot":[312,84,632,272],"y_range_db":[0,0],
                        "bar":[648,84,656,272],"bar_color":"gold"})");
    EXPECT_FLOAT_EQ (flat.view.frac (-12.0f), 0.0f);
    flat.publish (-12.0f);
    flat.tick();
    EXPECT_FLOAT_EQ (flat.barLength(), 0.0f);

    GrFixture normal;
    EXPECT_FLOAT_EQ (normal.view.frac (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (normal.view.frac (-6.0f), 0.25f);
    EXPECT_FLOAT_EQ (normal.view.frac (-24.0f), 1.0f);
    EXPECT_FLOAT_EQ (normal.view.frac (-40.0f), 1.0f);
}

TEST (GainReductionView, RepaintsOnlyThePixelsThatChange)
{
    // A reduction that swings between -2 and -6 dB after one -8 dB hit, then silence until the
    // history has scrolled out, with now and then a late step that scrolls it further; every
    // tick's changed pixels must lie in the areas it asked to repaint (up to the faint seams where
    // the scrolled fill was drawn in parts). Only the rows the line passes through change, so
    // while the reduction swings the areas stay a small part of the window. Upside down (0 dB at
    // the bottom, the fill reaching down to the line) that holds too.
    for (const auto& windowJson :
         {juce::String(), juce::String (R"({"id":"gr","box":[278,66,676,306],"plot":[312,84,632,272],
                                           "y_range_db":[-24.0,0.0],"line":{"w":2.5},"bar":[648,84,656,272]})")})
    {
        SCOPED_TRACE (windowJson.isEmpty() ? "embedded layout" : "reversed range");
        GrFixture f (windowJson);
        auto& areas = viewtest::recordRepaints (f.view);
        auto image = viewtest::render (f.view);
        int changed = 0, swingArea = 0, swingRepaints = 0;

        for (int tick = 0; tick < 400; ++tick)
        {
            if (tick == 5)
                f.publish (-8.0f);
            else if (tick < 80)
                f.publish (-4.0f - 2.0f * std::sin (0.3f * (float) tick));

            areas.clear();
            const bool repainted = f.tick (tick % 9 == 4 ? 100.0 : 33.0); // now and then a late step
            const auto next = viewtest::render (f.view);
            ASSERT_LE (viewtest::largestChangeOutside (image, next, areas), 2)
                << "tick " << tick << ": changed pixels left unrepainted";

            changed += viewtest::changedPixels (image, next);
            if (tick >= 30 && tick < 80)
            {
                for (const auto& area : areas)
                    swingArea += area.getWidth() * area.getHeight();
                swingRepaints += repainted ? 1 : 0;
            }
            image = next;
        }

        EXPECT_GT (changed, 5000) << "the scenario moves the history and the bar";
        EXPECT_EQ (f.view.getHistory(), std::vector<float> ((size_t) f.view.getNumPoints(), 0.0f));
        EXPECT_GT (swingRepaints, 40);
        EXPECT_LT (swingArea * 5, swingRepaints * f.view.getWidth() * f.view.getHeight() * 2);
    }
}

TEST (GainReductionView, ScrolledHistoryLooksLikeTheHistoryDrawnAtOnce)
{
    // The history is kept as pixels that scroll, and each paint draws only the newest samples. A
    // view painted after every step must look like one fed the same readings and painted only at
    // the end, at whole and fractional device scales, across jumps, recoveries and a long quiet
    // stretch. Only the leftmost columns may differ: there the scrolled line comes from samples
    // older than the history, where the fresh one starts.
    for (const auto scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE ("device scale " + juce::String (scale));
        GrFixture scrolled, fresh;

        const auto renderAt = [scale] (GainReductionView& view)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) view.getWidth() * scale),
                               juce::roundToInt ((float) view.getHeight() * scale), true,
                               juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paintEntireComponent (g, true);
            return image;
        };

        for (int tick = 0; tick < 400; ++tick)
        {
            const auto reduction = tick % 97 == 3 ? -20.0f : -6.0f - 5.0f * std::sin (0.23f * (float) tick);
            if (tick < 300)
                for (auto* f : {&scrolled, &fresh})
                    f->publish (reduction);

            // Uneven steps, as a busy message thread delivers them; one long stall.
            const auto ms = tick == 150 ? 900.0 : 20.0 + (double) ((tick * 7) % 30);
            scrolled.tick (ms);
            fresh.tick (ms);
            renderAt (scrolled.view);
        }

        ASSERT_EQ (scrolled.view.getHistory(), fresh.view.getHistory());
        const auto a = renderAt (scrolled.view);
        const auto b = renderAt (fresh.view);
        const auto plot = scrolled.view.plotRect() * scale;
        const auto left = (int) std::ceil (plot.getX() + 3.0f * scale);
        int differing = 0, largest = 0, drawn = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = left; x < a.getWidth(); ++x)
            {
                const auto d = viewtest::pixelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y));
                differing += d > 0 ? 1 : 0;
                largest = std::max (largest, d);
                drawn += b.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }

        EXPECT_GT (drawn, 2000) << "the history is drawn";
        EXPECT_LE (largest, 2) << differing << " pixels differ";
    }
}

TEST (GainReductionView, HistoryLooksLikeItsLineAndAreaDrawnAsPaths)
{
    // The trace draws its line and the area above it pixel by pixel. It must look like the same
    // line stroked and the same area filled by the renderer: at whole and fractional device scales,
    // for lines of several widths, over steep jumps, slow recoveries and flat stretches, both on a
    // first paint and after scrolling.
    using qv::gui::porzellan::HistoryTrace;
    constexpr int points = 200;
    const auto placeOf = [] (std::int64_t index)
    {
        const auto i = (double) index;
        const auto swing = 0.45 + 0.3 * std::sin (0.11 * i) + (index % 53 < 3 ? 0.25 : 0.0);
        return (float) juce::jlimit (0.0, 1.0, index % 71 > 60 ? 0.0 : swing);
    };

    for (const auto scale : {1.0f, 1.5f, 2.0f})
        for (const auto width : {0.6f, 1.3f, 3.0f})
        {
            SCOPED_TRACE ("device scale " + juce::String (scale) + ", line width " + juce::String (width));
            // 199 units for 200 points: samples lie on whole device pixels at each of these scales.
            const juce::Rectangle<float> plot (10.0f, 8.0f, 199.0f, 120.0f);
            const HistoryTrace::Style style{
                juce::FillType (juce::ColourGradient::vertical (juce::Colour (0xc0e0a040), plot.getY(),
                                                                juce::Colour (0x3020a0e0), plot.getBottom())),
                juce::Colour (0xd8402010), width};
            const auto canvas = [&]
            {
                return juce::Image (juce::Image::ARGB, (int) (220 * scale), (int) (140 * scale), true,
                                    juce::SoftwareImageType());
            };

            // The last newest sample is odd: at 1.5 it then lies on the plot's right edge exactly.
            constexpr std::int64_t newest = 421;
            HistoryTrace trace;
            auto drawn = canvas();
            for (auto shown = newest - 120; shown <= newest;
                 shown = juce::jmin (newest, shown + shown % 3 + 1))
            {
                drawn.clear (drawn.getBounds());
                juce::Graphics g (drawn);
                g.addTransform (juce::AffineTransform::scale (scale));
                trace.paint (g, plot, points, shown, placeOf, style); // scrolls unevenly

                if (shown == newest)
                    break;
            }

            // The same history as paths in device pixels, drawn by the renderer.
            auto expected = canvas();
            {
                juce::Path line, area;
                const auto device = plot * scale;
                const auto spacing = device.getWidth() / (float) (points - 1);
                for (int i = 0; i < points; ++i)
                {
                    const juce::Point<float> p (device.getX() + spacing * (float) i,
                                                device.getY() +
                                                    device.getHeight() * placeOf (newest - points + 1 + i));
                    if (i == 0)
                    {
                        line.startNewSubPath (p);
                        area.startNewSubPath (p);
                    }
                    else
                    {
                        line.lineTo (p);
                        area.lineTo (p);
                    }
                }
                area.lineTo (device.getRight(), device.getY());
                area.lineTo (device.getX(), device.getY());
                area.closeSubPath();

                juce::Graphics g (expected);
                g.setFillType (style.fill.transformed (juce::AffineTransform::scale (scale)));
                g.fillPath (area);
                g.setColour (style.line);
                g.strokePath (line, juce::PathStrokeType (width * scale, juce::PathStrokeType::curved,
                                                          juce::PathStrokeType::rounded));
            }

            const auto rows = drawn.getHeight(), columns = drawn.getWidth();
            const auto left = (int) std::ceil ((plot.getX() + 2.0f) * scale); // the oldest end is cut
            int far = 0, painted = 0;
            double drawnInk = 0.0, expectedInk = 0.0;

            for (int y = 0; y < rows; ++y)
                for (int x = left; x < columns; ++x)
                {
                    const auto a = drawn.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                    far += viewtest::pixelDifference (a, b) > 48 ? 1 : 0;
                    painted += b.getAlpha() > 0 ? 1 : 0;
                    drawnInk += a.getAlpha();
                    expectedInk += b.getAlpha();
                }

            EXPECT_GT (painted, 5000) << "the history is drawn";
            EXPECT_LT (far, painted / 100) << "pixels far from the renderer's";
            EXPECT_NEAR (drawnInk, expectedInk, expectedInk * 0.01) << "as much ink as the renderer's";
        }
}
