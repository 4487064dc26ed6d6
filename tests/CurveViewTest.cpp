#include "ViewTestSupport.h"

#include "gui/porzellan/CurveView.h"
#include "plugins/compressor/TransferCurve.h"

#include <limits>

using qv::gui::porzellan::CurveView;
using qv::gui::porzellan::Front;
using qv::plugins::qvcompressor::transferCurveDb;

namespace
{
constexpr juce::uint32 curveArgb = 0xFF3A4650, goldArgb = 0xFFCDA676, goldDotArgb = 0xFFD6B082,
                       fillArgb = 0xFFB2E0CF;

/** The curve window of the embedded layout fed from two parameter values, as the editor feeds it. */
struct CurveFixture
{
    explicit CurveFixture (float thresholdDb = -18.0f, float ratioValue = 4.0f)
        : threshold (thresholdDb)
        , ratio (ratioValue)
    {
        view = std::make_unique<CurveView> (
            layout, *layout.window ("curve"),
            [this] (float x) { return transferCurveDb (x, threshold.load(), ratio.load()); },
            [this] { return threshold.load(); }, CurveView::WatchedValues{&threshold, &ratio});
        viewtest::placeInBody (*view);
    }

    Front::Data layout = viewtest::embeddedLayout();
    std::atomic<float> threshold, ratio;
    std::unique_ptr<CurveView> view;
};
} // namespace

TEST (CurveView, DrawsTheSoftKneeCurveWithItsFillAndThresholdMarker)
{
    CurveFixture f;
    const auto image = viewtest::render (*f.view);
    viewtest::writePicture (*f.view, f.layout, "curve-threshold-18-ratio-4");

    // Plot [58, 80, 250, 276], both axes -60..0 dB.
    const auto plot = f.view->plotRect();
    EXPECT_EQ (plot, f.layout.toBase (juce::Rectangle<float> (58, 80, 192, 196)) - f.view->getOrigin());
    EXPECT_FLOAT_EQ (f.view->xOf (-60.0f), plot.getX());
    EXPECT_FLOAT_EQ (f.view->xOf (0.0f), plot.getRight());
    EXPECT_FLOAT_EQ (f.view->yOf (-60.0f), plot.getBottom());
    EXPECT_FLOAT_EQ (f.view->yOf (0.0f), plot.getY());

    // One segment per pixel of plot width, ending at -13.5 dB at the right edge.
    const auto path = f.view->curvePath();
    juce::Path::Iterator it (path);
    int points = 0;
    juce::Point<float> last;
    while (it.next())
    {
        ++points;
        last = {it.x1, it.y1};
    }
    EXPECT_EQ (points, (int) std::ceil (plot.getWidth()) + 1);
    EXPECT_NEAR (last.x, plot.getRight(), 1e-3f);
    EXPECT_NEAR (last.y, f.view->yOf (-13.5f), 1e-3f);

    // On the diagonal below the knee: the line's colour at 92 % on the curve, fill under it, nothing above.
    const auto x40 = f.view->xOf (-40.0f);
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, x40, f.view->yOf (-40.0f)),
                                      juce::Colour (curveArgb), 235, 40));
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, x40, f.view->yOf (-50.0f)),
                                      juce::Colour (fillArgb), 140));
    EXPECT_EQ (viewtest::pixel (image, x40, f.view->yOf (-30.0f)).getAlpha(), 0);

    // Above the knee the slope is 1/4: at 0 dB in, -13.5 out; fill below, nothing above.
    const auto x0 = f.view->xOf (-1.0f);
    EXPECT_GT (viewtest::pixel (image, x0, f.view->yOf (transferCurveDb (-1.0f, -18.0f, 4.0f))).getAlpha(),
               150);
    EXPECT_EQ (viewtest::pixel (image, x0, f.view->yOf (-8.0f)).getAlpha(), 0);

    // The marker stands at -18 dB: a gold line over the empty part of the plot, the dot at design y 84.
    const auto lineRow = (int) f.view->yOf (-8.0f);
    EXPECT_NEAR (viewtest::inkCentreX (image, lineRow), f.view->xOf (-18.0f), 0.6f);
    juce::Colour strongest;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, lineRow).getAlpha() > strongest.getAlpha())
            strongest = image.getPixelAt (x, lineRow);
    EXPECT_TRUE (viewtest::looksLike (strongest, juce::Colour (goldArgb), strongest.getAlpha(), 8));
    EXPECT_GT (strongest.getAlpha(), 120);

    const auto dotY = f.layout.toBase (juce::Point<float> (0, 84)).y - f.view->getOrigin().y;
    EXPECT_TRUE (viewtest::looksLike (viewtest::pixel (image, f.view->xOf (-18.0f), dotY),
                                      juce::Colour (goldDotArgb), 255, 6));
}

TEST (CurveView, CurveStaysInsideSixDbAroundTheRangeAndMarkerAtTheNearerEdge)
{
    struct Row
    {
        float threshold;
        float markerDb;
    };

    const Row rows[] = {{10.0f, 0.0f}, {-100.0f, -60.0f}, {-30.0f, -30.0f}};

    for (const auto& row : rows)
    {
        // A flat curve at the bottom leaves the upper part of the plot to the marker.
        auto layout = viewtest::embeddedLayout();
        CurveView view (
            layout, *layout.window ("curve"), [] (float) { return -60.0f; }, [&row] { return row.threshold; },
            {});
        viewtest::placeInBody (view);
        const auto image = viewtest::render (view);
        EXPECT_NEAR (viewtest::inkCentreX (image, (int) view.yOf (-5.0f)), view.xOf (row.markerDb), 1.0f)
            << "threshold " << row.threshold;
    }

    // A curve that leaves the range is held 6 dB beyond it; not-a-number goes to the lower limit.
    auto layout = viewtest::embeddedLayout();
    CurveView wild (layout, *layout.window ("curve"),
                    [] (float x) { return x < -30.0f ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f; },
                    {}, {});
    viewtest::placeInBody (wild);
    const auto bounds = wild.curvePath().getBounds();
    EXPECT_NEAR (bounds.getY(), wild.yOf (6.0f), 1e-3f);
    EXPECT_NEAR (bounds.getBottom(), wild.yOf (-66.0f), 1e-3f);
}

TEST (CurveView, RepaintsOnlyWhenAWatchedValueMovedByMoreThanTheTolerance)
{
    CurveFixture f;
    std::atomic<float> unwatched{1.0f};

    EXPECT_TRUE (f.view->tick()); // first look
    EXPECT_FALSE (f.view->tick());

    struct Step
    {
        std::atomic<float>* value;
        float delta;
        bool repaints;
    };

    const Step
        steps
            [] =
                {
                    {&f.threshold, 0.00005f, false},
                    {&f.threshold, 0.00005f, false}, // drifts, never more than 1e-4 from the last seen
                    {&f.ratio, 0.0002f, true},
                    {&unwatched, 5.0f, false},
                    {&f.threshold, -1.0f, true},
                    {&f.threshold, 0.0f, false},
                };

    for (const auto& step : steps)
    {
        step.value->store (step.value->load() + step.delta);
        EXPECT_EQ (f.view->tick(), step.repaints) << step.delta;
    }

    // The drift above adds up: two small moves of 5e-5 are not a change, a third one past 1e-4 is.
    f.threshold.store (f.threshold.load() + 0.00006f);
    EXPECT_FALSE (f.view->tick());
    f.threshold.store (f.threshold.load() + 0.00006f);
    EXPECT_TRUE (f.view->tick());
}

TEST (CurveView, NullWatchedValuesAndMissingFunctionsAreHarmless)
{
    auto layout = viewtest::embeddedLayout();
    std::atomic<float> value{0.0f};
    CurveView view (layout, *layout.window ("curve"), {}, {},
                    CurveView::WatchedValues{nullptr, &value, nullptr});
    viewtest::placeInBody (view);

    EXPECT_TRUE (view.tick());
    EXPECT_FALSE (view.tick());
    EXPECT_TRUE (viewtest::isTransparent (viewtest::render (view))); // no curve: nothing drawn
    bool clicks = true, childClicks = true;
    view.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    // No threshold function: the curve without a marker.
    CurveView noMarker (layout, *layout.window ("curve"), [] (float) { return -60.0f; }, {}, {});
    viewtest::placeInBody (noMarker);
    const auto image = viewtest::render (noMarker);
    EXPECT_EQ (viewtest::inkCentreX (image, (int) noMarker.yOf (-5.0f)), -1.0f);

    // A window missing from the layout gives a zero-size view.
    const Front::Data::WindowSpec none;
    CurveView empty (layout, none, [] (float x) { return x; }, {}, {});
    viewtest::placeInBody (empty);
    EXPECT_TRUE (empty.getBounds().isEmpty());
}
