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

/** How much of a pixel's height a band covers: the band reaches half its width either side of a
    centre lying `distance` from the pixel's centre. Exact for a level or upright line, and close
    for a slanted one. */
double bandCoverage (double distance, double halfWidth) noexcept
{
    return juce::jmax (0.0, juce::jmin (0.5, distance + halfWidth) - juce::jmax (-0.5, distance - halfWidth));
}

/** The squared distance from p to the segment a-b. */
double squaredDistanceToSegment (juce::Point<double> p, juce::Point<double> a, juce::Point<double> b) noexcept
{
    const auto ab = b - a, ap = p - a;
    const auto length2 = ab.x * ab.x + ab.y * ab.y;
    const auto t = length2 > 0.0 ? juce::jlimit (0.0, 1.0, (ap.x * ab.x + ap.y * ab.y) / length2) : 0.0;
    const auto d = ap - ab * t;
    return d.x * d.x + d.y * d.y;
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
            drawStrip (from, to, first, newest, place);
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
        resolveColours (style);
        clearColumns (ring.getBounds());
        drawStrip (visibleFrom, visibleFrom + visibleWidth, newest - points + 1, newest, place);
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
                              std::int64_t newest, const Place& place)
{
    const auto width = (std::int64_t) ring.getWidth();
    const auto lap = floorDiv (from, width) * width;
    const auto firstEnd = juce::jmin (to, lap + width);

    drawRingPart ((int) (from - lap), (int) (firstEnd - lap), lap, firstSample, newest, place);

    if (to > firstEnd)
        drawRingPart (0, (int) (to - firstEnd), lap + width, firstSample, newest, place);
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

void HistoryTrace::resolveColours (const Style& style)
{
    // The fill's colours change only from top to bottom: one column of it, painted by the renderer
    // at the ring's rows, gives every row's colour exactly as a filled path would show it.
    const auto height = ring.getHeight();
    juce::Image column (juce::Image::ARGB, 1, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (column);
        g.setFillType (style.fill.transformed (
            juce::AffineTransform::scale (laidOut.deviceScale).translated (0.0f, (float) -top)));
        g.fillRect (0, 0, 1, height);
    }

    const juce::Image::BitmapData pixels (column, juce::Image::BitmapData::readOnly);
    rowFill.resize ((size_t) height);

    for (int y = 0; y < height; ++y)
        rowFill[(size_t) y] = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (0, y));

    lineColour = style.line.getPixelARGB();
}

void HistoryTrace::drawRingPart (int ringFrom, int ringTo, std::int64_t worldOffset, std::int64_t firstSample,
                                 std::int64_t newest, const Place& place)
{
    drawnPoints.clear();

    for (auto index = firstSample; index <= newest; ++index)
    {
        const auto at = place (index);
        drawnPoints.push_back (
            {worldX (index) - (double) worldOffset,
             plotTop + plotHeight * (std::isfinite (at) ? juce::jlimit (0.0f, 1.0f, at) : 0.0f)});
    }

    const auto area = juce::Rectangle<int> (ringFrom, 0, ringTo - ringFrom, ring.getHeight())
                          .getIntersection (ring.getBounds());

    if (area.isEmpty() || drawnPoints.empty())
        return;

    const juce::Image::BitmapData pixels (ring, juce::Image::BitmapData::readWrite);

    for (int x = area.getX(); x < area.getRight(); ++x)
        drawColumn (pixels, x);
}

void HistoryTrace::drawColumn (const juce::Image::BitmapData& pixels, int column) const
{
    const auto left = (double) column, right = left + 1.0, centre = left + 0.5;
    const auto firstX = drawnPoints.front().x, lastX = drawnPoints.back().x;
    const auto last = (int) drawnPoints.size() - 1;

    // The samples whose segments may reach the column: the line's width and a pixel either way.
    const auto indexAt = [&] (double x) { return (x - firstX) / spacing; };
    const auto reach = (double) halfLine + 1.0;
    const auto from = juce::jlimit (0, last, (int) std::floor (indexAt (left - reach)) - 1);
    const auto to = juce::jlimit (0, last, (int) std::ceil (indexAt (right + reach)) + 1);

    // The filled area runs from the plot's top to the line, between the first and last samples; in
    // this column it reaches the line's height at the column's centre.
    const auto across = juce::jmax (0.0, juce::jmin (right, lastX) - juce::jmax (left, firstX));
    double lineY = drawnPoints.front().y;

    if (last > 0)
    {
        const auto x = juce::jlimit (firstX, lastX, centre);
        const auto i = juce::jlimit (0, last - 1, (int) std::floor (indexAt (x)));
        const auto a = drawnPoints[(size_t) i], b = drawnPoints[(size_t) i + 1];
        lineY = b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : a.y;
    }

    const auto fillTop = juce::jmin ((double) plotTop, lineY),
               fillBottom = juce::jmax ((double) plotTop, lineY);

    // The rows the line can touch.
    auto lowest = drawnPoints[(size_t) from].y, highest = lowest;

    for (auto i = from; i <= to; ++i)
    {
        lowest = juce::jmin (lowest, drawnPoints[(size_t) i].y);
        highest = juce::jmax (highest, drawnPoints[(size_t) i].y);
    }

    const auto lineTop = (int) std::floor (lowest - reach), lineBottom = (int) std::ceil (highest + reach);
    const auto lineAlpha = (double) lineColour.getAlpha() / 255.0;

    // Most rows are wholly inside the area or wholly outside it, away from the line: those are
    // copied or cleared; only the rows at the area's edges and along the line are mixed.
    const auto wholeTop = (int) std::ceil (fillTop), wholeBottom = (int) std::floor (fillBottom);
    const auto edgeTop = (int) std::floor (fillTop), edgeBottom = (int) std::ceil (fillBottom);
    const auto fillsWholeWidth = across >= 1.0;

    for (int y = 0; y < pixels.height; ++y)
    {
        auto& pixel = *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (column, y));
        const auto nearLine = y >= lineTop && y <= lineBottom;

        if (!nearLine && (y < edgeTop || y >= edgeBottom || across <= 0.0))
        {
            pixel.setARGB (0, 0, 0, 0);
            continue;
        }

        if (!nearLine && fillsWholeWidth && y >= wholeTop && y < wholeBottom)
        {
            pixel = rowFill[(size_t) y];
            continue;
        }

        const auto row = (double) y;
        const auto fill =
            across * juce::jlimit (0.0, 1.0, juce::jmin (row + 1.0, fillBottom) - juce::jmax (row, fillTop));
        double line = 0.0;

        if (nearLine)
        {
            const juce::Point<double> p (centre, row + 0.5);
            const auto d = p - drawnPoints[(size_t) from];
            auto squared = d.x * d.x + d.y * d.y;

            for (auto i = from; i < to; ++i)
                squared = juce::jmin (squared, squaredDistanceToSegment (p, drawnPoints[(size_t) i],
                                                                         drawnPoints[(size_t) i + 1]));

            line = bandCoverage (std::sqrt (squared), (double) halfLine);
        }

        const auto& under = rowFill[(size_t) y];
        const auto keep = fill * (1.0 - lineAlpha * line);
        const auto mix = [&] (juce::uint8 l, juce::uint8 f)
        { return (juce::uint8) juce::jlimit (0, 255, (int) ((double) l * line + (double) f * keep + 0.5)); };

        pixel.setARGB (
            mix (lineColour.getAlpha(), under.getAlpha()), mix (lineColour.getRed(), under.getRed()),
            mix (lineColour.getGreen(), under.getGreen()), mix (lineColour.getBlue(), under.getBlue()));
    }
}

} // namespace qv::gui::porzellan
