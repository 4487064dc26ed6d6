#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace qv::gui::porzellan
{

/** A scrolling history's line and the filled area above it, kept as device pixels that scroll with
    it, so that a paint draws only what the newest samples add instead of the whole history.

    Samples have absolute indices (the count of samples taken before them) and lie at a fixed
    spacing on an endless strip of device pixels; the plot shows the window of that strip that ends
    at the newest sample. The window moves by whole device pixels, so the pixels already drawn stay
    valid and only a narrow strip at the newest end is drawn again; the newest sample therefore
    lies within half a device pixel of the plot's right edge. The strip is stored in an image used
    as a ring, so scrolling moves no pixels. What is shown starts at the oldest sample: the pixels
    left of it belong to samples the history no longer holds.

    Everything is drawn again when the plot, the device scale, the number of points or the line's
    width changes, or when more samples arrived since the last paint than the ring can take.

    The strip is drawn pixel by pixel, column by column, from how much of each pixel the area and
    the line (a band of the line's width around the segments, round at its joins and ends) cover:
    a scrolling paint builds no path and allocates nothing, and a pixel comes out the same whichever
    strip drew it. */
class HistoryTrace
{
public:
    /** How the trace looks. The fill is given in component coordinates; its colours may change
        only from top to bottom. */
    struct Style
    {
        juce::FillType fill;
        juce::Colour line;
        float lineWidth = 1.0f; // component units
    };

    /** Where the sample with an absolute index lies between the top (0) and bottom (1) of the plot.
        Asked only for the latest `points` samples. */
    using Place = std::function<float (std::int64_t index)>;

    /** Draws the trace into the graphics context at its device scale: points samples across the
        plot (component coordinates), the newest with the absolute index newest at its right edge.
        The style must stay the same while the trace lives (only the newest pixels are drawn anew). */
    void paint (juce::Graphics& g, juce::Rectangle<float> plot, int points, std::int64_t newest,
                const Place& place, const Style& style);

private:
    /** What the pixels depend on: a change redraws everything. */
    struct Geometry
    {
        juce::Rectangle<float> plot;
        float deviceScale = 0.0f;
        int points = 0;
        float lineWidth = 0.0f;

        bool operator== (const Geometry& other) const noexcept
        {
            return plot == other.plot && deviceScale == other.deviceScale && points == other.points &&
                   lineWidth == other.lineWidth;
        }
    };

    /** Sizes the ring for the geometry; false when it cannot be drawn (an empty or absurd plot). */
    bool layOut (const Geometry& geometry);
    void drawStrip (std::int64_t from, std::int64_t to, std::int64_t firstSample, std::int64_t newest,
                    const Place& place);
    /** Makes the ring's pixels in the columns transparent. */
    void clearColumns (juce::Rectangle<int> columns);
    /** The fill's colour on every ring row and the line's colour, as premultiplied pixels. */
    void resolveColours (const Style& style);
    /** Draws the ring's columns [ringFrom, ringTo), whose world columns start at worldOffset, from
        the samples firstSample to newest: every pixel of those columns is written. */
    void drawRingPart (int ringFrom, int ringTo, std::int64_t worldOffset, std::int64_t firstSample,
                       std::int64_t newest, const Place& place);
    /** Writes one ring column from the samples' points (ring coordinates, in order along x). */
    void drawColumn (const juce::Image::BitmapData& pixels, int column) const;

    /** The world column of a sample's centre. */
    double worldX (std::int64_t index) const noexcept { return (double) index * spacing; }

    Geometry laidOut;
    juce::Image ring;
    std::vector<juce::PixelARGB> rowFill; // the fill's colour on each ring row
    juce::PixelARGB lineColour;
    std::vector<juce::Point<double>> drawnPoints; // the samples being drawn, in ring coordinates

    double spacing = 1.0;    // device pixels between samples
    float halfLine = 0.5f;   // half the line's width in device pixels
    float plotTop = 0.0f;    // the plot's top in ring rows
    float plotHeight = 0.0f; // in device pixels
    float plotRight = 0.0f;  // device pixels from the component's origin
    int top = 0;             // ring row 0 in device pixels from the component's origin
    int visibleLeft = 0;     // the leftmost device column shown, from the component's origin
    int visibleWidth = 0;

    bool drawn = false;
    std::int64_t drawnNewest = 0; // the newest sample in the ring
};

} // namespace qv::gui::porzellan
