#include "HistoryTrace.h"

#include <cmath>
#include <cstring>

namespace qv::gui::porzellan
{

namespace
{
// A ring larger than this (device pixels) is not drawn: only absurd layout values ask for one.
constexpr double largestRing = 4096.0 * 4096.0;

std::int64_t floorDiv (std::int64_t value, std::int64_t divisor) noexcept
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}
} // namespace

bool HistoryTrace::layOut (const Geometry& geometry)
{
    laidOut = geometry;
    drawn = false;
    ring = {};

    const auto s = geometry.deviceScale;
    const auto plot = geometry.plot * s;
    halfLine = juce::jmax (0.0f, geometry.lineWidth * s * 0.5f);

    const auto finite = std::isfinite (plot.getX()) && std::isfinite (plot.getY()) &&
                        std::isfinite (plot.getRight()) && std::isfinite (plot.getBottom()) &&
                        std::isfinite (halfLine);

    if (!finite || plot.getWidth() < 1.0f || plot.getHeight() < 1.0f || geometry.points < 2)
        return false;

    spacing = (double) plot.getWidth() / (double) (geometry.points - 1);

    // Rows and columns reach beyond the plot by the line's half width (its caps and joins), plus one
    // pixel of antialiasing; on the right also by the half pixel the newest sample may lie past it.
    const auto topRow = std::floor ((double) plot.getY() - halfLine - 1.0);
    const auto bottomRow = std::ceil ((double) plot.getBottom() + halfLine + 1.0);
    const auto leftColumn = std::floor ((double) plot.getX() - halfLine);
    const auto rightColumn = std::ceil ((double) plot.getRight() + halfLine + 1.5);

    // The ring holds the visible columns and the few the newest strip draws beyond them.
    const auto ringWidth = rightColumn - leftColumn + 8.0;
    const auto ringHeight = bottomRow - topRow;

    if (ringWidth * ringHeight > largestRing)
        return false;

    top = (int) topRow;
    visibleLeft = (int) leftColumn;
    visibleWidth = (int) (rightColumn - leftColumn);
    plotTop = (float) ((double) plot.getY() - topRow);
    plotHeight = plot.getHeight();
    plotRight = plot.getRight();
    ring = juce::Image (juce::Image::ARGB, (int) ringWidth, (int) ringHeight, true);
    return true;
}

void HistoryTrace::paint (juce::Graphics& g, juce::Rectangle<float> plot, int points, std::int64_t newest,
                          const Place& place, const Style& style)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const Geometry geometry{plot, juce::jlimit (0.25f, 8.0f, std::isfinite (physical) ? physical : 1.0f),
                            points, style.lineWidth};

    if (!(geometry == laidOut) && !layOut (geometry))
        return;

    if (!ring.isValid())
        return;

    const auto width = (std::int64_t) ring.getWidth();

    // The whole device pixels the strip has scrolled by: the newest sample lies at most half a
    // pixel from the plot's right edge.
    const auto scrolled = (std::int64_t) std::llround (worldX (newest) - (double) plotRight);
    const auto visibleFrom = visibleLeft + scrolled;

    if (drawn && newest > drawnNewest)
    {
        // The previous newest sample ended the line with a cap and closed the area: everything from
        // the sample before it (whose joins stay as they were) is drawn again.
        const auto from = (std::int64_t) std::floor (worldX (drawnNewest - 1) - halfLine - 2.0);
        const auto to = (std::int64_t) std::ceil (worldX (newest) + halfLine + 2.0);

        if (to - from <= width)
        {
            const auto reach = (double) from - halfLine - 2.0;
            const auto first =
                juce::jmax (newest - points + 1, (std::int64_t) std::floor (reach / spacing) - 2);
            drawStrip (from, to, first, newest, place, style);
            drawnNewest = newest;
        }
        else
        {
            drawn = false;
        }
    }
    else if (drawn && newest < drawnNewest)
    {
        drawn = false;
    }

    if (!drawn)
    {
        clearColumns (ring.getBounds());
        drawStrip (visibleFrom, visibleFrom + visibleWidth, newest - points + 1, newest, place, style);
        drawn = true;
        drawnNewest = newest;
    }

    // The visible columns, in one or two parts of the ring. They start at the oldest sample of the
    // history: the pixels left of it belong to samples the history no longer holds.
    const auto oldest = worldX (newest - points + 1) - (double) scrolled;
    const auto left =
        juce::jlimit (visibleLeft, visibleLeft + visibleWidth, (int) std::ceil (oldest - 1.0e-3));
    const auto shown = visibleLeft + visibleWidth - left;
    const auto start = (int) (left + scrolled - floorDiv (left + scrolled, width) * width);
    const auto firstPart = juce::jmin (shown, (int) width - start);
    const auto toComponent = [&] (int deviceX)
    {
        return juce::AffineTransform::translation ((float) deviceX, (float) top)
            .scaled (1.0f / geometry.deviceScale);
    };

    if (shown <= 0)
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (ring.getClippedImage ({start, 0, firstPart, ring.getHeight()}),
                            toComponent (left));

    if (firstPart < shown)
        g.drawImageTransformed (ring.getClippedImage ({0, 0, shown - firstPart, ring.getHeight()}),
                                toComponent (left + firstPart));
}

void HistoryTrace::drawStrip (std::int64_t from, std::int64_t to, std::int64_t firstSample,
                              std::int64_t newest, const Place& place, const Style& style)
{
    const auto width = (std::int64_t) ring.getWidth();
    const auto lap = floorDiv (from, width) * width;
    const auto firstEnd = juce::jmin (to, lap + width);

    drawRingPart ((int) (from - lap), (int) (firstEnd - lap), lap, firstSample, newest, place, style);

    if (to > firstEnd)
        drawRingPart (0, (int) (to - firstEnd), lap + width, firstSample, newest, place, style);
}

void HistoryTrace::clearColumns (juce::Rectangle<int> columns)
{
    // Written directly: Image::clear sets up a whole graphics context for a few columns.
    const auto area = columns.getIntersection (ring.getBounds());

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData pixels (ring, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memset (pixels.getLinePointer (y), 0, (size_t) (area.getWidth() * pixels.pixelStride));
}

void HistoryTrace::drawRingPart (int ringFrom, int ringTo, std::int64_t worldOffset, std::int64_t firstSample,
                                 std::int64_t newest, const Place& place, const Style& style)
{
    const juce::Rectangle<int> columns (ringFrom, 0, ringTo - ringFrom, ring.getHeight());
    clearColumns (columns);

    line.clear();
    area.clear();
    juce::Point<float> first, last;

    for (auto index = firstSample; index <= newest; ++index)
    {
        last = {(float) (worldX (index) - (double) worldOffset), plotTop + plotHeight * place (index)};

        if (index == firstSample)
        {
            first = last;
            line.startNewSubPath (last);
            area.startNewSubPath (last);
        }
        else
        {
            line.lineTo (last);
            area.lineTo (last);
        }
    }

    area.lineTo (last.x, plotTop);
    area.lineTo (first.x, plotTop);
    area.closeSubPath();

    juce::Graphics g (ring);
    g.reduceClipRegion (columns);

    // The fill's colours change only from top to bottom, so only its rows need the ring's transform.
    g.setFillType (style.fill.transformed (
        juce::AffineTransform::scale (laidOut.deviceScale).translated (0.0f, (float) -top)));
    g.fillPath (area);

    g.setColour (style.line);
    g.strokePath (line, juce::PathStrokeType (2.0f * halfLine, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

} // namespace qv::gui::porzellan
