/*
 * Stores peak and loudness readings in decibels and draws them as curves over a common time axis.
 * add and addLoudness clamp the values on entry and fill two separate lists; render thins each
 * list to at most one column per pixel, then paints grid, labels, curves and legend in that order,
 * so later layers cover earlier ones. Readings must be added in order of time, since both the
 * merging and the length of the axis rely on the last one being the latest. The peak readings
 * alone set that length.
 */
#include "LevelPlot.h"

#include <cmath>

namespace qv::tools
{

namespace
{
// The level panel spans 72 dB and the reduction panel 24 dB. Both ranges are multiples of their
// grid steps (12 and 6), so the grid lines end exactly on the panel edges.
constexpr float floorDb = -60.0f;
constexpr float ceilingDb = 12.0f;
constexpr float grRangeDb = 24.0f;

// The test for zero comes first because the logarithm of 0 is minus infinity, which cannot be
// drawn. 0.5 gives about -6 dB; 0.0001 would give -80 and is raised to -60.
float toDb (float linear)
{
    return linear > 0.0f ? std::max (floorDb, 20.0f * std::log10 (linear)) : floorDb;
}

/** Readings merged into at most `count` columns of equal time: highest levels, deepest reduction. */
template<typename Point>
std::vector<Point> mergeIntoColumns (const std::vector<Point>& points, int count)
{
    // Lists that already fit are returned as they are, with their own times. The test for empty
    // protects points.back() below.
    if ((int) points.size() <= count || points.empty())
        return points;

    std::vector<Point> merged;
    const double total = points.back().seconds;
    size_t next = 0;
    for (int c = 0; c < count; ++c)
    {
        // Columns split the time from 0 to the last reading evenly: 10 s in 4 columns end at 2.5,
        // 5, 7.5 and 10 s.
        const double end = total * (c + 1) / count;
        // The start values are neutral for the max and min below: no stored level is under the
        // floor and no stored reduction is above 0.
        Point p{end, floorDb, floorDb, 0.0f};
        bool any = false;
        // next carries on from column to column, so each reading is visited once. The small
        // tolerance keeps a reading that lies right on a column's end, above all the last one,
        // from being lost to rounding.
        for (; next < points.size() && points[next].seconds <= end + 1.0e-12; ++next)
        {
            p.inputDb = std::max (p.inputDb, points[next].inputDb);
            p.outputDb = std::max (p.outputDb, points[next].outputDb);
            p.gainReductionDb = std::min (p.gainReductionDb, points[next].gainReductionDb);
            any = true;
        }
        // A column without readings is left out, so the curve runs straight across the gap instead
        // of dropping to the floor.
        if (any)
            merged.push_back (p);
    }
    return merged;
}
} // namespace

const juce::Colour LevelPlot::inputLoudnessColour (0xffe3b04b);
const juce::Colour LevelPlot::outputLoudnessColour (0xff6fd08c);

void LevelPlot::add (double seconds, float inputPeak, float outputPeak, float gainReductionDb)
{
    // Reduction is stored as zero or negative; a positive gain change is flattened to 0.
    points.push_back ({seconds, toDb (inputPeak), toDb (outputPeak), std::min (0.0f, gainReductionDb)});
}

void LevelPlot::addLoudness (double seconds, float inputLufs, float outputLufs)
{
    // Silence reads as -inf LUFS; it sits on the floor like a silent peak.
    auto clamp = [] (float lufs) { return std::isfinite (lufs) ? std::max (floorDb, lufs) : floorDb; };
    // The fourth value only fills the shared Point type, so that both lists can go through the
    // same merging.
    loudness.push_back ({seconds, clamp (inputLufs), clamp (outputLufs), 0.0f});
}

std::vector<LevelPlot::Point> LevelPlot::columns (int count) const
{
    return mergeIntoColumns (points, count);
}

std::vector<LevelPlot::Point> LevelPlot::loudnessColumns (int count) const
{
    return mergeIntoColumns (loudness, count);
}

juce::Image LevelPlot::render (int width, int height, const juce::String& title) const
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff16181d));

    const auto font = juce::Font (13.0f);
    g.setFont (font);

    const int left = 56, right = width - 16;
    const int top = 34;
    const int levelBottom = (int) (height * 0.66f);
    const int grTop = levelBottom + 28, grBottom = height - 28;
    // The lower limit of 1 ms keeps xFor from dividing by zero when the only reading is at time 0;
    // without readings the axis shows one second.
    const double total = points.empty() ? 1.0 : std::max (points.back().seconds, 1.0e-3);

    // Time 0 falls on left and total on right: with left = 56, right = 1056 and 10 s in total, 5 s
    // lands at x = 556.
    auto xFor = [&] (double seconds) { return (float) (left + (right - left) * seconds / total); };
    // The ceiling lands on top and the floor on levelBottom. With levelBottom = 330, 0 dB is 12/72
    // of the way down from 34, at about 83.
    auto yLevel = [&] (float db)
    { return (float) (top + (levelBottom - top) * ((ceilingDb - db) / (ceilingDb - floorDb))); };
    // Reduction grows downwards from 0 dB at grTop, so -6 dB lies a quarter of the way to
    // grBottom.
    auto yGr = [&] (float db) { return (float) (grTop + (grBottom - grTop) * (-db / grRangeDb)); };

    g.setColour (juce::Colours::white);
    g.drawText (title, left, 6, right - left, 20, juce::Justification::centredLeft);

    // Grid: every 12 dB for levels, every 6 dB for reduction, and seconds along the bottom.
    g.setColour (juce::Colour (0xff2c3038));
    for (float db = ceilingDb; db >= floorDb; db -= 12.0f)
        g.drawHorizontalLine ((int) yLevel (db), (float) left, (float) right);
    for (float db = 0.0f; db >= -grRangeDb; db -= 6.0f)
        g.drawHorizontalLine ((int) yGr (db), (float) left, (float) right);
    // Longer recordings get wider steps: 6 s is marked every 0.5 s, 30 s every 2 s and 90 s every
    // 10 s. The tolerance in the loops keeps the final mark when total falls just short of it
    // through rounding.
    const double tick = total > 60.0 ? 10.0 : (total > 10.0 ? 2.0 : 0.5);
    for (double s = 0.0; s <= total + 1.0e-9; s += tick)
        g.drawVerticalLine ((int) xFor (s), (float) top, (float) grBottom);

    g.setColour (juce::Colour (0xff9aa0ab));
    for (float db = ceilingDb; db >= floorDb; db -= 12.0f)
        g.drawText (juce::String ((int) db), 4, (int) yLevel (db) - 8, left - 10, 16,
                    juce::Justification::centredRight);
    for (float db = 0.0f; db >= -grRangeDb; db -= 6.0f)
        g.drawText (juce::String ((int) db), 4, (int) yGr (db) - 8, left - 10, 16,
                    juce::Justification::centredRight);
    // Only the half-second step needs a decimal; the wider steps are whole seconds.
    for (double s = 0.0; s <= total + 1.0e-9; s += tick)
        g.drawText (juce::String (s, tick < 1.0 ? 1 : 0) + " s", (int) xFor (s) - 30, grBottom + 4, 60, 16,
                    juce::Justification::centred);
    // Drawn after the grid so that the brighter line covers the ordinary one at 0 dB.
    g.setColour (juce::Colour (0xff2c3038).brighter (0.3f));
    g.drawHorizontalLine ((int) yLevel (0.0f), (float) left, (float) right); // full scale
    g.setColour (juce::Colour (0xff9aa0ab));
    g.drawText ("peak level dBFS, short-term loudness LUFS", left + 6, top + 2, 320, 16,
                juce::Justification::centredLeft);
    g.drawText ("gain reduction dB", left + 6, grTop - 20, 200, 16, juce::Justification::centredLeft);

    const auto data = columns (right - left);
    if (!data.empty())
    {
        juce::Path input, output, reduction;
        // The outline starts on the 0 dB line, follows the readings and returns to 0 dB at the
        // last time, so the fill covers exactly the area between zero and the curve.
        reduction.startNewSubPath (xFor (0.0), yGr (0.0f));
        for (size_t i = 0; i < data.size(); ++i)
        {
            const auto& p = data[i];
            const float x = xFor (p.seconds);
            if (i == 0)
            {
                input.startNewSubPath (x, yLevel (p.inputDb));
                output.startNewSubPath (x, yLevel (p.outputDb));
            }
            else
            {
                input.lineTo (x, yLevel (p.inputDb));
                output.lineTo (x, yLevel (p.outputDb));
            }
            reduction.lineTo (x, yGr (p.gainReductionDb));
        }
        reduction.lineTo (xFor (data.back().seconds), yGr (0.0f));
        reduction.closeSubPath();

        // Only the reduction is filled; the levels are stroked, output after input, so the output
        // stays visible where the two coincide.
        g.setColour (juce::Colour (0xffe0564b).withAlpha (0.85f));
        g.fillPath (reduction);
        g.setColour (juce::Colour (0xff8d939e));
        g.strokePath (input, juce::PathStrokeType (1.2f));
        g.setColour (juce::Colour (0xff5ab0f0));
        g.strokePath (output, juce::PathStrokeType (1.4f));
    }

    // The short-term loudness of input and output, over the peaks.
    const auto readings = loudnessColumns (right - left);
    if (!readings.empty())
    {
        // These lines use the same level scale as the peaks, so 1 LUFS step is as tall as 1 dB.
        juce::Path input, output;
        input.startNewSubPath (xFor (readings.front().seconds), yLevel (readings.front().inputDb));
        output.startNewSubPath (xFor (readings.front().seconds), yLevel (readings.front().outputDb));
        for (const auto& p : readings)
        {
            input.lineTo (xFor (p.seconds), yLevel (p.inputDb));
            output.lineTo (xFor (p.seconds), yLevel (p.outputDb));
        }
        g.setColour (inputLoudnessColour);
        g.strokePath (input, juce::PathStrokeType (2.0f));
        g.setColour (outputLoudnessColour);
        g.strokePath (output, juce::PathStrokeType (2.0f));
    }

    // Legend.
    const int legendX = right - 500;
    // x is the left edge of the entry. The swatch spans y = 14 to 18, centred on the middle of the
    // text box, which runs from 6 to 26.
    auto legendEntry = [&] (int x, juce::Colour colour, const juce::String& text)
    {
        g.setColour (colour);
        g.fillRect (x, 14, 14, 4);
        g.setColour (juce::Colours::white);
        g.drawText (text, x + 20, 6, 90, 20, juce::Justification::centredLeft);
    };
    // Five entries 100 pixels apart fill the 500 reserved in legendX, so another entry needs a
    // larger offset there. The literal colours repeat those of the curves above and must change
    // with them.
    legendEntry (legendX, juce::Colour (0xff8d939e), "input");
    legendEntry (legendX + 100, juce::Colour (0xff5ab0f0), "output");
    legendEntry (legendX + 200, inputLoudnessColour, "input LUFS");
    legendEntry (legendX + 300, outputLoudnessColour, "output LUFS");
    legendEntry (legendX + 400, juce::Colour (0xffe0564b), "reduction");

    return image;
}

} // namespace qv::tools
