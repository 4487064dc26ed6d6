#include "GainReductionView.h"

#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
// Readings deeper than this are drawn as this: far below any range, but finite, so the display
// still recovers from them at its fixed rate.
constexpr float deepestReading = -200.0f;

/** A gain-reduction reading as shown: 0 or negative, finite. */
float sanitised (float db)
{
    if (std::isnan (db))
        return 0.0f;

    return juce::jlimit (deepestReading, 0.0f, db);
}

constexpr float idleLevel = -0.05f;
constexpr float repaintStep = 0.05f;

// The history's changes are measured in columns this wide (component pixels), in plots up to
// this wide.
constexpr float columnWidth = 8.0f;
constexpr float maxMeasuredWidth = 8192.0f;
} // namespace

GainReductionView::GainReductionView (FrontData& layout, const FrontData::WindowSpec& window,
                                      std::atomic<float>* gainReductionSlots)
    : WindowView (layout, window)
    , slots (gainReductionSlots)
{
    const auto points = juce::jlimit (8.0f, 4096.0f, number ("history.points", 200.0f));
    history.assign ((size_t) (int) points, 0.0f);

    // Rates below 1 Hz count as 1 Hz.
    sampleInterval = 1.0f / juce::jlimit (1.0f, 1.0e6f, number ("history.rate_hz", 50.0f));
    releaseRate = juce::jlimit (0.0f, 1.0e6f, number ("history.release_db_per_s", 40.0f));

    const auto range = numberPair ("y_range_db", 0.0f, -24.0f);
    rangeTop = range.first;
    rangeBottom = range.second;

    lineColour = scaleAlpha (colourAt ("line.color", "curve"), number ("line.alpha", 0.85f));
    lineWidth = number ("line.w", 1.3f) * scale;

    barDesign = LayoutJson::readRect (LayoutJson::pathValue (window.json, "bar"));
    barRadius = number ("bar_radius", 4.0f) * scale;

    if (!barDesign.isEmpty())
        barColour = scaleAlpha (colourAt ("bar_color", "gold"), number ("bar_alpha", 0.9f));

    // The feed kept gathering while no view was reading it: what it holds now is the deepest
    // reduction of that whole time, not the current one. The first tick shows only what came after.
    if (slots != nullptr)
        slots[0].exchange (0.0f);

    lastTime = juce::Time::getMillisecondCounterHiRes();
}

GainReductionView::~GainReductionView() = default;

bool GainReductionView::isMoving() const noexcept
{
    return display < idleLevel || idleTicks <= (int) history.size();
}

bool GainReductionView::tick (double nowMs)
{
    const auto elapsed = nowMs - lastTime;
    const auto dt = (float) (std::isfinite (elapsed) ? juce::jlimit (1.0, 100.0, elapsed) : 100.0) * 0.001f;
    lastTime = nowMs;

    const auto taken = slots != nullptr ? sanitised (slots[0].exchange (0.0f)) : 0.0f;
    display = juce::jmin (display + releaseRate * dt, taken);

    accumulator += dt;
    bool pushed = false;

    const auto n = (int) history.size();

    for (int pushedNow = 0; accumulator >= sampleInterval; ++pushedNow)
    {
        accumulator -= sampleInterval;
        pushed = true;

        // Once the whole ring has been written, further samples of this tick would only overwrite it
        // with the same value: drop whole intervals instead (a huge sample rate cannot stall a tick).
        if (pushedNow >= n)
        {
            accumulator = std::fmod (accumulator, sampleInterval);
            break;
        }

        history[(size_t) writeIndex] = display;
        writeIndex = (writeIndex + 1) % n;
        ++samplesTaken;
    }

    if (display < idleLevel)
        idleTicks = 0;
    else if (pushed && idleTicks < 1000000)
        ++idleTicks;

    const auto m = slots != nullptr ? sanitised (slots[1].load()) : 0.0f;

    const auto shown = historyExtent();
    pendingHistory.include (shown.low, shown.high);
    pendingBar.include (display, display);

    const bool barChanged = std::abs (display - lastPaintedDisplay) > repaintStep;
    const bool maxChanged = std::abs (m - lastPaintedMax) > repaintStep;
    const bool historyChanged = pushed && idleTicks <= (int) history.size();

    if (!(barChanged || maxChanged || historyChanged))
        return false;

    lastPaintedDisplay = display;
    lastPaintedMax = m;

    const auto shownBefore = samplesShown;

    if (historyChanged)
        samplesShown = samplesTaken;

    repaintChanges (historyChanged ? shownBefore : samplesShown, maxChanged);
    return true;
}

void GainReductionView::Extent::include (float lowest, float highest) noexcept
{
    low = juce::jmin (low, lowest);
    high = juce::jmax (high, highest);
}

GainReductionView::Extent GainReductionView::historyExtent() const noexcept
{
    Extent extent{history.front(), history.front()};

    for (auto v : history)
        extent.include (v, v);

    return extent;
}

void GainReductionView::repaintChanges (std::int64_t shownBefore, bool maxChanged)
{
    if (maxChanged)
    {
        repaint();
    }
    else
    {
        auto& areas = changedAreas;
        areas.clear();

        if (shownBefore != samplesShown)
            historyAreas (shownBefore, areas);

        // The bar follows every move since the last request, however small, as a whole repaint would.
        const auto bar = toLocal (barDesign);
        const bool barMoved = pendingBar.low < pendingBar.high;

        if (barMoved && bar.getWidth() > 0.0f && bar.getHeight() > 0.0f)
            areas.push_back (bar.withHeight (reach (pendingBar) * bar.getHeight()).expanded (2.0f));

        repaintAreas (areas);
    }

    pendingHistory = historyExtent();
    pendingBar = {display, display};
}

float GainReductionView::valueAt (std::int64_t index) const noexcept
{
    const auto n = (std::int64_t) history.size();
    const auto age = juce::jlimit<std::int64_t> (0, n - 1, samplesTaken - index);
    return history[(size_t) ((writeIndex - 1 - age + 2 * n) % n)];
}

void GainReductionView::historyAreas (std::int64_t shownBefore,
                                      std::vector<juce::Rectangle<float>>& areas) const
{
    // Margins of two pixels cover the line's width beyond its points and a value that moved by
    // less than the repaint step since the request.
    const auto margin = lineWidth + 2.0f;
    const auto plot = plotRect();
    const auto n = (std::int64_t) history.size();
    const auto advanced = samplesShown - shownBefore;
    const auto lowest = plot.getY() + plot.getHeight() * reach (pendingHistory);

    const auto fromTop = [&] (float left, float right)
    {
        areas.push_back (
            juce::Rectangle<float>::leftTopRightBottom (left, plot.getY() - margin, right, lowest + margin));
    };

    // Measured column by column only where that is cheap and meaningful: not for a jump further
    // than the history, nor for the absurd plots and lines of extreme layout values.
    const auto measurable = advanced > 0 && advanced < n && n >= 2 && plot.getWidth() >= 1.0f &&
                            plot.getWidth() <= maxMeasuredWidth && margin >= 0.0f &&
                            margin < plot.getWidth() && std::isfinite (plot.getX()) &&
                            std::isfinite (plot.getY()) && std::isfinite (plot.getHeight());

    if (!measurable)
    {
        fromTop (plot.getX() - margin, plot.getRight() + margin);
        return;
    }

    // Both ends: the oldest sample starts the filled area and the newest ends it, each within half a
    // device pixel of the plot's edges, so the columns there may change from the top.
    const auto edge = margin + 1.0f;
    fromTop (plot.getX() - margin, plot.getX() + edge);
    fromTop (plot.getRight() - edge, plot.getRight() + margin);

    // In between, a column changes only between the highest and lowest points its line passes
    // through in the pictures before and after the scroll: above them both are filled, below them
    // both are empty. Narrow columns are measured, and neighbours joined while that is cheaper.
    const auto spacing = plot.getWidth() / (float) (n - 1);
    const auto oldest = samplesTaken - n + 1;
    const auto indexAt = [&] (float x)
    { return samplesShown - (std::int64_t) std::floor ((plot.getRight() - x) / spacing); };
    const auto rowOf = [&] (float db) { return plot.getY() + plot.getHeight() * frac (db); };
    const auto rowsOf = [&] (float left, float right, const Extent& e)
    {
        const auto a = rowOf (e.low), b = rowOf (e.high);
        return juce::Rectangle<float>::leftTopRightBottom (left, juce::jmin (a, b) - margin, right,
                                                           juce::jmax (a, b) + margin);
    };
    juce::Rectangle<float> group;

    const auto columns = (int) std::ceil ((plot.getWidth() - 2.0f * edge) / columnWidth);

    for (int c = 0; c < columns; ++c)
    {
        const auto left = plot.getX() + edge + (float) c * columnWidth;
        const auto right = juce::jmin (left + columnWidth, plot.getRight() - edge);

        // The samples whose segments reach the column in the new picture, and those that did in the
        // old one (the same columns showed samples `advanced` older), two more each way for the
        // half pixel the pictures snap by.
        const auto first = indexAt (left - margin) - 2 - advanced;
        const auto last = juce::jmin (indexAt (right + margin) + 2, samplesTaken);
        const auto from = juce::jmax (first, oldest);
        Extent column{valueAt (from), valueAt (from)};

        for (auto i = from + 1; i <= last; ++i)
            column.include (valueAt (i), valueAt (i));

        // Samples the history has dropped since: whatever the last picture showed.
        if (first < oldest)
            column.include (pendingHistory.low, pendingHistory.high);

        const auto rows = rowsOf (left, right, column);

        if (!group.isEmpty() && cheaperAsOne (group, rows))
        {
            group = group.getUnion (rows);
            continue;
        }

        if (!group.isEmpty())
            areas.push_back (group);

        group = rows;
    }

    if (!group.isEmpty())
        areas.push_back (group);
}

void GainReductionView::mouseDown (const juce::MouseEvent&)
{
    if (slots != nullptr)
        slots[1].store (0.0f);

    repaint();
}

std::vector<float> GainReductionView::getHistory() const
{
    std::vector<float> ordered;
    ordered.reserve (history.size());

    for (size_t i = 0; i < history.size(); ++i)
        ordered.push_back (history[(i + (size_t) writeIndex) % history.size()]);

    return ordered;
}

juce::String GainReductionView::maxText() const
{
    const auto m = slots != nullptr ? sanitised (slots[1].load()) : 0.0f;
    return juce::String (m > idleLevel ? 0.0f : m, 1) + " dB";
}

float GainReductionView::frac (float db) const
{
    const auto span = rangeBottom - rangeTop;
    const auto f = (db - rangeTop) / span;
    return span != 0.0f && std::isfinite (f) ? juce::jlimit (0.0f, 1.0f, f) : 0.0f;
}

void GainReductionView::paint (juce::Graphics& g)
{
    const auto n = (int) history.size();
    // Samples the history no longer holds (shown while it rests) were as flat as the oldest.
    const auto place = [this] (std::int64_t index) { return frac (valueAt (index)); };

    trace.paint (g, plotRect(), n, samplesShown, place, {plotFill (0.6f), lineColour, lineWidth});

    const auto bar = toLocal (barDesign);

    // Most paints repaint only the history: the bar's outline is built only where it is painted.
    if (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f &&
        g.getClipBounds().toFloat().intersects (bar.expanded (1.0f)))
    {
        const auto length = frac (display) * bar.getHeight();

        if (length > 0.25f)
        {
            const auto radius = juce::jmin (length * 0.5f, bar.getWidth() * 0.5f, barRadius);
            g.setColour (barColour);
            g.fillRoundedRectangle (bar.withHeight (length), radius);
        }
    }

    drawReadout (g, "max", [this] { return maxText(); });
}

} // namespace qv::gui::porzellan
