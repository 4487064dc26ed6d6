#pragma once

#include "WindowView.h"

#include "core/MeterFeed.h"

#include <array>

namespace qv::gui::porzellan
{

/** The input and output level meters in the plate's "meters" window.

    Each bar follows the RMS level of the louder channel and falls at a fixed rate; a thin line marks
    the recent peak, holds it for 1.5 s and then falls; a clip mark lights when a sample exceeded full
    scale and stays lit until the view is clicked. Positions, sizes, colours and the dB range come from
    the layout. Each step (the owner's frame clock runs one every 33 ms) takes the readings from the two LevelTaps and repaints only when a level
    moved by more than 0.05 dB or a clip mark changed, and then only the rows of a bar between where
    its top or hold line was and where it is, and a clip mark that went on or out. */
class LevelMetersView : public WindowView
{
public:
    static constexpr double holdMs = 1500.0;
    static constexpr float peakFallDbPerS = 30.0f;
    static constexpr float rmsFallDbPerS = 24.0f;

    struct Channel
    {
        core::LevelTap* tap = nullptr;
        juce::String name; // "in" or "out": the prefix of the channel's layout keys
        float rmsDb = -100.0f;
        float peakDb = -100.0f;
        float holdDb = -100.0f;
        double holdTime = 0.0;
        bool clipShown = false;
    };

    LevelMetersView (FrontData& layout, const FrontData::WindowSpec& window, core::LevelTap& input,
                     core::LevelTap& output);
    ~LevelMetersView() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** One step at nowMs on the millisecond counter the view was started with (the frame clock
        passes the high-resolution counter). Returns true when it asked for a repaint. */
    bool tick (double nowMs);

    /** True while a bar, peak or hold line is above the floor: it still falls without new readings. */
    bool isMoving() const noexcept;

    /** Makes nowMs the time of the previous step. */
    void restartClock (double nowMs) noexcept { lastTick = nowMs; }

    /** 0 = input, 1 = output. */
    const Channel& getChannel (int index) const { return channels[(size_t) index]; }

    /** Where a level (dB) lies between the bottom (0) and top (1) of the range. */
    float norm (float db) const;

    /** The lowest level a bar shows: one dB under the range. */
    float floorDb() const noexcept { return juce::jmin (rangeLow, rangeHigh) - 1.0f; }

    /** A channel's bar in component coordinates (empty when the layout has none). */
    juce::Rectangle<float> barRect (int index) const;

    /** A channel's clip mark in component coordinates. */
    juce::Rectangle<float> clipRect (int index) const;

private:
    struct Style
    {
        juce::Rectangle<float> bar, clipBox; // design pixels
        float radius = 5.0f;                 // design pixels
    };

    /** The levels (dB) a bar edge or line took since the last repaint the view asked for. */
    struct Extent
    {
        float low = 0.0f, high = 0.0f;

        void reset (float db) noexcept { low = high = db; }
        void include (float db) noexcept;
        bool moved() const noexcept { return high > low; }
    };

    /** What a channel showed since its last repaint request: only those pixels may have to change. */
    struct Shown
    {
        Extent rms, hold;
        bool clip = false;
    };

    /** Takes the largest linear value of the first tapChannels slots and clears them; in dB, never
        below the floor. */
    float takeDb (std::atomic<float>* values) const;

    /** Adds the parts of a channel's bar that its moves since the last request can have changed
        to the areas to repaint, and starts the next extents from where the channel is now. */
    void addMoves (int index, std::vector<juce::Rectangle<float>>& areas);

    /** The rows of a bar between two levels (dB), widened by margin pixels above and below. */
    juce::Rectangle<float> barRows (int index, const Extent& extent, float marginAbove,
                                    float marginBelow) const;

    std::array<Channel, 2> channels;
    std::array<Shown, 2> shown;
    std::array<Style, 2> styles;
    const int tapChannels = 2;
    double lastTick = 0.0;

    float rangeLow = -60.0f, rangeHigh = 0.0f;
    float segmentMid = -18.0f, segmentHot = -6.0f;
    bool hasHold = false;
    float holdWidth = 1.2f;
    juce::Colour holdColour, clipColour, lowColour, midColour, hotColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMetersView)
};

} // namespace qv::gui::porzellan
