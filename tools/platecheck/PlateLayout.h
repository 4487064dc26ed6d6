#pragma once

#include "gui/porzellan/FrontData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace qv::platecheck
{

/** The parts of the panel layout that the plate photographs have to agree with,
    read from the layout JSON by the editor's reader (FrontData): the state boxes that switch between the two
    photographs, and every rectangle, knob and text anchor the editor places
    over them (all in design pixels). */
class PlateLayout
{
public:
    struct NamedRect
    {
        juce::String name;
        juce::Rectangle<float> rect;
    };

    struct NamedPoint
    {
        juce::String name;
        juce::Point<float> point;
    };

    struct Knob
    {
        juce::String id;
        juce::Point<float> centre, labelCentre, valueCentre;
        float capD = 0, dishD = 0, arcR = 0, hitR = 0;
    };

    /** Reads the layout file; on failure returns false and describes the problem in error. */
    bool load (const juce::File& file, juce::String& error);

    /** Reads a layout document; on failure returns false and describes the problem in error. */
    bool read (const juce::String& text, juce::String& error);

    juce::Point<float> design;
    float seamY = 0;
    std::vector<NamedRect> stateBoxes;  // header keys, power switch and footer items with a state box
    std::vector<NamedRect> hitRects;    // clickable areas of header and footer elements
    std::vector<NamedRect> windowRects; // window boxes, plots, bar slots and clip marks
    std::vector<Knob> knobs;
    std::vector<NamedPoint> textAnchors; // centres and baselines of every live text

    /** A design rectangle in pixels of an image of the given size, rounded the way the
        editor's plate rounds its state boxes (to nearest, halves to even). */
    juce::Rectangle<int> toPixels (juce::Rectangle<float> rect, int imageWidth, int imageHeight) const;

private:
    void readElement (const gui::porzellan::FrontData::ElementSpec& element);
    void readWindow (const gui::porzellan::FrontData::WindowSpec& window);
    void readKnob (const gui::porzellan::FrontData::KnobSpec& knob);
};

} // namespace qv::platecheck
