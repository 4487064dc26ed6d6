/*
 * Flattens a parsed layout into text lines, each a dotted name followed by its numbers, and hands
 * out the embedded document such a layout can be parsed from. The small overloads of line turn
 * points and rectangles into number lists, so that one place does the formatting. The order of the
 * lines is fixed by the code and by the order of the lists in the data.
 */
#include "LayoutValues.h"

#include "BinaryData.h"

namespace qv::platecheck
{
namespace
{
using gui::porzellan::FrontData;

juce::String number (float v)
{
    // The fixed number of decimals makes equal values equal as text: 0.5 becomes "0.5000".
    return juce::String::formatted ("%.4f", (double) v);
}

juce::String line (const juce::String& name, std::initializer_list<float> values)
{
    auto text = name;
    for (auto v : values)
        text << " " << number (v);
    return text;
}

juce::String line (const juce::String& name, juce::Rectangle<float> r)
{
    // The right and bottom edges are written, not width and height: x 10, y 20, width 30, height 5
    // gives 10 20 40 25.
    return line (name, {r.getX(), r.getY(), r.getRight(), r.getBottom()});
}

juce::String line (const juce::String& name, juce::Point<float> p)
{
    return line (name, {p.x, p.y});
}

void addElement (juce::StringArray& out, const juce::String& prefix, const FrontData::ElementSpec& e)
{
    out.add (line (prefix + ".box", e.box));
    out.add (line (prefix + ".center", e.center));
    out.add (line (prefix + ".r", {e.r}));
    // The state box is the one optional line of an element, so elements can differ in their number
    // of lines.
    if (e.hasStateBox)
        out.add (line (prefix + ".state_box", e.stateBox));
}
} // namespace

juce::StringArray LayoutValues::of (const FrontData& data)
{
    using J = gui::porzellan::LayoutJson;
    juce::StringArray out;
    out.add (line ("design", data.design));
    out.add (line ("seam_y", {data.seamY}));

    // The table holds pointers into data, which avoids copying the elements and is valid for the
    // length of this call.
    const std::pair<const char*, const FrontData::ElementSpec*> header[] = {
        {"preset", &data.preset}, {"prev", &data.prev}, {"next", &data.next},
        {"a", &data.a},           {"b", &data.b},       {"undo", &data.undo},
        {"redo", &data.redo},     {"help", &data.help}, {"settings", &data.settings}};
    for (const auto& [name, element] : header)
        addElement (out, juce::String ("header.") + name, *element);

    addElement (out, "footer.power", data.power);
    for (const auto& item : data.footerItems)
        addElement (out, "footer." + item.id, item);

    for (const auto& w : data.windows)
    {
        const auto prefix = "window." + w.id;
        out.add (line (prefix + ".box", w.box));
        out.add (line (prefix + ".radius", {w.radius}));
        out.add (line (prefix + ".plot", w.plot));
        // The views read a window's further keys from its own object.
        out.add (line (prefix + ".bar", J::readRect (J::pathValue (w.json, "bar"))));
        // Both channel lines are written for each window, whether or not its object has these
        // keys.
        for (const juce::String channel : {"in", "out"})
            out.add (line (prefix + "." + channel + ".bar",
                           J::readRect (J::pathValue (w.json, channel + ".bar"))));
        // getArray returns null when the value is not an array, so a window without readouts adds
        // no lines here.
        if (const auto* readouts = J::pathValue (w.json, "readouts").getArray())
            for (const auto& r : *readouts)
                out.add (line (prefix + "." + J::readString (J::pathValue (r, "id")) + ".left_baseline",
                               J::readPoint (J::pathValue (r, "left_baseline"))));
    }

    for (const auto& k : data.knobs)
    {
        const auto prefix = "knob." + k.id + ".";
        out.add (line (prefix + "center", k.center));
        out.add (line (prefix + "label_center", k.labelCenter));
        out.add (line (prefix + "cap_d", {k.capD}));
        out.add (line (prefix + "dish_d", {k.dishD}));
        out.add (line (prefix + "arc_r", {k.arcR}));
        out.add (line (prefix + "angles", {k.startAngle, k.endAngle}));
        out.add (line (prefix + "track_w", {k.trackW}));
    }
    return out;
}

juce::String LayoutValues::embeddedDocument()
{
    int size = 0;
    // getNamedResource sets size through its reference parameter and returns null for an unknown
    // name, which becomes an empty string here.
    const auto* bytes = BinaryData::getNamedResource ("layout_json", size);
    return bytes != nullptr ? juce::String::fromUTF8 (bytes, size) : juce::String();
}

} // namespace qv::platecheck
