/*
 * Samples the given curve function across the plot and paints it as a filled area, an optional
 * marker and a stroked line. The constructor resolves ranges and styles once, and xOf and yOf
 * place both the curve and the marker, so the two stay aligned. tick() compares the watched values
 * with the last ones it accepted and asks for a repaint; paint() then calls the functions afresh,
 * as no path is kept between paints.
 */
#include "CurveView.h"

#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
/** (v - from) / (to - from), or 0 for a span that is zero or not finite. */
float fraction (float v, float from, float to)
{
    // A zero span makes this division infinite or NaN, and the return line turns that into 0. The
    // result is not clamped: over -60 to 0, -30 gives 0.5 and 6 gives 1.1.
    const auto span = to - from;
    const auto f = (v - from) / span;
    return span != 0.0f && std::isfinite (f) ? f : 0.0f;
}

// A hostile layout could ask for a plot millions of pixels wide; the curve never needs more points
// than this to look smooth.
constexpr int maxSegments = 4096;
} // namespace

// Members are initialised in the order of their declaration, so watched is filled before lastSeen
// takes its size from it. The start value of -1e9 lies far from usual parameter values, so the
// first tick counts as a change.
CurveView::CurveView (FrontData& layout, const FrontData::WindowSpec& window, CurveFunction curveFunction,
                      ThresholdFunction thresholdFunction, WatchedValues watchedValues)
    : WindowView (layout, window)
    , curve (std::move (curveFunction))
    , threshold (std::move (thresholdFunction))
    , watched (std::move (watchedValues))
    , lastSeen (watched.size(), -1.0e9f)
    , ranges (
          [this]
          {
              const auto x = numberPair ("x_range_db", -60.0f, 0.0f);
              const auto y = numberPair ("y_range_db", -60.0f, 0.0f);
              return Ranges{x.first, x.second, y.first, y.second};
          }())
    , hasMarker (!LayoutJson::pathValue (window.json, "threshold_marker").isVoid())
{
    if (hasMarker)
    {
        markerColour = scaleAlpha (colourAt ("threshold_marker.color", "gold"),
                                   number ("threshold_marker.alpha", 0.95f));
        markerWidth = number ("threshold_marker.w", 1.0f) * scale;
        markerY0 = number ("threshold_marker.y0", spec.plot.getY());
        markerY1 = number ("threshold_marker.y1", spec.plot.getBottom());
        dotCentreY = number ("threshold_marker.dot_center_y", spec.plot.getY());
        dotRadius = number ("threshold_marker.dot_r", 3.2f) * scale;
        dotColour = colourAt ("threshold_marker.dot_color", "gold_dot");
    }
    else
    {
        markerWidth = dotRadius = markerY0 = markerY1 = dotCentreY = 0.0f;
    }

    lineColour = scaleAlpha (colourAt ("curve.color", "curve"), number ("curve.alpha", 0.92f));
    lineWidth = number ("curve.w", 1.6f) * scale;

    setInterceptsMouseClicks (false, false);
}

CurveView::~CurveView() = default;

bool CurveView::tick()
{
    bool changed = false;

    for (size_t i = 0; i < watched.size(); ++i)
    {
        if (watched[i] == nullptr)
            continue;

        const auto value = watched[i]->load (std::memory_order_relaxed);

        // The comparison is with the last accepted value, so slow drift adds up: two steps of
        // 0.00006 are ignored once and then pass the tolerance as 0.00012.
        if (std::abs (value - lastSeen[i]) > changeTolerance)
        {
            lastSeen[i] = value;
            changed = true;
        }
    }

    if (changed)
        repaint();

    return changed;
}

float CurveView::xOf (float db) const
{
    const auto plot = plotRect();
    return plot.getX() + plot.getWidth() * fraction (db, ranges.xFrom, ranges.xTo);
}

float CurveView::yOf (float db) const
{
    const auto plot = plotRect();
    // Screen y grows downwards, so yFrom lies on the bottom edge. For a plot from y 100 to 300 and
    // a range of -60 to 0, -15 dB lands at 150.
    return plot.getY() + plot.getHeight() - plot.getHeight() * fraction (db, ranges.yFrom, ranges.yTo);
}

juce::Path CurveView::curvePath() const
{
    juce::Path path;

    if (!curve)
        return path;

    const auto plot = plotRect();
    const auto width = std::isfinite (plot.getWidth()) ? plot.getWidth() : 0.0f;
    // The width is capped before the cast, so a huge float cannot overflow the int. A width of
    // 250.4 gives 251 segments, and a width that is not finite gives 2.
    const auto n = juce::jlimit (2, maxSegments, (int) std::ceil (juce::jmin (width, (float) maxSegments)));
    const auto yLow = juce::jmin (ranges.yFrom, ranges.yTo) - 6.0f;
    const auto yHigh = juce::jmax (ranges.yFrom, ranges.yTo) + 6.0f;

    path.preallocateSpace (3 * (n + 1));

    for (int i = 0; i <= n; ++i)
    {
        const auto x = ranges.xFrom + (float) i * (ranges.xTo - ranges.xFrom) / (float) n;
        const auto out = curve (x);
        // NaN needs its own test because it would pass through jlimit unchanged. Infinite levels
        // are clamped to 6 dB beyond the range.
        const auto y = std::isnan (out) ? yLow : juce::jlimit (yLow, yHigh, out);
        const juce::Point<float> p (xOf (x), yOf (y));

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    return path;
}

void CurveView::paint (juce::Graphics& g)
{
    if (!curve)
        return;

    const auto plot = plotRect();
    const auto line = curvePath();

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (FrontData::pixelsAround (plot.expanded (2.0f * scale)));

        auto area = line;
        // The curve ends at the right, so the outline goes to the bottom right corner first; the
        // other order would make it cross itself.
        area.lineTo (plot.getBottomRight());
        area.lineTo (plot.getBottomLeft());
        area.closeSubPath();
        fillPlot (g, area, 0.55f);
    }

    if (threshold && hasMarker)
    {
        const auto t = threshold();

        if (!std::isnan (t))
        {
            const auto x = xOf (juce::jlimit (juce::jmin (ranges.xFrom, ranges.xTo),
                                              juce::jmax (ranges.xFrom, ranges.xTo), t));
            const auto y0 = toLocal (juce::Point<float> (0.0f, markerY0)).y;
            const auto y1 = toLocal (juce::Point<float> (0.0f, markerY1)).y;

            juce::Path marker;
            marker.startNewSubPath (x, y0);
            marker.lineTo (x, y1);
            g.setColour (markerColour);
            g.strokePath (marker, juce::PathStrokeType (markerWidth, juce::PathStrokeType::curved,
                                                        juce::PathStrokeType::rounded));

            const auto cy = toLocal (juce::Point<float> (0.0f, dotCentreY)).y;
            g.setColour (dotColour);
            g.fillEllipse (x - dotRadius, cy - dotRadius, 2.0f * dotRadius, 2.0f * dotRadius);
        }
    }

    g.setColour (lineColour);
    g.strokePath (
        line, juce::PathStrokeType (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace qv::gui::porzellan
