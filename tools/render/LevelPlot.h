#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace qv::tools
{

/** Collects level readings over time and draws them as a PNG: input and output peak level in dBFS and
    their short-term loudness in LUFS in the upper panel, gain reduction in dB in the lower one. */
class LevelPlot
{
public:
    /** One reading: the peaks (linear) and the deepest gain change (dB) of a stretch ending at time t. */
    void add (double seconds, float inputPeak, float outputPeak, float gainReductionDb);

    /** One loudness reading: the short-term loudness (LUFS) of input and output at time t. */
    void addLoudness (double seconds, float inputLufs, float outputLufs);

    /** The colours of the input's and the output's short-term loudness lines. */
    static const juce::Colour inputLoudnessColour, outputLoudnessColour;

    juce::Image render (int width, int height, const juce::String& title) const;

private:
    struct Point
    {
        double seconds;
        float inputDb, outputDb, gainReductionDb;
    };

    /** Readings merged into at most `count` columns: highest peaks and loudness, deepest reduction. */
    std::vector<Point> columns (int count) const;
    std::vector<Point> loudnessColumns (int count) const;

    std::vector<Point> points;
    std::vector<Point> loudness; // gainReductionDb unused
};

} // namespace qv::tools
