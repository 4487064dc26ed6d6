#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace qv::tools
{

/** Collects level readings over time and draws them as a PNG: input and output peak level in dBFS in
    the upper panel, gain reduction in dB in the lower one. */
class LevelPlot
{
public:
    /** One reading: the peaks (linear) and the deepest gain change (dB) of a stretch ending at time t. */
    void add (double seconds, float inputPeak, float outputPeak, float gainReductionDb);

    juce::Image render (int width, int height, const juce::String& title) const;

private:
    struct Point
    {
        double seconds;
        float inputDb, outputDb, gainReductionDb;
    };

    /** Readings merged into at most `columns` columns: highest peaks, deepest reduction. */
    std::vector<Point> columns (int count) const;

    std::vector<Point> points;
};

} // namespace qv::tools
