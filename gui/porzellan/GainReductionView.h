#pragma once

#include "HistoryTrace.h"
#include "WindowView.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qv::gui::porzellan
{

/** The scrolling gain-reduction history in the plate's "gr" window: a line with the area above it
    filled (newest sample at the right), a bar with the current reduction hanging from the top, and
    a "max" readout with the deepest reduction since the last click on the view.

    Each step (the owner's frame clock runs one every 33 ms) takes the newest reading from slot 0 of the two gain-reduction slots (dB, 0 or
    negative), shows a deeper reading at once and recovers from it at a fixed rate, and samples the
    shown value into the history at a fixed rate whatever the clock's jitter. Slot 1 holds the
    deepest reduction until a click resets it. Once the whole visible history is flat at 0 the view
    stops repainting.

    The history is filled from the top of the plot down to its line, so where it scrolls a column
    changes only between the highest and lowest points of its line before and after; a step
    repaints those rows column by column, and the bar only down to its longest. Its pixels scroll
    (HistoryTrace), and its picture moves only with a repaint of the history. */
class GainReductionView : public WindowView
{
public:
    /** slots points to the two gain-reduction slots of the product's MeterFeed. */
    GainReductionView (FrontData& layout, const FrontData::WindowSpec& window, std::atomic<float>* slots);
    ~GainReductionView() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** One step at nowMs on the millisecond counter the view was started with (the frame clock
        passes the high-resolution counter). Returns true when it asked for a repaint. */
    bool tick (double nowMs);

    /** True while the view still changes without new readings: the bar recovering, or the history
        not yet flat at 0. */
    bool isMoving() const noexcept;

    /** Makes nowMs the time of the previous step, so that the next step's elapsed time is measured
        from it. */
    void restartClock (double nowMs) noexcept { lastTime = nowMs; }

    /** The value shown by the bar (dB). */
    float getDisplayDb() const noexcept { return display; }

    /** The history, oldest sample first. */
    std::vector<float> getHistory() const;

    int getNumPoints() const noexcept { return (int) history.size(); }

    /** The "max" readout's text as shown (before the minus signs are replaced). */
    juce::String maxText() const;

    /** Where a value (dB) lies between the top (0) and bottom (1) of the range. */
    float frac (float db) const;

private:
    /** The lowest and highest values (dB) something showed since the last repaint request. */
    struct Extent
    {
        float low = 0.0f, high = 0.0f;

        void include (float lowest, float highest) noexcept;
    };

    /** The lowest and highest values in the history (dB). */
    Extent historyExtent() const noexcept;

    /** How far down from the top of the plot (0) to its bottom (1) an extent of values reaches. */
    float reach (const Extent& extent) const { return juce::jmax (frac (extent.low), frac (extent.high)); }

    /** Asks to repaint the parts that can have changed since the last request: the history when
        its newest shown sample moved on from shownBefore, the bar down to its longest when it
        moved, or everything when the "max" readout changed. */
    void repaintChanges (std::int64_t shownBefore, bool maxChanged);

    /** The history scrolled from shownBefore to samplesShown: adds the areas that can have
        changed, column by column the rows its line passed through in either picture. */
    void historyAreas (std::int64_t shownBefore, std::vector<juce::Rectangle<float>>& areas) const;

    /** The sample with an absolute index; older ones than the history holds read as its oldest. */
    float valueAt (std::int64_t index) const noexcept;

    std::atomic<float>* const slots;

    std::vector<float> history;
    int writeIndex = 0;
    std::int64_t samplesTaken = 0; // the absolute index of the newest sample in the history
    // The newest sample as of the last repaint of the history: while the history rests, samples
    // still arrive but its picture must not move, as another part of the window may repaint it.
    std::int64_t samplesShown = 0;
    HistoryTrace trace;
    std::vector<juce::Rectangle<float>> changedAreas; // kept between steps: a step allocates nothing
    float display = 0.0f;
    float lastPaintedDisplay = 0.0f, lastPaintedMax = 0.0f;

    // The history and bar values since the last repaint request (what a paint in between may have
    // shown): a repaint must reach as far down as these did.
    Extent pendingHistory, pendingBar;
    float accumulator = 0.0f;
    float sampleInterval = 0.02f;
    float releaseRate = 40.0f;
    int idleTicks = 1000000;
    double lastTime = 0.0;

    float rangeTop = 0.0f, rangeBottom = -24.0f;

    // Styles resolved once from the layout.
    juce::Colour lineColour, barColour;
    float lineWidth = 1.3f, barRadius = 4.0f;
    juce::Rectangle<float> barDesign;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionView)
};

} // namespace qv::gui::porzellan
