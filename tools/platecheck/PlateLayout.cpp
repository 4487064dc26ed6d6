/*
 * Turns the parsed front panel data into flat lists of named rectangles, points and knobs, and
 * converts design rectangles to image pixels. load hands the file's text to read, which lets
 * FrontData parse it, checks the design size and passes each element, window and knob to its own
 * helper. The helpers only append to the lists, so each document needs a fresh object. toPixels
 * divides by the design size and may be called only after a successful read.
 */
#include "PlateLayout.h"

#include <cmath>

namespace qv::platecheck
{
namespace
{
using qv::gui::porzellan::FrontData;
using J = qv::gui::porzellan::LayoutJson;

// Exact halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
int roundHalfEven (double v)
{
    return (int) std::nearbyint (v); // the default rounding mode rounds halves to even
}
} // namespace

bool PlateLayout::load (const juce::File& file, juce::String& error)
{
    return read (file.loadFileAsString(), error);
}

bool PlateLayout::read (const juce::String& text, juce::String& error)
{
    // The editor's own reader, so the check sees the panel exactly as the editor places it.
    juce::String problem;
    const auto data = FrontData::parse (text, &problem);
    design = data.design;
    seamY = data.seamY;
    // Success depends on the design size alone, because toPixels divides by it. design and seamY
    // are already overwritten when this fails, while the lists are still untouched.
    if (design.x <= 0 || design.y <= 0)
    {
        error = "layout: " + (problem.isNotEmpty() ? problem : juce::String ("design size missing"));
        return false;
    }

    for (const auto* element : {&data.preset, &data.prev, &data.next, &data.a, &data.b, &data.undo,
                                &data.redo, &data.help, &data.settings, &data.power})
        readElement (*element);
    for (const auto& item : data.footerItems)
        readElement (item);

    for (const auto& window : data.windows)
        readWindow (window);

    for (const auto& knob : data.knobs)
        readKnob (knob);

    return true;
}

void PlateLayout::readElement (const FrontData::ElementSpec& element)
{
    const auto& name = element.id;
    // The visible box and the hit area get separate entries, told apart by the " box" suffix; a
    // hit area equal to the box is listed once.
    if (!element.box.isEmpty())
        hitRects.push_back ({name + " box", element.box});
    if (!element.hit.isEmpty() && element.hit != element.box)
        hitRects.push_back ({name, element.hit});
    if (element.hasStateBox)
        stateBoxes.push_back ({name, element.stateBox});
    // An element without a text centre reads as the origin.
    if (!element.textCenter.isOrigin())
        textAnchors.push_back ({name + " text", element.textCenter});
}

void PlateLayout::readWindow (const FrontData::WindowSpec& window)
{
    // The window's further keys are read as its views read them: from its own object, by path.
    const auto& id = window.id;
    const auto valueAt = [&window] (const juce::String& path) { return J::pathValue (window.json, path); };
    windowRects.push_back ({id, window.box});
    // A slot is listed only if its key passes the check for four numbers, so a window without that
    // key adds no rectangle for it.
    if (J::isNumberArray (valueAt ("plot"), 4))
        windowRects.push_back ({id + " plot", window.plot});
    if (J::isNumberArray (valueAt ("bar"), 4))
        windowRects.push_back ({id + " bar", J::readRect (valueAt ("bar"))});
    // For a window with the id "w", the keys in.bar and in.clip_box become "w in" and "w in clip".
    for (const juce::String channel : {"in", "out"})
    {
        if (J::isNumberArray (valueAt (channel + ".bar"), 4))
            windowRects.push_back ({id + " " + channel, J::readRect (valueAt (channel + ".bar"))});
        if (J::isNumberArray (valueAt (channel + ".clip_box"), 4))
            windowRects.push_back (
                {id + " " + channel + " clip", J::readRect (valueAt (channel + ".clip_box"))});
    }
    // getArray gives null when the value is not an array, so a window without readouts adds no
    // anchors.
    if (auto* readouts = valueAt ("readouts").getArray())
        for (const auto& r : *readouts)
            textAnchors.push_back ({id + " " + J::readString (J::pathValue (r, "id")),
                                    J::readPoint (J::pathValue (r, "left_baseline"))});
}

void PlateLayout::readKnob (const FrontData::KnobSpec& knob)
{
    Knob k;
    k.id = knob.id;
    k.centre = knob.center;
    k.labelCentre = knob.labelCenter;
    k.valueCentre = knob.valueCenter;
    k.capD = knob.capD;
    k.dishD = knob.dishD;
    k.arcR = knob.arcR;
    k.hitR = knob.hitR;
    knobs.push_back (k);
    textAnchors.push_back ({k.id + " label", k.labelCentre});
    textAnchors.push_back ({k.id + " value", k.valueCentre});
}

juce::Rectangle<int> PlateLayout::toPixels (juce::Rectangle<float> rect, int imageWidth,
                                            int imageHeight) const
{
    // The edges are rounded, not the width, so boxes that touch in the design still touch in
    // pixels. With a design width of 1000 and an image width of 1500, a rectangle from 3 to 5
    // scales to 4.5 and 7.5, which round to 4 and 8: four pixels wide.
    auto sx = imageWidth / (double) design.x, sy = imageHeight / (double) design.y;
    auto x0 = juce::jmax (0, roundHalfEven (rect.getX() * sx));
    auto y0 = juce::jmax (0, roundHalfEven (rect.getY() * sy));
    auto x1 = juce::jmin (roundHalfEven (rect.getRight() * sx), imageWidth);
    auto y1 = juce::jmin (roundHalfEven (rect.getBottom() * sy), imageHeight);
    // Clipping leaves the edges crossed when the rectangle lies wholly beyond the image, for
    // example x0 = 120 and x1 = 100 in an image 100 wide. The result is then empty instead of
    // having a negative size.
    if (x1 < x0 || y1 < y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace qv::platecheck
