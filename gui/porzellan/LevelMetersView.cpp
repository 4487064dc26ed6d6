/*
 * Drains peak and RMS readings from two level taps, converts them to dB with fixed-rate fall and a
 * peak hold, and draws them as segmented vertical bars. Each tick updates the channel levels and
 * widens the extents in shown; when a change is large enough, addMoves turns those extents into
 * repaint areas and restarts them. Painting reads the stored levels and the tap's clip flag but
 * takes no readings, so it can run at any moment without disturbing the ballistics. Levels, the
 * floor and the layout range are all in dB, and barRows and paint both map them to pixels through
 * norm.
 */
#include "LevelMetersView.h"

#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
// In dB. It is also the tolerance within which a peak counts as still being at the held level.
constexpr float repaintStep = 0.05f;

// Linear readings above this (+100 dB) are taken as this, so that an infinite reading still decays.
constexpr float loudestReading = 1.0e5f;
} // namespace

// Order matters here: the names prefix the layout keys, so they are set before the styles are
// read, and the range must be known before the taps are drained, because takeDb limits its result
// to floorDb().
LevelMetersView::LevelMetersView (FrontData& layout, const FrontData::WindowSpec& window,
                                  core::LevelTap& input, core::LevelTap& output)
    : WindowView (layout, window)
{
    channels[0].tap = &input;
    channels[0].name = "in";
    channels[1].tap = &output;
    channels[1].name = "out";

    const auto range = numberPair ("db_range", -60.0f, 0.0f);
    rangeLow = range.first;
    rangeHigh = range.second;

    const auto segments = numberPair ("segments_db", -18.0f, -6.0f);
    segmentMid = segments.first;
    segmentHot = segments.second;

    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& name = channels[i].name;
        styles[i].bar = LayoutJson::readRect (LayoutJson::pathValue (window.json, name + ".bar"));
        styles[i].clipBox = LayoutJson::readRect (LayoutJson::pathValue (window.json, name + ".clip_box"));
        styles[i].radius = number (name + ".radius", 5.0f);
    }

    // Without a "hold" entry the held level is still tracked, but it is neither drawn nor given
    // repaint areas.
    hasHold = !LayoutJson::pathValue (window.json, "hold").isVoid();

    if (hasHold)
    {
        holdWidth = number ("hold.w", 1.2f);
        holdColour = scaleAlpha (colourAt ("hold.color", "ink_light"), number ("hold.alpha", 0.6f));
    }

    clipColour = colourAt ("clip_color", "clip");
    lowColour = data.colour ("meter");
    midColour = data.colour ("meter_mid");
    hotColour = data.colour ("meter_hot");

    // The taps kept gathering while no view was reading them: what they hold now are the loudest
    // readings of that whole time. The first tick shows only what came after; the clip flag stays,
    // since it is cleared only by a click.
    for (auto& channel : channels)
    {
        takeDb (channel.tap->peak);
        takeDb (channel.tap->rms);
    }

    // The extents begin at the channels' initial levels, which lie below the default floor, so the
    // first tick that raises them counts as a move.
    for (size_t i = 0; i < channels.size(); ++i)
    {
        shown[i].rms.reset (channels[i].rmsDb);
        shown[i].hold.reset (channels[i].holdDb);
    }

    lastTick = juce::Time::getMillisecondCounterHiRes();
}

LevelMetersView::~LevelMetersView() = default;

// tick limits the levels with this same floor, so a falling level lands exactly on it and the
// strict comparison then reports rest.
bool LevelMetersView::isMoving() const noexcept
{
    const auto floor = floorDb();

    for (const auto& channel : channels)
        if (channel.rmsDb > floor || channel.peakDb > floor || channel.holdDb > floor)
            return true;

    return false;
}

// With a range of -60 to 0, -18 dB gives 42 / 60 = 0.7. An empty, reversed or NaN range fails the
// span test and gives 0, which avoids a division by zero.
float LevelMetersView::norm (float db) const
{
    const auto span = rangeHigh - rangeLow;

    if (!(span > 0.0f))
        return 0.0f;

    const auto n = (db - rangeLow) / span;
    return std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;
}

float LevelMetersView::takeDb (std::atomic<float>* values) const
{
    float largest = 0.0f;

    for (int c = 0; c < tapChannels; ++c)
    {
        // Reading and clearing are one atomic step, so a value stored by another thread in between
        // cannot be wiped unread.
        const auto v = values[c].exchange (0.0f);

        if (v > largest) // false for NaN
            largest = v;
    }

    // Zero has no finite logarithm, so silence returns the floor directly.
    if (!(largest > 0.0f))
        return floorDb();

    // A linear 0.5 becomes about -6 dB, and 0.0001 (-80 dB) is raised to -61 with the default
    // range.
    return juce::jmax (20.0f * std::log10 (juce::jmin (largest, loudestReading)), floorDb());
}

bool LevelMetersView::tick (double nowMs)
{
    const auto elapsed = nowMs - lastTick;
    // The limits keep the fall sensible when the clock stands still, runs backwards or skips: a
    // gap of two seconds counts as 100 ms, so a bar drops by at most 2.4 dB in one step.
    const auto dtMs = (float) (std::isfinite (elapsed) ? juce::jlimit (1.0, 100.0, elapsed) : 100.0);
    lastTick = nowMs;

    // A 33 ms step lets the peak fall by 0.99 dB and the RMS level by about 0.79 dB.
    const auto peakFall = peakFallDbPerS * dtMs / 1000.0f;
    const auto rmsFall = rmsFallDbPerS * dtMs / 1000.0f;
    const auto floor = floorDb();
    bool needed = false;

    for (auto& channel : channels)
    {
        const auto peakIn = takeDb (channel.tap->peak);
        const auto rmsIn = takeDb (channel.tap->rms);

        // A louder reading takes over at once, while a quieter one is reached only at the fall
        // rate. The floor stops the descent.
        const auto newPeak = juce::jmax (peakIn, channel.peakDb - peakFall, floor);
        const auto newRms = juce::jmax (rmsIn, channel.rmsDb - rmsFall, floor);

        const auto holdBefore = channel.holdDb;

        if (newPeak > channel.holdDb)
        {
            channel.holdDb = newPeak;
            channel.holdTime = nowMs;
        }
        else if (newPeak >= channel.holdDb - repaintStep)
        {
            // The peak is still at the held level (within what the view shows): keep holding, so a
            // steady signal does not let the line drop for a tick every 1.5 s.
            channel.holdTime = nowMs;
        }
        else if (nowMs - channel.holdTime > holdMs)
        {
            channel.holdDb = juce::jmax (channel.holdDb - peakFall, floor);
        }

        const bool clipped = channel.tap->clipped.load (std::memory_order_relaxed);

        // Extents grow on every tick, even when no repaint is asked for: three falls of 0.03 dB
        // each stay under the step, yet the next request covers all 0.09 dB. The index comes from
        // the channel's position in the array, which shown shares.
        auto& seen = shown[(size_t) (&channel - channels.data())];
        seen.rms.include (newRms);
        seen.hold.include (channel.holdDb);

        needed = needed || std::abs (newPeak - channel.peakDb) > repaintStep ||
                 std::abs (newRms - channel.rmsDb) > repaintStep || clipped != channel.clipShown ||
                 holdBefore - channel.holdDb > repaintStep;

        channel.peakDb = newPeak;
        channel.rmsDb = newRms;
        channel.clipShown = clipped;
    }

    if (needed)
    {
        std::vector<juce::Rectangle<float>> areas;

        // Once one channel needs a repaint, both are visited, so smaller moves pending on the
        // other bar are painted too.
        for (int i = 0; i < (int) channels.size(); ++i)
            addMoves (i, areas);

        repaintAreas (areas);
    }

    return needed;
}

void LevelMetersView::Extent::include (float db) noexcept
{
    low = juce::jmin (low, db);
    high = juce::jmax (high, db);
}

// Higher levels have smaller y. For a bar 100 pixels high with a bottom at 120 and a range of -60
// to 0, levels -30 and -18 give y = 70 and y = 50, so the rows run from 50 to 70 plus the margins.
juce::Rectangle<float> LevelMetersView::barRows (int index, const Extent& extent, float marginAbove,
                                                 float marginBelow) const
{
    const auto b = barRect (index);
    const auto yHigh = b.getBottom() - norm (extent.high) * b.getHeight();
    const auto yLow = b.getBottom() - norm (extent.low) * b.getHeight();
    return juce::Rectangle<float>::leftTopRightBottom (
        b.getX() - 1.0f, juce::jmin (yHigh, yLow) - marginAbove, b.getRight() + 1.0f,
        juce::jmax (yHigh, yLow) + marginBelow);
}

void LevelMetersView::addMoves (int index, std::vector<juce::Rectangle<float>>& areas)
{
    auto& channel = channels[(size_t) index];
    auto& seen = shown[(size_t) index];
    const auto b = barRect (index);

    if (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
    {
        if (seen.rms.moved())
        {
            // The bar's top edge and its rounded corners; a bar shorter than two radii also rounds
            // its bottom corners by its height, so then it changes down to the bottom.
            const auto radius = juce::jmin (b.getWidth() * 0.5f, styles[(size_t) index].radius * scale);
            auto rows = barRows (index, seen.rms, 1.0f, radius + 1.0f);

            if (norm (seen.rms.low) * b.getHeight() < 2.0f * radius + 1.0f)
                rows = rows.withBottom (b.getBottom() + 1.0f);

            areas.push_back (rows);
        }

        if (hasHold && seen.hold.moved())
        {
            const auto halfLine = holdWidth * scale * 0.5f + 1.0f;
            areas.push_back (barRows (index, seen.hold, halfLine, halfLine));
        }

        if (seen.clip != channel.clipShown)
            areas.push_back (clipRect (index).expanded (1.0f));
    }

    // Reset even when the bar is empty, so the extents do not keep growing for a channel that
    // shows nothing.
    seen.rms.reset (channel.rmsDb);
    seen.hold.reset (channel.holdDb);
    seen.clip = channel.clipShown;
}

juce::Rectangle<float> LevelMetersView::barRect (int index) const
{
    return toLocal (styles[(size_t) index].bar);
}

// Without a clip box in the layout, the mark is the top four design pixels of the bar.
juce::Rectangle<float> LevelMetersView::clipRect (int index) const
{
    const auto& style = styles[(size_t) index];

    if (!style.clipBox.isEmpty())
        return toLocal (style.clipBox);

    return barRect (index).withHeight (4.0f * scale);
}

void LevelMetersView::paint (juce::Graphics& g)
{
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const auto& channel = channels[i];
        const auto b = barRect ((int) i);

        if (!(b.getWidth() > 0.0f && b.getHeight() > 0.0f))
            continue;

        const auto r = juce::jmin (b.getWidth() * 0.5f, styles[i].radius * scale);
        juce::Path background;
        background.addRoundedRectangle (b, r);

        const auto bottom = b.getBottom();
        // The bar grows upwards from the bottom: at 0.25 of the range, a bar 100 pixels high is
        // filled for its lowest 25 pixels.
        const auto top = bottom - norm (channel.rmsDb) * b.getHeight();
        const auto filled = bottom - top;

        if (filled > 0.25f)
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path shape;
            // The radius is limited to half the filled height, so a very short bar still gets a
            // valid rounded shape.
            shape.addRoundedRectangle (b.getX(), top, b.getWidth(), filled, juce::jmin (filled * 0.5f, r));
            g.reduceClipRegion (shape);

            const auto midY = bottom - norm (segmentMid) * b.getHeight();
            const auto hotY = bottom - norm (segmentHot) * b.getHeight();

            // Each segment ends at the bar's top or at the next threshold, whichever is lower on
            // screen. With the defaults and a level of -3 dB, the low colour fills 0 to 0.7 of the
            // height, the middle one 0.7 to 0.9 and the hot one 0.9 to 0.95.
            const auto lowTop = juce::jmax (midY, top);
            g.setColour (lowColour);
            g.fillRect (juce::Rectangle<float> (b.getX(), lowTop, b.getWidth(), bottom - lowTop));

            if (midY > top)
            {
                const auto midTop = juce::jmax (hotY, top);
                g.setColour (midColour);
                g.fillRect (juce::Rectangle<float> (b.getX(), midTop, b.getWidth(), midY - midTop));
            }

            if (hotY > top)
            {
                g.setColour (hotColour);
                g.fillRect (juce::Rectangle<float> (b.getX(), top, b.getWidth(), hotY - top));
            }
        }

        // The line is left out within one dB of the bottom of the range, so a resting meter shows
        // none.
        if (hasHold && channel.holdDb > juce::jmin (rangeLow, rangeHigh) + 1.0f)
        {
            const auto t = holdWidth * scale;
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (background);
            g.setColour (holdColour);
            g.fillRect (juce::Rectangle<float> (
                b.getX(), bottom - norm (channel.holdDb) * b.getHeight() - t * 0.5f, b.getWidth(), t));
        }

        // The flag is read from the tap itself, so a paint for another reason can show a clip
        // before the next tick has noticed it.
        if (channel.tap->clipped.load (std::memory_order_relaxed))
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (background);
            g.setColour (clipColour);
            g.fillRect (clipRect ((int) i));
        }
    }
}

void LevelMetersView::mouseDown (const juce::MouseEvent&)
{
    for (auto& channel : channels)
    {
        // Relaxed order is enough, as the flag stands alone and no other data is read on the
        // strength of it.
        channel.tap->clipped.store (false, std::memory_order_relaxed);
        // Only the held level is dropped; the peak keeps its value, and the next tick lifts the
        // hold back to it if it is above the floor.
        channel.holdDb = floorDb();
    }

    // The whole view is repainted: later moves count from here.
    for (size_t i = 0; i < channels.size(); ++i)
        shown[i].hold.reset (channels[i].holdDb);

    repaint();
}

} // namespace qv::gui::porzellan
