#include "FrontData.h"

#include "BinaryData.h"

#include <cmath>
#include <limits>

namespace qv::gui::porzellan
{

namespace
{
using J = LayoutJson;

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

// Returns a void var both for a missing key and for a value that is not an object, so lookups can
// be nested without checks: property (property (root, "header"), "prev") is harmless when there is
// no header.
juce::var property (const juce::var& object, const char* key)
{
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr ? dynamicObject->getProperty (key) : juce::var();
}

// Anything but an array gives an empty list. Document order is kept, and an element of the wrong
// type still yields a record, filled with defaults, because the readers go through property.
template<typename Record, typename Reader>
std::vector<Record> readList (const juce::var& value, Reader&& read)
{
    std::vector<Record> records;

    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            records.push_back (read (element));

    return records;
}

// The fallback applies when the id is missing or empty. Header elements pass their key; list items
// pass an empty string, so an item without an id keeps an empty one.
FrontData::ElementSpec readElement (const juce::var& object, const juce::String& fallbackId)
{
    FrontData::ElementSpec e;
    e.id = J::readString (property (object, "id"));

    if (e.id.isEmpty())
        e.id = fallbackId;

    e.kind = J::readString (property (object, "kind"));
    e.text = J::readString (property (object, "text"));
    e.word = J::readString (property (object, "word"));
    e.font = J::readString (property (object, "font"));
    e.color = J::readString (property (object, "color"));
    e.box = J::readRect (property (object, "box"));
    e.hit = J::readRect (property (object, "hit"));
    e.stateBox = J::readRect (property (object, "state_box"));
    // Presence is judged by the form of the JSON value, four numbers, and stored separately so
    // that nobody has to infer it from the rectangle's values.
    e.hasStateBox = J::isNumberArray (property (object, "state_box"), 4);
    e.center = J::readPoint (property (object, "center"));
    e.textCenter = J::readPoint (property (object, "text_center"));
    e.leftBaseline = J::readPoint (property (object, "left_baseline"));
    e.r = J::readNumber (property (object, "r"), 0.0f);
    e.radius = J::readNumber (property (object, "radius"), 0.0f);
    e.maxTextW = J::readNumber (property (object, "max_text_w"), 0.0f);
    return e;
}

FrontData::WindowSpec readWindow (const juce::var& object)
{
    FrontData::WindowSpec w;
    w.id = J::readString (property (object, "id"));
    w.box = J::readRect (property (object, "box"));
    w.plot = J::readRect (property (object, "plot"));
    w.radius = J::readNumber (property (object, "radius"), 0.0f);
    // Keeps the window's whole JSON object, so pathString can later read entries that have no
    // field of their own.
    w.json = object;
    return w;
}

FrontData::KnobSpec readKnob (const juce::var& object)
{
    FrontData::KnobSpec k;
    k.id = J::readString (property (object, "id"));
    k.center = J::readPoint (property (object, "center"));
    k.labelCenter = J::readPoint (property (object, "label_center"));
    k.valueCenter = J::readPoint (property (object, "value_center"));
    k.capD = J::readNumber (property (object, "cap_d"), 0.0f);
    k.dishD = J::readNumber (property (object, "dish_d"), 0.0f);
    // The fallback derives from capD, which therefore has to be read first: a cap of 80 gives an
    // arc radius of 40 + 11 = 51. The hit radius below depends on dishD in the same way.
    k.arcR = J::readNumber (property (object, "arc_r"), k.capD * 0.5f + 11.0f);
    k.arcW = J::readNumber (property (object, "arc_w"), 2.8f);
    k.trackW = J::readNumber (property (object, "track_w"), 3.2f);
    k.hitR = J::readNumber (property (object, "hit_r"), k.dishD * 0.5f);

    const auto angles = property (object, "angles");

    // The shape is checked before indexing, since a var that is not an array must not be indexed.
    // Without a proper pair both angles stay at the record's own defaults.
    if (J::isNumberArray (angles, 2))
    {
        k.startAngle = J::readNumber (angles[0], -135.0f);
        k.endAngle = J::readNumber (angles[1], 135.0f);
    }

    const auto bipolar = property (object, "bipolar");
    // Only a JSON boolean counts; the number 1 or the string "true" leaves the knob unipolar.
    k.bipolar = bipolar.isBool() && static_cast<bool> (bipolar);

    // Absent or non-object groups leave every field of the group at its default.
    const auto halo = property (object, "arc_halo");
    k.haloBlur = J::readNumber (property (halo, "blur"), 1.1f);
    k.haloAlpha = J::readNumber (property (halo, "alpha"), 0.22f);

    const auto pointer = property (object, "pointer");
    // The pointer's default ends scale with the cap: a cap of 80 puts them at radii 8 and 32.8.
    k.pointerR0 = J::readNumber (property (pointer, "r0"), k.capD * 0.1f);
    k.pointerR1 = J::readNumber (property (pointer, "r1"), k.capD * 0.41f);
    k.pointerW = J::readNumber (property (pointer, "w"), 2.4f);
    k.pointerOutlineW = J::readNumber (property (pointer, "outline_w"), 3.6f);
    k.pointerOutlineAlpha = J::readNumber (property (pointer, "outline_alpha"), 0.22f);

    const auto shadowOffset = property (pointer, "shadow_offset");

    if (J::isNumberArray (shadowOffset, 2))
        k.shadowOffset = J::readPoint (shadowOffset);

    k.shadowBlur = J::readNumber (property (pointer, "shadow_blur"), 0.6f);
    k.shadowAlpha = J::readNumber (property (pointer, "shadow_alpha"), 0.3f);
    return k;
}

FrontData::FontSpec readFont (const juce::var& object)
{
    FrontData::FontSpec f;
    f.file = J::readString (property (object, "file"));
    f.family = J::readString (property (object, "family"));
    f.weight = J::readInteger (property (object, "weight"), 400);
    f.px = J::readNumber (property (object, "px"), 12.0f);
    return f;
}

/** "#RRGGBB" (opaque) or "#AARRGGBB", surrounding white space and any number of leading '#'
    allowed; false for anything else. */
bool parseColour (const juce::String& text, juce::Colour& result)
{
    auto digits = text.trim();

    while (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // Limiting the length to six or eight digits keeps the value within 32 bits and rejects short
    // forms such as "#FFF". On failure the caller's colour is left untouched.
    if ((digits.length() != 6 && digits.length() != 8) || !digits.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    auto argb = (juce::uint32) digits.getHexValue32();

    // Six digits carry no alpha, so it is filled in: "#102030" becomes 0xFF102030. Eight digits
    // keep the alpha they were written with, even 00.
    if (digits.length() == 6)
        argb |= 0xFF000000u;

    result = juce::Colour (argb);
    return true;
}

// The order must match the headerElements array in readDocument, which is paired with this one by
// index. Each key also serves as the element's fallback id.
const char* const headerKeys[] = {"preset", "prev", "next", "a", "b", "undo", "redo", "help", "settings"};

} // namespace

FrontData::FrontData()
    : FrontData (Photographs::decoded)
{
}

FrontData::FrontData (Photographs when)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // Decoding the photographs is most of an opening when neither is cached yet: they decode on
    // second threads while this one reads the layout (and, when they are wanted later, goes on to
    // build the editor).
    auto photographs = std::make_shared<EmbeddedPhotos> (when == Photographs::decoded
                                                             ? EmbeddedPhotos::Unlit::decodedWhenTaken
                                                             : EmbeddedPhotos::Unlit::decodedAtOnce);
    int layoutSize = 0;

    const auto* layout = BinaryData::getNamedResource ("layout_json", layoutSize);
    // An empty optional means that the resource is absent, which describe reports differently from
    // text that is present but does not parse.
    const auto layoutText = layout != nullptr
                                ? std::optional<juce::String> (juce::String::fromUTF8 (layout, layoutSize))
                                : std::nullopt;

    // Both branches assign a whole new object to *this, which overwrites every member. Anything
    // set on this object directly, such as photographsToCome and loadMs, therefore has to come
    // after that assignment.
    if (when == Photographs::decoded)
    {
        const auto [unlit, lit] = photographs->take();
        *this = load (layoutText, unlit, lit);
    }
    else
    {
        *this = describe (layoutText, photographs->areEmbedded());
        photographsToCome = std::move (photographs);
    }

    loadMs = juce::Time::getMillisecondCounterHiRes() - started;
}

// The images are stored even when one of them is invalid; loadError then tells the caller.
FrontData FrontData::load (const std::optional<juce::String>& layoutText, const juce::Image& photograph0,
                           const juce::Image& photograph1)
{
    auto data = describe (layoutText, photograph0.isValid() && photograph1.isValid());
    data.plate0 = photograph0;
    data.plate1 = photograph1;
    return data;
}

FrontData FrontData::describe (const std::optional<juce::String>& layoutText, bool photographsThere)
{
    // The reader's own error is the first thing to report; the photographs are judged only when the
    // description read cleanly.
    juce::String error;
    // The Unloaded constructor is essential here and in parse: the default constructor loads the
    // layout itself and would come back to this function without end.
    auto data = layoutText.has_value() ? parse (*layoutText, &error) : FrontData (Unloaded{});
    if (!layoutText.has_value())
        error = "layout.json not embedded";

    if (error.isEmpty() && (!data.hasSizes() || !photographsThere))
        error = "plate0.jpg / plate1.jpg not embedded";

    data.loadError = error;
    return data;
}

// Unusable text gives an unloaded object, but a document that only lacks its sizes is returned
// with everything else that was read. The error may be null and is written only on failure, so the
// caller should pass in an empty string.
FrontData FrontData::parse (const juce::String& text, juce::String* error)
{
    const auto report = [error] (const juce::String& message)
    {
        if (error != nullptr)
            *error = message;
    };

    // This check has to precede JUCE's parser, which must not see text that is refused here.
    if (const auto reason = LayoutJson::reasonNotToParse (text); reason.isNotEmpty())
    {
        report (reason);
        return FrontData (Unloaded{});
    }

    juce::var root;
    const auto result = juce::JSON::parse (text, root);

    if (result.failed())
    {
        report (result.getErrorMessage());
        return FrontData (Unloaded{});
    }

    if (!isJsonObject (root)) // JUCE counts arrays as objects too
    {
        report ("not a JSON object");
        return FrontData (Unloaded{});
    }

    FrontData data{Unloaded{}};
    data.readDocument (root);

    if (!data.hasSizes())
        report ("design or base size missing");

    return data;
}

void FrontData::readDocument (const juce::var& root)
{
    plugin = J::readString (property (root, "plugin"));
    design = J::readPoint (property (root, "design"));
    base = J::readPoint (property (root, "base"));
    seamY = J::readNumber (property (root, "seam_y"), 0.0f);

    const auto header = property (root, "header");
    ElementSpec* headerElements[] = {&preset, &prev, &next, &a, &b, &undo, &redo, &help, &settings};

    for (size_t i = 0; i < std::size (headerKeys); ++i)
        *headerElements[i] = readElement (property (header, headerKeys[i]), headerKeys[i]);

    const auto footer = property (root, "footer");
    power = readElement (property (footer, "power"), "power");
    power.id = "power"; // the switch is always addressed as "power", whatever the document calls it
    byline = readElement (property (footer, "byline"), "byline");

    footerItems = readList<ElementSpec> (property (footer, "items"),
                                         [] (const juce::var& v) { return readElement (v, {}); });
    windows = readList<WindowSpec> (property (root, "windows"), readWindow);
    knobs = readList<KnobSpec> (property (root, "knobs"), readKnob);
    switches = readList<ElementSpec> (property (root, "switches"),
                                      [] (const juce::var& v) { return readElement (v, {}); });

    // Entries that are not objects are left out, so asking for such a font later is noted in
    // problems.
    if (auto* fontObject = property (root, "fonts").getDynamicObject())
        for (const auto& entry : fontObject->getProperties())
            if (isJsonObject (entry.value))
                fonts[entry.name.toString()] = readFont (entry.value);

    if (auto* colourObject = property (root, "colors").getDynamicObject())
    {
        for (const auto& entry : colourObject->getProperties())
        {
            juce::Colour c;

            // A malformed colour is skipped instead of being stored as black, which lets the
            // lookup in colour report its name.
            if (parseColour (entry.value.toString(), c))
                colours[entry.name.toString()] = c;
        }
    }
}

// Guards the divisions by design in meanScale and toBase. All four values must be above zero; a
// NaN fails the comparison as well.
bool FrontData::hasSizes() const
{
    return design.x > 0.0f && design.y > 0.0f && base.x > 0.0f && base.y > 0.0f;
}

// With duplicate ids the first window wins. The pointer refers into the windows list, so it is
// valid only while that list is neither changed nor replaced.
const FrontData::WindowSpec* FrontData::window (const juce::String& id)
{
    for (const auto& w : windows)
        if (w.id == id)
            return &w;

    problems.add ("window " + id);
    return nullptr;
}

const FrontData::ElementSpec* FrontData::footerItem (const juce::String& id)
{
    for (const auto& item : footerItems)
        if (item.id == id)
            return &item;

    problems.add ("footer item " + id);
    return nullptr;
}

// An unknown name yields opaque magenta, which stands out on screen, and is noted in problems.
juce::Colour FrontData::colour (const juce::String& name)
{
    const auto found = colours.find (name);

    if (found != colours.end())
        return found->second;

    problems.add ("color " + name);
    return juce::Colour (0xFFFF00FF);
}

FrontData::FontSpec FrontData::font (const juce::String& name)
{
    const auto found = fonts.find (name);

    if (found != fonts.end())
        return found->second;

    problems.add ("font " + name);
    return {};
}

// Averages the two axis factors for lengths that need a single one: a design of 800 x 600 on a
// base of 400 x 330 gives (0.5 + 0.55) / 2 = 0.525. Without valid sizes nothing is scaled.
float FrontData::meanScale() const
{
    if (!hasSizes())
        return 1.0f;

    return toFloat (((double) base.x / design.x + (double) base.y / design.y) * 0.5);
}

juce::Point<float> FrontData::toBase (juce::Point<float> p) const
{
    if (!hasSizes())
        return p;

    // Multiplying before dividing keeps exact results exact: 801 * 640 / 801 is 640, not 639.99994.
    return {toFloat ((double) p.x * base.x / design.x), toFloat ((double) p.y * base.y / design.y)};
}

// Converts two opposite corners and takes the size from their difference, so each axis keeps its
// own factor. The difference of two extreme corners can itself leave the float range, hence the
// second limiting.
juce::Rectangle<float> FrontData::toBase (juce::Rectangle<float> r) const
{
    const auto topLeft = toBase (r.getTopLeft());
    const auto bottomRight = toBase (r.getBottomRight());
    return {topLeft.x, topLeft.y, toFloat ((double) bottomRight.x - topLeft.x),
            toFloat ((double) bottomRight.y - topLeft.y)};
}

// Rounds outwards so that partly covered pixels are included: a left edge of 10.2 and a right edge
// of 15.7 become 10 and 16.
juce::Rectangle<int> FrontData::pixelsAround (juce::Rectangle<float> r)
{
    // Converting a NaN or an out-of-range float to int is undefined in C++, so both are dealt with
    // before the cast.
    const auto limited = [] (float edge)
    { return std::isnan (edge) ? 0 : (int) juce::jlimit ((float) -maxPixel, (float) maxPixel, edge); };

    const auto left = limited (std::floor (r.getX()));
    const auto top = limited (std::floor (r.getY()));
    // Right and bottom are held at or beyond left and top, so a NaN edge that turned into 0 gives
    // an empty rectangle, not a negative size.
    return juce::Rectangle<int>::leftTopRightBottom (left, top,
                                                     juce::jmax (left, limited (std::ceil (r.getRight()))),
                                                     juce::jmax (top, limited (std::ceil (r.getBottom()))));
}

// Limits the value before narrowing, because converting a double outside the float range is
// undefined. A NaN passes through; pixelsAround handles it.
float FrontData::toFloat (double value)
{
    // Sizes of a damaged document can scale any coordinate beyond the float range.
    constexpr double floatMax = std::numeric_limits<float>::max();
    return (float) juce::jlimit (-floatMax, floatMax, value);
}

juce::String FrontData::pathString (const WindowSpec& window, const juce::String& path)
{
    return J::readString (J::pathValue (window.json, path));
}

} // namespace qv::gui::porzellan
