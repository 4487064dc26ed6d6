#include "PlateLayout.h"

#include <cmath>

namespace qv::platecheck
{
namespace
{
bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

bool isNumberArray (const juce::var& v, int n)
{
    auto* a = v.getArray();
    if (a == nullptr || a->size() != n)
        return false;
    for (auto& e : *a)
        if (!isNumber (e))
            return false;
    return true;
}

juce::Rectangle<float> readRect (const juce::var& v)
{
    if (!isNumberArray (v, 4))
        return {};
    auto x0 = (float) v[0], y0 = (float) v[1], x1 = (float) v[2], y1 = (float) v[3];
    return {x0, y0, x1 - x0, y1 - y0};
}

juce::Point<float> readPoint (const juce::var& v)
{
    if (!isNumberArray (v, 2))
        return {};
    return {(float) v[0], (float) v[1]};
}

float readNumber (const juce::var& v, float fallback)
{
    return isNumber (v) ? (float) v : fallback;
}

int roundHalfEven (double v)
{
    return (int) std::nearbyint (v); // the default rounding mode rounds halves to even
}
} // namespace

bool PlateLayout::load (const juce::File& file, juce::String& error)
{
    juce::var root;
    auto result = juce::JSON::parse (file.loadFileAsString(), root);
    if (result.failed())
    {
        error = "layout: " + result.getErrorMessage();
        return false;
    }
    if (!root.isObject())
    {
        error = "layout: not a JSON object";
        return false;
    }

    design = readPoint (root["design"]);
    seamY = readNumber (root["seam_y"], 0);
    if (design.x <= 0 || design.y <= 0)
    {
        error = "layout: design size missing";
        return false;
    }

    auto header = root["header"];
    for (auto name : {"preset", "prev", "next", "a", "b", "undo", "redo", "help", "settings"})
        readElement (name, header[name]);

    auto footer = root["footer"];
    readElement ("power", footer["power"]);
    if (auto* items = footer["items"].getArray())
        for (auto& item : *items)
            readElement (item["id"].toString(), item);

    if (auto* windows = root["windows"].getArray())
        for (auto& w : *windows)
            readWindow (w);

    if (auto* list = root["knobs"].getArray())
        for (auto& k : *list)
            readKnob (k);

    return true;
}

void PlateLayout::readElement (const juce::String& name, const juce::var& element)
{
    auto hit = readRect (element["hit"]);
    auto box = readRect (element["box"]);
    if (!box.isEmpty())
        hitRects.push_back ({name + " box", box});
    if (!hit.isEmpty() && hit != box)
        hitRects.push_back ({name, hit});
    if (isNumberArray (element["state_box"], 4))
        stateBoxes.push_back ({name, readRect (element["state_box"])});
    if (isNumberArray (element["text_center"], 2))
        textAnchors.push_back ({name + " text", readPoint (element["text_center"])});
}

void PlateLayout::readWindow (const juce::var& window)
{
    auto id = window["id"].toString();
    windowRects.push_back ({id, readRect (window["box"])});
    if (isNumberArray (window["plot"], 4))
        windowRects.push_back ({id + " plot", readRect (window["plot"])});
    if (isNumberArray (window["bar"], 4))
        windowRects.push_back ({id + " bar", readRect (window["bar"])});
    for (auto channel : {"in", "out"})
    {
        auto c = window[channel];
        if (isNumberArray (c["bar"], 4))
            windowRects.push_back ({id + " " + channel, readRect (c["bar"])});
        if (isNumberArray (c["clip_box"], 4))
            windowRects.push_back ({id + " " + channel + " clip", readRect (c["clip_box"])});
    }
    if (auto* readouts = window["readouts"].getArray())
        for (auto& r : *readouts)
            textAnchors.push_back ({id + " " + r["id"].toString(), readPoint (r["left_baseline"])});
}

void PlateLayout::readKnob (const juce::var& knob)
{
    Knob k;
    k.id = knob["id"].toString();
    k.centre = readPoint (knob["center"]);
    k.labelCentre = readPoint (knob["label_center"]);
    k.valueCentre = readPoint (knob["value_center"]);
    k.capD = readNumber (knob["cap_d"], 0);
    k.dishD = readNumber (knob["dish_d"], 0);
    k.arcR = readNumber (knob["arc_r"], k.capD * 0.5f + 11.0f);
    k.hitR = readNumber (knob["hit_r"], k.dishD * 0.5f);
    knobs.push_back (k);
    textAnchors.push_back ({k.id + " label", k.labelCentre});
    textAnchors.push_back ({k.id + " value", k.valueCentre});
}

juce::Rectangle<int> PlateLayout::toPixels (juce::Rectangle<float> rect, int imageWidth,
                                            int imageHeight) const
{
    auto sx = imageWidth / (double) design.x, sy = imageHeight / (double) design.y;
    auto x0 = juce::jmax (0, roundHalfEven (rect.getX() * sx));
    auto y0 = juce::jmax (0, roundHalfEven (rect.getY() * sy));
    auto x1 = juce::jmin (roundHalfEven (rect.getRight() * sx), imageWidth);
    auto y1 = juce::jmin (roundHalfEven (rect.getBottom() * sy), imageHeight);
    if (x1 < x0 || y1 < y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace qv::platecheck
