#pragma once

#include "WindowView.h"

#include <atomic>
#include <functional>
#include <vector>

namespace qv::gui::porzellan
{

/** The static transfer curve of a compressor in the plate's curve window: the area under the curve,
    a threshold marker and the curve line, drawn from the functions it is given.

    It reads nothing from the processor: the owner hands it the curve and threshold functions and the
    parameter values they depend on. Each step (the owner's frame clock runs one every 33 ms) watches
    those values and repaints the view only
    when one of them moved by more than 0.0001. Mouse clicks pass through it. */
class CurveView : public WindowView
{
public:
    /** Output level in dB for an input level in dB. */
    using CurveFunction = std::function<float (float)>;

    /** The threshold in dB. */
    using ThresholdFunction = std::function<float()>;

    /** Values whose change requires a repaint (parameters' raw values); null entries are skipped. */
    using WatchedValues = std::vector<const std::atomic<float>*>;

    static constexpr float changeTolerance = 1.0e-4f;

    CurveView (FrontData& layout, const FrontData::WindowSpec& window, CurveFunction curve,
               ThresholdFunction threshold, WatchedValues watched);
    ~CurveView() override;

    void paint (juce::Graphics& g) override;

    /** One watch step (what the frame clock runs): notes the watched values and repaints when one of them
        moved. Returns true when it asked for a repaint. */
    bool tick();

    /** The curve as drawn: n + 1 points over the plot, one segment per pixel of plot width. */
    juce::Path curvePath() const;

    /** The plot's x position of an input level, and y position of an output level (dB). */
    float xOf (float db) const;
    float yOf (float db) const;

private:
    struct Ranges
    {
        float xFrom, xTo, yFrom, yTo;
    };

    const CurveFunction curve;
    const ThresholdFunction threshold;
    const WatchedValues watched;
    std::vector<float> lastSeen;

    const Ranges ranges;

    // Styles resolved once from the layout.
    const bool hasMarker;
    juce::Colour markerColour, dotColour, lineColour;
    float markerWidth, dotRadius, lineWidth;
    float markerY0, markerY1, dotCentreY; // design pixels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveView)
};

} // namespace qv::gui::porzellan
