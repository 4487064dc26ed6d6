/*
 * Checks how a layout description in JSON becomes a Front::Data record, and how that record is
 * then queried. Some tests pin the values of the embedded document, others feed small handwritten
 * ones to show defaults, limits and errors. Parsing reports through an optional error string,
 * loading puts the outcome in loadError, and lookups by name append their misses to problems, so
 * the order of lookups matters wherever problems is compared. The last two tests work on the
 * process-wide image cache and first release its unused images so that earlier tests do not decide
 * the outcome.
 */
#include "gui/porzellan/Front.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

using qv::gui::porzellan::Front;
using qv::gui::porzellan::LayoutJson;

namespace
{
// Returns an empty string when the resource is missing; the first test asserts that the text is
// not empty, so that case is reported there by itself.
juce::String embeddedLayout()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("layout_json", size);
    return data != nullptr ? juce::String::fromUTF8 (data, size) : juce::String();
}

/** A minimal valid document with one knob record given as JSON text. */
Front::Data parseKnob (const juce::String& knobJson)
{
    juce::String error;
    auto data =
        Front::Data::parse (R"({"design":[801,621],"base":[640,496],"knobs":[)" + knobJson + "]}", &error);
    // The fatal ASSERT macros return without a value and so cannot be used in a function that
    // returns Data; these checks report and carry on.
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (data.knobs.size(), 1u);
    return data;
}

// No error string is requested: a malformed colour does not fail the document but shows up when
// the colour is looked up.
Front::Data parseColours (const juce::String& coloursJson)
{
    return Front::Data::parse (R"({"design":[801,621],"base":[640,496],"colors":)" + coloursJson + "}");
}
} // namespace

TEST (FrontData, EmbeddedDocumentParsesCleanly)
{
    const auto text = embeddedLayout();
    ASSERT_TRUE (text.isNotEmpty());

    juce::String error;
    auto data = Front::Data::parse (text, &error);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (data.plugin, "QvCompressor");
    EXPECT_EQ (data.design, juce::Point<float> (801, 621));
    EXPECT_EQ (data.base, juce::Point<float> (640, 496));
    EXPECT_FLOAT_EQ (data.seamY, 548.0f);
    EXPECT_TRUE (data.switches.empty());

    // Every name the skin resolves exists.
    for (auto* colour : {"ink", "ink_light", "fill", "curve", "meter", "meter_mid", "meter_hot", "clip",
                         "gold", "gold_dot", "pointer", "arc"})
        data.colour (colour);
    // The returned font is dropped on purpose. The lookup is made for its side effect, since a
    // missing name adds an entry to problems, which is checked at the end. The colours above work
    // the same way.
    for (auto* font : {"value", "readout", "pill_value", "preset", "axis"})
        data.font (font);
    for (auto* window : {"curve", "gr", "meters"})
        EXPECT_NE (data.window (window), nullptr);
    for (auto* item : {"autoMakeup", "mix"})
        EXPECT_NE (data.footerItem (item), nullptr);

    // Has to follow all the lookups above, because they are what fills the list.
    EXPECT_TRUE (data.problems.isEmpty()) << data.problems.joinIntoString (", ");
}

TEST (FrontData, EmbeddedHeaderAndFooter)
{
    auto data = Front::Data::parse (embeddedLayout());

    EXPECT_EQ (data.preset.id, "preset");
    EXPECT_EQ (data.preset.box, juce::Rectangle<float> (236, 16, 284, 30));
    // The box and the hit area are separate rectangles. Here the hit area is 27 units narrower on
    // either side: 236 + 27 = 263 on the left, and 520 - 27 = 493 on the right.
    EXPECT_EQ (data.preset.hit, juce::Rectangle<float> (263, 16, 230, 30));
    EXPECT_EQ (data.preset.textCenter, juce::Point<float> (378.0f, 35.5f));
    EXPECT_FLOAT_EQ (data.preset.maxTextW, 218.0f);
    EXPECT_EQ (data.preset.font, "preset");
    EXPECT_EQ (data.preset.color, "ink");
    EXPECT_FALSE (data.preset.hasStateBox);

    struct HeaderCase
    {
        // A reference into data, so the table is only valid while data lives and each row is tied
        // to the member it names.
        const Front::Data::ElementSpec& element;
        const char* id;
        juce::Rectangle<float> hit;
        bool hasStateBox;
        juce::Rectangle<float> stateBox;
    };

    // Rectangles are written as x, y, width and height, whereas the document gives edges. The
    // state box of a runs from 536 to 536 + 28 = 564, exactly where that of b begins.
    const HeaderCase cases[] = {
        {data.prev, "prev", {238, 17, 28, 28}, false, {}},
        {data.next, "next", {490, 17, 28, 28}, false, {}},
        {data.a, "a", {539, 19, 24, 24}, true, {536, 16, 28, 28}},
        {data.b, "b", {567, 19, 24, 24}, true, {564, 16, 28, 28}},
        {data.undo, "undo", {614, 19, 24, 24}, true, {612, 20, 28, 24}},
        {data.redo, "redo", {642, 19, 24, 24}, true, {640, 20, 28, 24}},
        {data.help, "help", {709, 18, 26, 26}, true, {708, 16, 28, 28}},
        {data.settings, "settings", {743, 18, 26, 26}, false, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.element.id, c.id);
        EXPECT_EQ (c.element.hit, c.hit);
        EXPECT_EQ (c.element.hasStateBox, c.hasStateBox);
        // Checked for rows without a state box too: there the flag is false and the rectangle must
        // be the empty default, not left over from something else.
        EXPECT_EQ (c.element.stateBox, c.stateBox);
    }

    EXPECT_EQ (data.power.id, "power"); // the document says "bypass"
    EXPECT_EQ (data.power.hit, juce::Rectangle<float> (27, 569, 30, 30));
    EXPECT_EQ (data.power.stateBox, juce::Rectangle<float> (32, 572, 20, 24));

    // The line the editor paints where the photograph's footer once carried it.
    EXPECT_EQ (data.byline.id, "byline");
    EXPECT_EQ (data.byline.leftBaseline, juce::Point<float> (70.0f, 588.2f));
    EXPECT_EQ (data.byline.font, "byline");
    EXPECT_EQ (data.byline.color, "caption");

    // Fatal, because the next line indexes the list. The index also pins the order of the footer
    // items.
    ASSERT_EQ (data.footerItems.size(), 2u);
    const auto& autoMakeup = data.footerItems[0];
    EXPECT_EQ (autoMakeup.id, "autoMakeup");
    EXPECT_EQ (autoMakeup.kind, "toggle");
    EXPECT_EQ (autoMakeup.text, "auto");
    EXPECT_EQ (autoMakeup.box, juce::Rectangle<float> (358, 571, 86, 26));
    EXPECT_EQ (autoMakeup.stateBox, juce::Rectangle<float> (356, 568, 92, 32));
    EXPECT_FLOAT_EQ (autoMakeup.radius, 13.0f);

    const auto* mix = data.footerItem ("mix");
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->word, "mix");
    EXPECT_EQ (mix->textCenter, juce::Point<float> (737.0f, 588.5f));
    EXPECT_FLOAT_EQ (mix->maxTextW, 62.0f);
    EXPECT_EQ (mix->font, "pill_value");
    EXPECT_FALSE (mix->hasStateBox);
}

TEST (FrontData, EmbeddedKnobs)
{
    auto data = Front::Data::parse (embeddedLayout());

    // Holds only what differs from knob to knob; the values common to all six are written out in
    // the loop.
    struct KnobCase
    {
        const char* id;
        float x, capD, dishD, arcR, hitR, r0, r1;
    };

    // The columns are related. For a cap of 74 the arc radius is 37 + 11 = 48 and the pointer runs
    // from 0.1 x 74 = 7.4 to 0.41 x 74 = 30.34; the dish of 114 gives a hit radius of 57. For a
    // cap of 58 the same sums give 40, 5.8 and 23.78. Knob centres are 130 apart.
    const KnobCase cases[] = {
        {"threshold", 75.5f, 74, 114, 48, 57, 7.4f, 30.34f}, {"ratio", 205.5f, 74, 114, 48, 57, 7.4f, 30.34f},
        {"makeup", 335.5f, 74, 114, 48, 57, 7.4f, 30.34f},   {"attack", 465.5f, 58, 98, 40, 49, 5.8f, 23.78f},
        {"release", 595.5f, 58, 98, 40, 49, 5.8f, 23.78f},   {"scHpf", 725.5f, 58, 98, 40, 49, 5.8f, 23.78f},
    };

    // Knobs are matched by position below, so a shorter list must stop the test before it is
    // indexed past its end.
    ASSERT_EQ (data.knobs.size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& k = data.knobs[i];
        SCOPED_TRACE (c.id);
        EXPECT_EQ (k.id, c.id);
        EXPECT_EQ (k.center, juce::Point<float> (c.x, 436.0f));
        EXPECT_EQ (k.labelCenter, juce::Point<float> (c.x, 374.0f));
        EXPECT_EQ (k.valueCenter, juce::Point<float> (c.x, 506.0f));
        EXPECT_FLOAT_EQ (k.capD, c.capD);
        EXPECT_FLOAT_EQ (k.dishD, c.dishD);
        EXPECT_FLOAT_EQ (k.arcR, c.arcR);
        EXPECT_FLOAT_EQ (k.hitR, c.hitR);
        EXPECT_FLOAT_EQ (k.pointerR0, c.r0);
        EXPECT_FLOAT_EQ (k.pointerR1, c.r1);
        EXPECT_FLOAT_EQ (k.arcW, 2.8f);
        EXPECT_FLOAT_EQ (k.trackW, 3.2f);
        EXPECT_FLOAT_EQ (k.startAngle, -135.0f);
        EXPECT_FLOAT_EQ (k.endAngle, 135.0f);
        EXPECT_FALSE (k.bipolar);
        EXPECT_FLOAT_EQ (k.haloBlur, 1.1f);
        EXPECT_FLOAT_EQ (k.haloAlpha, 0.22f);
        EXPECT_FLOAT_EQ (k.pointerW, 2.4f);
        EXPECT_FLOAT_EQ (k.pointerOutlineW, 3.6f);
        EXPECT_FLOAT_EQ (k.pointerOutlineAlpha, 0.22f);
        EXPECT_EQ (k.shadowOffset, juce::Point<float> (0.6f, 0.8f));
        EXPECT_FLOAT_EQ (k.shadowBlur, 0.6f);
        EXPECT_FLOAT_EQ (k.shadowAlpha, 0.3f);
    }
}

TEST (FrontData, EmbeddedWindowsKeepTheirOwnKeys)
{
    auto data = Front::Data::parse (embeddedLayout());
    // Three windows in this order; the index checks that follow depend on the count.
    ASSERT_EQ (data.windows.size(), 3u);
    EXPECT_EQ (data.windows[0].id, "curve");
    EXPECT_EQ (data.windows[1].id, "gr");
    EXPECT_EQ (data.windows[2].id, "meters");

    const auto* gr = data.window ("gr");
    ASSERT_NE (gr, nullptr);
    EXPECT_EQ (gr->box, juce::Rectangle<float> (278, 66, 398, 240));
    EXPECT_EQ (gr->plot, juce::Rectangle<float> (312, 84, 320, 188));
    EXPECT_FLOAT_EQ (gr->radius, 13.0f);
    // Keys that belong to one window only are kept as JSON and read through a dotted path. The
    // fallback of 0 differs from the expected value, so a missing key fails instead of passing
    // unnoticed.
    EXPECT_FLOAT_EQ (LayoutJson::readNumber (LayoutJson::pathValue (gr->json, "history.points"), 0), 200.0f);
    EXPECT_FLOAT_EQ (LayoutJson::readNumber (LayoutJson::pathValue (gr->json, "history.rate_hz"), 0), 50.0f);
    EXPECT_FLOAT_EQ (LayoutJson::readNumber (LayoutJson::pathValue (gr->json, "history.release_db_per_s"), 0),
                     40.0f);
    // The bar shares the plot's top of 84 and height of 188 and starts 16 to the right of the
    // plot's edge: 312 + 320 = 632, then 648.
    EXPECT_EQ (LayoutJson::readRect (LayoutJson::pathValue (gr->json, "bar")),
               juce::Rectangle<float> (648, 84, 8, 188));
    // What comes back is the name of a colour, to be resolved through data.colour(), not a colour
    // value.
    EXPECT_EQ (Front::Data::pathString (*gr, "line.color"), "curve");
    EXPECT_EQ (Front::Data::pathString (*gr, "bar_color"), "gold");

    const auto* curve = data.window ("curve");
    ASSERT_NE (curve, nullptr);
    EXPECT_FLOAT_EQ (LayoutJson::readNumber (LayoutJson::pathValue (curve->json, "threshold_marker.y0"), 0),
                     84.0f);
    EXPECT_EQ (Front::Data::pathString (*curve, "threshold_marker.dot_color"), "gold_dot");

    const auto* meters = data.window ("meters");
    ASSERT_NE (meters, nullptr);
    // A window without a plot reads as an empty rectangle, so callers can test for it instead of
    // handling an error.
    EXPECT_TRUE (meters->plot.isEmpty());
    EXPECT_EQ (LayoutJson::readRect (LayoutJson::pathValue (meters->json, "out.clip_box")),
               juce::Rectangle<float> (751, 88, 10, 4));
    EXPECT_EQ (Front::Data::pathString (*meters, "hold.color"), "ink_light");
}

TEST (FrontData, EmbeddedFontsAndColours)
{
    auto data = Front::Data::parse (embeddedLayout());

    struct FontCase
    {
        const char* name;
        int weight;
        float px;
    };

    for (const auto& c :
         {FontCase{"value", 500, 12.5f}, FontCase{"readout", 500, 11.5f}, FontCase{"pill_value", 500, 12.5f},
          FontCase{"preset", 400, 13.0f}, FontCase{"axis", 400, 10.5f}, FontCase{"byline", 400, 12.38f}})
    {
        SCOPED_TRACE (c.name);
        const auto font = data.font (c.name);
        EXPECT_EQ (font.weight, c.weight);
        EXPECT_FLOAT_EQ (font.px, c.px);
    }

    EXPECT_EQ (data.fonts.size(), 6u); // the "_note" string is no font
    EXPECT_EQ (data.font ("preset").file, "CoFoSans.ttf");
    EXPECT_EQ (data.font ("value").family, "CoFo Sans Medium");

    // Written as 0xAARRGGBB; all of these are opaque. Two names may share a value, as ink and
    // curve do, and still be separate entries.
    const std::pair<const char*, juce::uint32> colours[] = {
        {"ink", 0xFF3A4650},    {"ink_light", 0xFF607078}, {"on_text", 0xFFF0F8F5},
        {"active", 0xFF38444E}, {"pointer", 0xFFFDFBF6},   {"arc", 0xFFFDFEFC},
        {"fill", 0xFFB2E0CF},   {"curve", 0xFF3A4650},     {"slot", 0xFFD8ECE5},
        {"meter", 0xFF7EC4AC},  {"meter_mid", 0xFFD7B48C}, {"meter_hot", 0xFFD08150},
        {"clip", 0xFFD25C55},   {"gold", 0xFFCDA676},      {"gold_dot", 0xFFD6B082},
        {"glass", 0xFFEFF9F5},  {"mint", 0xFFB9E3D4},      {"caption", 0xFF677D75},
    };

    // The equal count together with the loop below proves the exact set: an added colour fails
    // here, a missing or changed one fails in the loop.
    EXPECT_EQ (data.colours.size(), std::size (colours));

    for (const auto& [name, argb] : colours)
        EXPECT_EQ (data.colour (name).getARGB(), argb) << name;

    // Also covers the font lookups further up, since both kinds of lookup write to the same list.
    EXPECT_TRUE (data.problems.isEmpty());
}

TEST (FrontData, KnobAnglesAndBipolar)
{
    struct Case
    {
        const char* json;
        float start, end;
        bool bipolar;
    };

    // Angles are taken as a pair or not at all. With [0,"x"] the start does not become 0 while the
    // end falls back: both return to -135 and 135. One number or three numbers are refused in the
    // same way.
    const Case cases[] = {
        {R"({"id":"k"})", -135, 135, false},
        {R"({"id":"k","angles":[-120]})", -135, 135, false},
        {R"({"id":"k","angles":[0,270]})", 0, 270, false},
        {R"({"id":"k","angles":[0,"x"]})", -135, 135, false},
        {R"({"id":"k","angles":[1,2,3]})", -135, 135, false},
        {R"({"id":"k","bipolar":true})", -135, 135, true},
        {R"({"id":"k","bipolar":false})", -135, 135, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto data = parseKnob (c.json);
        EXPECT_FLOAT_EQ (data.knobs[0].startAngle, c.start);
        EXPECT_FLOAT_EQ (data.knobs[0].endAngle, c.end);
        EXPECT_EQ (data.knobs[0].bipolar, c.bipolar);
    }
}

TEST (FrontData, KnobDefaultsDeriveFromCapAndDish)
{
    // k is a copy, so it outlives the temporary document it is taken from. Cap 60 gives an arc
    // radius of 30 + 11 = 41 and a pointer from 0.1 x 60 = 6 to 0.41 x 60 = 24.6; without a dish
    // the hit radius stays 0.
    auto k = parseKnob (R"({"id":"k","cap_d":60})").knobs[0];
    EXPECT_FLOAT_EQ (k.arcR, 41.0f);
    EXPECT_FLOAT_EQ (k.pointerR0, 6.0f);
    EXPECT_FLOAT_EQ (k.pointerR1, 24.6f);
    EXPECT_FLOAT_EQ (k.hitR, 0.0f);

    // Now the dish alone: half of 90 gives the hit radius, and a cap of 0 leaves 0 + 11 for the
    // arc. A pointer that is no object and a halo with too few entries count as absent, so their
    // defaults apply.
    k = parseKnob (R"({"id":"k","dish_d":90,"pointer":7,"arc_halo":[1]})").knobs[0];
    EXPECT_FLOAT_EQ (k.hitR, 45.0f);
    EXPECT_FLOAT_EQ (k.arcR, 11.0f);
    EXPECT_FLOAT_EQ (k.pointerW, 2.4f);
    EXPECT_EQ (k.shadowOffset, juce::Point<float> (0.6f, 0.8f));
    EXPECT_FLOAT_EQ (k.haloBlur, 1.1f);

    // A number given as true is no number; an explicit value beats the derived default.
    k = parseKnob (R"({"id":"k","cap_d":true,"arc_r":30,"pointer":{"shadow_offset":[1],"r1":5}})").knobs[0];
    EXPECT_FLOAT_EQ (k.capD, 0.0f);
    EXPECT_FLOAT_EQ (k.arcR, 30.0f);
    EXPECT_FLOAT_EQ (k.pointerR1, 5.0f);
    // Fallback works per field: the offset with one number returns to its default although r1 in
    // the same pointer record was accepted.
    EXPECT_EQ (k.shadowOffset, juce::Point<float> (0.6f, 0.8f));
}

TEST (FrontData, ColourParsing)
{
    // Six digits get full alpha, eight carry the alpha first. Surrounding spaces are dropped, and
    // the # may be absent or doubled.
    auto data = parseColours (R"({"six":"#A0B0C0","eight":"80A0B0C0","spaced":"  ##a0b0c0 ",
                                  "five":"#A0B0C","nothex":"#GGHHII","number":7})");

    EXPECT_EQ (data.colour ("six").getARGB(), 0xFFA0B0C0u);
    EXPECT_EQ (data.colour ("eight").getARGB(), 0x80A0B0C0u);
    EXPECT_EQ (data.colour ("spaced").getARGB(), 0xFFA0B0C0u);
    // The document already holds three unusable colours, yet nothing is noted: an entry is made
    // when a colour is looked up, not when the document is parsed.
    EXPECT_TRUE (data.problems.isEmpty());

    for (auto* bad : {"five", "nothex", "number"})
    {
        // Magenta stands in for a colour that cannot be read. This lookup has to come before the
        // next check, which expects the entry it has just added to be the last.
        EXPECT_EQ (data.colour (bad).getARGB(), 0xFFFF00FFu) << bad;
        EXPECT_EQ (data.problems.strings.getLast(), juce::String ("color ") + bad);
    }

    EXPECT_EQ (data.problems.size(), 3);
}

TEST (FrontData, ElementRecords)
{
    // Nearly every record here is damaged in some way, to show that a bad value costs only its own
    // field and the document as a whole is still read.
    auto data = Front::Data::parse (R"({"design":[801,621],"base":[640,496],
        "fonts":{"list":[1,2],"value":{"weight":500.9,"px":"big"},"heavy":{"weight":2147483648,"px":1e300}},
        "header":{"preset":{"id":"name","box":[1,2,3]},"a":{"state_box":[1,2,3]},"b":{"state_box":[1,2,4,6]}},
        "footer":{"power":{"id":"bypass"},"items":[{"hit":[0,0,10,10]},{"id":"x","text":5}]},
        "switches":{"not":"an array"}})");

    // An id in the record wins over the key it is stored under, which is only the default.
    EXPECT_EQ (data.preset.id, "name");
    EXPECT_TRUE (data.preset.box.isEmpty());
    EXPECT_EQ (data.prev.id, "prev"); // missing key: defaults with the key as id
    EXPECT_TRUE (data.prev.hit.isEmpty());
    EXPECT_EQ (data.settings.id, "settings");
    EXPECT_FALSE (data.a.hasStateBox);
    EXPECT_EQ (data.a.stateBox, juce::Rectangle<float>());
    EXPECT_TRUE (data.b.hasStateBox);
    // The four numbers are left, top, right and bottom, so [1,2,4,6] becomes width 4 - 1 = 3 and
    // height 6 - 2 = 4.
    EXPECT_EQ (data.b.stateBox, juce::Rectangle<float> (1, 2, 3, 4));
    // The exception to the id rule: this element is called power even though its record says
    // otherwise.
    EXPECT_EQ (data.power.id, "power");

    ASSERT_EQ (data.footerItems.size(), 2u);
    // List entries have no key that could serve as a default id, so the id stays empty.
    EXPECT_EQ (data.footerItems[0].id, "");
    EXPECT_EQ (data.footerItems[0].hit, juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_EQ (data.footerItems[1].text, ""); // not a string
    EXPECT_TRUE (data.switches.empty());

    EXPECT_EQ (data.fonts.count ("list"), 0u);   // arrays are no font records
    EXPECT_EQ (data.font ("value").weight, 500); // truncated towards zero
    // The text given as px yields the default of 12, while the weight from the same record is
    // kept.
    EXPECT_FLOAT_EQ (data.font ("value").px, 12.0f);
    EXPECT_EQ (data.font ("heavy").weight, std::numeric_limits<int>::max()); // limited, never overflowing
    EXPECT_FLOAT_EQ (data.font ("heavy").px, std::numeric_limits<float>::max());

    // Without a header or footer object the elements still get their key as id, just as when a
    // single record is missing.
    auto noHeader = Front::Data::parse (R"({"design":[801,621],"base":[640,496]})");
    EXPECT_EQ (noHeader.help.id, "help");
    EXPECT_EQ (noHeader.power.id, "power");
}

TEST (FrontData, LookupMissesAreRecordedInOrder)
{
    auto data = Front::Data::parse (R"({"design":[801,621],"base":[640,496]})");

    EXPECT_EQ (data.window ("gr"), nullptr);
    EXPECT_EQ (data.footerItem ("mix"), nullptr);
    const auto font = data.font ("value");
    EXPECT_EQ (font.weight, 400);
    EXPECT_FLOAT_EQ (font.px, 12.0f);
    EXPECT_TRUE (font.file.isEmpty() && font.family.isEmpty());
    EXPECT_EQ (data.colour ("ink"), juce::Colour (0xFFFF00FF));

    EXPECT_EQ (data.problems,
               juce::StringArray ({"window gr", "footer item mix", "font value", "color ink"}));
}

TEST (FrontData, DocumentErrors)
{
    struct Case
    {
        const char* text;
        const char* expectedError; // nullptr: the JSON parser's own message
    };

    // A size of zero counts as missing, as the conversions divide by the design size. Number
    // length is judged over the whole text, even under a key the layout does not use, and not by
    // value: 1234567890123456789 would still fit into 64 bits.
    const Case cases[] = {
        {"[1, 2, 3]", "not a JSON object"},
        {"{", nullptr},
        {R"({"design":[801,621]})", "design or base size missing"},
        {R"({"design":[801,0],"base":[640,496]})", "design or base size missing"},
        // The framework's parser overflows on long integers and recurses once per level.
        {R"({"design":[8010000000000000000000000,621],"base":[640,496]})", "number too long"},
        {R"({"x":-1234567890123456789.5})", "number too long"},
    };

    // Valid photographs leave loading with no complaint of its own, so loadError can only hold
    // what the reader said.
    const juce::Image photograph (juce::Image::RGB, 4, 4, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::String error;
        const auto data = Front::Data::parse (c.text, &error);

        // The wording of the JSON parser's message belongs to the framework, so that case only
        // requires some message that is not one of the reader's own.
        if (c.expectedError != nullptr)
            EXPECT_EQ (error, c.expectedError);
        else
            EXPECT_TRUE (error.isNotEmpty() && error != "not a JSON object" &&
                         error != "design or base size missing")
                << error;

        // Loading with photographs, as the default constructor does, reports the reader's own error.
        EXPECT_EQ (Front::Data::load (juce::String (c.text), photograph, photograph).loadError, error);
    }

    {
        juce::String error;
        // The text is also invalid JSON, as nothing is ever closed, but the depth is reported,
        // which shows that this check comes before the parser.
        Front::Data::parse (juce::String::repeatedString ("[", 100000), &error);
        EXPECT_EQ (error, "nesting too deep");

        juce::String fine ("unchanged");
        // The escaped quote must not end the string for the scan; otherwise the four brackets
        // after it would count as nesting. The 25 digits before it would be too long as a number.
        const auto digitsInText = Front::Data::parse (
            R"({"design":[801,621],"base":[640,496],"plugin":"1234567890123456789012345 \" [[[["})", &fine);
        EXPECT_EQ (fine, "unchanged") << "digits and brackets inside strings are text";
        EXPECT_TRUE (digitsInText.plugin.startsWith ("1234567890"));
    }

    juce::String untouched ("unchanged");
    const auto ok = Front::Data::parse (R"({"design":[801,621],"base":[640,496],"plugin":"X"})", &untouched);
    // Success does not clear the string, so a caller has to start with an empty one to tell
    // success from failure.
    EXPECT_EQ (untouched, "unchanged");
    EXPECT_EQ (ok.plugin, "X");

    // What was read is kept when only the sizes are missing, and conversions fall back to factor 1.
    const auto partial = Front::Data::parse (R"({"plugin":"P","base":[640,496]})");
    EXPECT_EQ (partial.plugin, "P");
    EXPECT_FLOAT_EQ (partial.meanScale(), 1.0f);
    EXPECT_EQ (partial.toBase (juce::Point<float> (10, 20)), juce::Point<float> (10, 20));

    const auto broken = Front::Data::parse ("{");
    EXPECT_TRUE (broken.plugin.isEmpty());
    // Unparsable text leaves even the default ids unset, unlike a valid document without a header,
    // where this id is "prev".
    EXPECT_EQ (broken.prev.id, "");
    EXPECT_TRUE (broken.knobs.empty());
}

TEST (FrontData, Conversions)
{
    const auto data = Front::Data::parse (embeddedLayout());

    EXPECT_EQ (data.toBase (juce::Rectangle<float> (0, 0, 801, 621)),
               juce::Rectangle<float> (0, 0, 640, 496));
    // The two axes scale slightly differently, 640 / 801 = 0.7990 and 496 / 621 = 0.7987; the mean
    // serves for lengths that have no direction.
    EXPECT_FLOAT_EQ (data.meanScale(), (640.0f / 801.0f + 496.0f / 621.0f) * 0.5f);

    const auto p = data.toBase (juce::Point<float> (400.5f, 310.5f));
    EXPECT_NEAR (p.x, 400.5 * 640.0 / 801.0, 1e-4);
    EXPECT_NEAR (p.y, 310.5 * 496.0 / 621.0, 1e-4);

    // Each edge is converted on its own.
    const auto r = data.toBase (juce::Rectangle<float> (24, 66, 240, 240));
    // The right edge is 24 + 240 = 264, which converts to about 210.94; the bottom is 66 + 240 =
    // 306, which converts to about 244.41.
    EXPECT_NEAR (r.getRight(), 264.0 * 640.0 / 801.0, 1e-4);
    EXPECT_NEAR (r.getBottom(), 306.0 * 496.0 / 621.0, 1e-4);
}

TEST (FrontData, PixelsAroundRoundsOutwardsAndLimitsEveryEdge)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // This is 2^24, up to which a float can hold every whole number exactly.
    constexpr int limit = 16777216;
    using R = juce::Rectangle<int>;

    struct Row
    {
        juce::Rectangle<float> in;
        R out;
    };

    // Left and top round down, right and bottom round up: the first row spans 1.5 to 4.5 and 2.25
    // to 6.25, giving 1 to 5 and 2 to 7. An edge that is not a number becomes 0, so in the sixth
    // row both left and right are 0 and the width vanishes. In the fifth, -3e38 + 3e38 puts the
    // far edges at 0.
    const Row rows[] = {
        {{1.5f, 2.25f, 3.0f, 4.0f}, {1, 2, 4, 5}},
        {{-0.5f, 0.0f, 10.0f, 10.0f}, {-1, 0, 11, 10}},
        {{1.0e30f, 0.0f, 10.0f, 10.0f}, R::leftTopRightBottom (limit, 0, limit, 10)},
        {{-1.0e30f, -3.0e38f, inf, 1.0f}, R::leftTopRightBottom (-limit, -limit, limit, -limit)},
        {{-3.0e38f, -3.0e38f, 3.0e38f, 3.0e38f}, R::leftTopRightBottom (-limit, -limit, 0, 0)},
        {{nan, 0.0f, 5.0f, 5.0f}, {0, 0, 0, 5}},
        {{0.0f, 2.0f, inf, nan}, {0, 2, limit, 0}},
        {{10.0f, 10.0f, -5.0f, 3.0f}, {10, 10, 0, 3}}, // an inverted rectangle holds nothing
    };

    for (const auto& row : rows)
        EXPECT_EQ (Front::Data::pixelsAround (row.in), row.out) << row.in.toString();
}

TEST (LayoutJson, Readers)
{
    const auto doc =
        juce::JSON::parse (R"({"n":3,"f":2.5,"neg":-2.7,"b":true,"s":"str","p":[1,2],"p3":[1,2,3],
                                           "2^31":2147483648,"-2^31-1":-2147483649,"huge":1e300,"tiny":-1e300,
                                           "r":[1,2,5,8],"rs":[1,2,"5",8],"o":{"i":{"x":4}}})");

    struct NumberCase
    {
        const char* key;
        float expected;
    };

    // Doubles beyond the float range stop at its ends, since converting them directly is
    // undefined. The fallback of -1 marks values that are no number; true is one of those and does
    // not read as 1.
    constexpr float floatMax = std::numeric_limits<float>::max();
    for (const auto& c :
         {NumberCase{"n", 3.0f}, NumberCase{"f", 2.5f}, NumberCase{"b", -1.0f}, NumberCase{"s", -1.0f},
          NumberCase{"missing", -1.0f}, NumberCase{"huge", floatMax}, NumberCase{"tiny", -floatMax}})
        EXPECT_FLOAT_EQ (LayoutJson::readNumber (doc[c.key], -1.0f), c.expected) << c.key;

    // Integers are truncated towards zero and limited to the int range, never converted out of it.
    struct IntegerCase
    {
        const char* key;
        int expected;
    };

    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    // 2147483648 is one above the largest int and -2147483649 one below the smallest, so both test
    // the limit right at its edge. -2.7 becomes -2, not -3.
    for (const auto& c :
         {IntegerCase{"n", 3}, IntegerCase{"f", 2}, IntegerCase{"neg", -2}, IntegerCase{"b", -1},
          IntegerCase{"s", -1}, IntegerCase{"2^31", intMax}, IntegerCase{"-2^31-1", intMin},
          IntegerCase{"huge", intMax}, IntegerCase{"tiny", intMin}})
        EXPECT_EQ (LayoutJson::readInteger (doc[c.key], -1), c.expected) << c.key;

    EXPECT_EQ (LayoutJson::readString (doc["s"]), "str");
    EXPECT_EQ (LayoutJson::readString (doc["n"]), "");
    EXPECT_EQ (LayoutJson::readPoint (doc["p"]), juce::Point<float> (1, 2));
    // Three numbers are not read as a point plus a remainder: the count has to match exactly.
    EXPECT_EQ (LayoutJson::readPoint (doc["p3"]), juce::Point<float>());
    // Edges again: 5 - 1 = 4 wide and 8 - 2 = 6 high. In the next line a single text among the
    // four numbers empties the whole rectangle.
    EXPECT_EQ (LayoutJson::readRect (doc["r"]), juce::Rectangle<float> (1, 2, 4, 6));
    EXPECT_EQ (LayoutJson::readRect (doc["rs"]), juce::Rectangle<float>());
    EXPECT_TRUE (LayoutJson::isNumberArray (doc["p3"], 3));
    EXPECT_FALSE (LayoutJson::isNumberArray (doc["p3"], 2));
    EXPECT_FALSE (LayoutJson::isNumberArray (doc["n"], 1));

    EXPECT_FLOAT_EQ (LayoutJson::readNumber (LayoutJson::pathValue (doc, "o.i.x"), 0), 4.0f);
    // A path that breaks off gives a void value, whether a key is missing, a step leads into a
    // number, or the path goes on past its end. The last value reached is not returned, so the
    // readers' fallbacks apply.
    EXPECT_TRUE (LayoutJson::pathValue (doc, "o.missing.x").isVoid());
    EXPECT_TRUE (LayoutJson::pathValue (doc, "n.x").isVoid());
    EXPECT_TRUE (LayoutJson::pathValue (doc, "o.i.x.y").isVoid());
}

TEST (FrontData, LoadReportsMissingPiecesOnlyWhenTheDocumentReadCleanly)
{
    const juce::Image photograph (juce::Image::RGB, 4, 4, true);
    const auto document = juce::String (R"({"design":[801,621],"base":[640,496],"plugin":"P"})");

    // The text is optional so that a document that is absent can be told from one that is present
    // but unreadable; each has its own message. The last row has two faults at once and expects
    // the reader's error to win over the missing photographs.
    const struct
    {
        const char* what;
        std::optional<juce::String> text;
        juce::Image plate0, plate1;
        const char* expectedError;
    } cases[] = {
        {"everything there", document, photograph, photograph, ""},
        {"a photograph missing", document, photograph, {}, "plate0.jpg / plate1.jpg not embedded"},
        {"no document", std::nullopt, photograph, photograph, "layout.json not embedded"},
        {"broken document, no photographs", juce::String ("[1]"), {}, {}, "not a JSON object"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto data = Front::Data::load (c.text, c.plate0, c.plate1);
        EXPECT_EQ (data.loadError, c.expectedError);
        // A photograph that was handed in is kept even when loading reports an error, as in the
        // row without a document.
        EXPECT_EQ (data.plate0.isValid(), c.plate0.isValid());
    }
    EXPECT_EQ (Front::Data::load (document, photograph, photograph).plugin, "P");
}

TEST (FrontData, DefaultConstructorLoadsTheEmbeddedResources)
{
    const Front::Data data;
    EXPECT_EQ (data.plugin, "QvCompressor");
    EXPECT_EQ (data.knobs.size(), 6u);
    // Only a lower bound can be checked, because the time depends on the machine.
    EXPECT_GE (data.loadMs, 0.0);

    int size = 0;
    // The photographs may be absent from a build. What is expected below is derived from the
    // resources themselves, so the test holds in both kinds of build.
    const auto platesEmbedded = BinaryData::getNamedResource ("plate0_jpg", size) != nullptr &&
                                BinaryData::getNamedResource ("plate1_jpg", size) != nullptr;

    EXPECT_EQ (data.plate0.isValid() && data.plate1.isValid(), platesEmbedded);
    EXPECT_EQ (data.loadError,
               platesEmbedded ? juce::String() : juce::String ("plate0.jpg / plate1.jpg not embedded"));
}

TEST (FrontData, EmbeddedPhotographsAreDecodedOnceIntoTheImageCache)
{
    // Whichever thread decoded it, each photograph is what a plain decode of its data gives, it is
    // the image the cache hands out for that data, and a second load takes it from there.
    juce::ImageCache::releaseUnusedImages();
    // Both stay alive to the end of the test and keep the images in use, so the cache lookups
    // below find them.
    const Front::Data first, second;

    struct Photograph
    {
        const char* resource;
        // A pointer to member lets one loop body check both photographs in both descriptions.
        juce::Image Front::Data::*member;
    };

    for (const auto& photograph :
         {Photograph{"plate0_jpg", &Front::Data::plate0}, Photograph{"plate1_jpg", &Front::Data::plate1}})
    {
        SCOPED_TRACE (photograph.resource);
        int size = 0;
        const auto* bytes = BinaryData::getNamedResource (photograph.resource, size);

        // Skipping returns from the whole test, so the second photograph is not tried either.
        if (bytes == nullptr)
            GTEST_SKIP() << "photographs not embedded";

        const auto& loaded = first.*photograph.member;
        // Compares the addresses of the pixel data, not the pixels: equal addresses show that one
        // decoded image is shared.
        EXPECT_EQ ((second.*photograph.member).getPixelData(), loaded.getPixelData());
        EXPECT_EQ (juce::ImageCache::getFromMemory (bytes, size).getPixelData(), loaded.getPixelData());

        // Decodes past the cache to get an independent image to compare with.
        const auto plain = juce::ImageFileFormat::loadFrom (bytes, (size_t) size);
        ASSERT_EQ (plain.getBounds(), loaded.getBounds());
        const juce::Image::BitmapData a (plain, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (loaded, juce::Image::BitmapData::readOnly);
        // Size and pixel format must agree before the raw bytes can be compared; otherwise the
        // byte count per row would be wrong for one of the two.
        ASSERT_EQ (a.pixelFormat, b.pixelFormat);

        // Compared row by row over width times pixel stride, because rows may be padded and the
        // padding is not part of the picture.
        for (auto y = 0; y < plain.getHeight(); ++y)
            ASSERT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y),
                                    (size_t) (plain.getWidth() * a.pixelStride)),
                       0)
                << "row " << y;
    }
}

TEST (FrontData, PhotographsDecodedWhenTakenAreTheCachedOnesEditorsShare)
{
    // Two descriptions whose photographs decode at the same time, a third made once they are in
    // the image cache: all hand out the same decoded images, the ones the cache gives for the data.
    juce::ImageCache::releaseUnusedImages();
    // Both exist before either is asked for its photographs, so the two decodes can overlap.
    // Everything else in the document is read by the constructor, as the knob count below shows.
    Front::Data later (Front::Data::Photographs::decodedWhenTaken);
    Front::Data meanwhile (Front::Data::Photographs::decodedWhenTaken);

    ASSERT_NE (later.photographsToCome, nullptr);
    EXPECT_FALSE (later.plate0.isValid());
    EXPECT_FALSE (later.plate1.isValid());
    EXPECT_EQ (later.knobs.size(), 6u);

    int size0 = 0, size1 = 0;
    const auto* bytes0 = BinaryData::getNamedResource ("plate0_jpg", size0);
    const auto* bytes1 = BinaryData::getNamedResource ("plate1_jpg", size1);

    // Placed after the checks that hold without photographs, so a build that lacks them still runs
    // those.
    if (bytes0 == nullptr || bytes1 == nullptr)
        GTEST_SKIP() << "photographs not embedded";

    EXPECT_TRUE (later.loadError.isEmpty()) << later.loadError;

    // The pair comes as plate0, then plate1. Taking does not use it up: the loops below call
    // take() again on the same object and expect the same images.
    const auto [unlit, lit] = later.photographsToCome->take();
    const auto [unlitToo, litToo] = meanwhile.photographsToCome->take();
    // Made only after both takes, so the ordinary constructor finds the images already in the
    // cache.
    const Front::Data now;

    ASSERT_TRUE (unlit.isValid() && lit.isValid());
    EXPECT_EQ (juce::ImageCache::getFromMemory (bytes0, size0).getPixelData(), unlit.getPixelData());
    EXPECT_EQ (juce::ImageCache::getFromMemory (bytes1, size1).getPixelData(), lit.getPixelData());

    // Copying a juce::Image shares its pixel data, so the copies in this list still carry the
    // addresses being compared.
    for (const auto& image : {unlitToo, now.plate0, later.photographsToCome->take().first})
        EXPECT_EQ (image.getPixelData(), unlit.getPixelData());

    for (const auto& image : {litToo, now.plate1, later.photographsToCome->take().second})
        EXPECT_EQ (image.getPixelData(), lit.getPixelData());
}
