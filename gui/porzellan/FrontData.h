#pragma once

#include "EmbeddedPhotos.h"
#include "LayoutJson.h"

#include <juce_graphics/juce_graphics.h>

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv::gui::porzellan
{

/** The panel description in typed form (Front::Data): where the knobs, windows, header buttons and
    footer items sit on the plate and how they look, read from the embedded layout JSON, plus the two
    plate photographs.

    All positions are design pixels; toBase() converts them to the editor's base pixels. Nothing here
    fails loudly: wrong or missing values take defaults, and failed lookups are collected in
    `problems`, which nothing displays. */
struct FrontData
{
    /** A header button, footer item, the power switch, the footer's byline or a switch. */
    struct ElementSpec
    {
        juce::String id, kind, text, word, font, color;
        juce::Rectangle<float> box, hit, stateBox;
        bool hasStateBox = false;
        juce::Point<float> center, textCenter, leftBaseline;
        float r = 0.0f, radius = 0.0f, maxTextW = 0.0f;
    };

    /** A data window; each view reads its further keys from `json` with pathValue. */
    struct WindowSpec
    {
        juce::String id;
        juce::Rectangle<float> box, plot;
        float radius = 0.0f;
        juce::var json;
    };

    struct KnobSpec
    {
        juce::String id;
        juce::Point<float> center, labelCenter, valueCenter;
        float capD = 0.0f, dishD = 0.0f;
        float arcR = 11.0f, arcW = 2.8f, trackW = 3.2f, hitR = 0.0f;
        float startAngle = -135.0f, endAngle = 135.0f; // degrees, 0 = up, clockwise positive
        bool bipolar = false;
        float haloBlur = 1.1f, haloAlpha = 0.22f;
        float pointerR0 = 0.0f, pointerR1 = 0.0f, pointerW = 2.4f;
        float pointerOutlineW = 3.6f, pointerOutlineAlpha = 0.22f;
        juce::Point<float> shadowOffset{0.6f, 0.8f};
        float shadowBlur = 0.6f, shadowAlpha = 0.3f;
    };

    /** A text style; the typeface cache picks the face from the weight. */
    struct FontSpec
    {
        juce::String file, family;
        int weight = 400;
        float px = 12.0f;
    };

    /** When the embedded photographs are in plate0 and plate1: once the description is made, or
        later, through photographsToCome, while they decode on second threads meanwhile. */
    enum class Photographs
    {
        decoded,
        decodedWhenTaken
    };

    /** Loads the embedded layout description and plate photographs. */
    FrontData();

    /** The same, with the photographs in plate0 and plate1 or still decoding in photographsToCome.
        With decodedWhenTaken, loadError judges whether the photographs are embedded, not whether
        they decode. */
    explicit FrontData (Photographs when);

    /** A description from layout text (none: the document is missing) and the two photographs.
        `loadError` holds the reader's error when there is one, otherwise a note on missing
        photographs or sizes, otherwise nothing. */
    static FrontData load (const std::optional<juce::String>& layoutText, const juce::Image& plate0,
                           const juce::Image& plate1);

    /** Reads a layout document. A document that is not JSON, or not a JSON object, gives the default
        description; its reason goes into `error`, as does a missing design or base size (the rest of
        the document is kept then). `error` is left untouched when there is nothing to report. */
    static FrontData parse (const juce::String& text, juce::String* error = nullptr);

    /** Lookups by exact id; a miss is recorded in `problems`. */
    const WindowSpec* window (const juce::String& id);
    const ElementSpec* footerItem (const juce::String& id);
    juce::Colour colour (const juce::String& name);
    FontSpec font (const juce::String& name);

    /** The mean of the two design-to-base factors, for lengths without a direction. */
    float meanScale() const;
    juce::Point<float> toBase (juce::Point<float> designPoint) const;
    juce::Rectangle<float> toBase (juce::Rectangle<float> designRect) const;

    /** The smallest integer rectangle containing r, every edge limited to +-maxPixel (a not-a-number
        edge counts as 0) and the size never negative. A damaged document can put edges anywhere in
        the float range, or beyond it once they are added up, and converting such a float to int is
        undefined. */
    static juce::Rectangle<int> pixelsAround (juce::Rectangle<float> r);

    /** Far beyond any screen, yet small enough that sums of a few coordinates stay within int. */
    static constexpr int maxPixel = 1 << 24;

    /** The string at a dotted path of a window's own keys, empty unless it is a string. */
    static juce::String pathString (const WindowSpec& window, const juce::String& path);

    juce::String plugin;
    juce::Point<float> design, base;
    float seamY = 0.0f;

    ElementSpec preset, prev, next, a, b, undo, redo, help, settings;
    ElementSpec power;
    ElementSpec byline; // the maker and version line the editor paints into the footer
    std::vector<ElementSpec> footerItems;
    std::vector<WindowSpec> windows;
    std::vector<KnobSpec> knobs;
    std::vector<ElementSpec> switches;
    std::map<juce::String, FontSpec> fonts;
    std::map<juce::String, juce::Colour> colours;

    juce::StringArray problems;

    juce::Image plate0, plate1;
    std::shared_ptr<EmbeddedPhotos> photographsToCome; // null unless made with decodedWhenTaken
    juce::String loadError;
    double loadMs = 0.0;

private:
    struct Unloaded
    {
    };

    explicit FrontData (Unloaded) {}

    /** The description from the layout text, with loadError judging the photographs as there or not. */
    static FrontData describe (const std::optional<juce::String>& layoutText, bool photographsThere);

    void readDocument (const juce::var& root);
    bool hasSizes() const;

    /** A scaled coordinate or length limited to the float range. */
    static float toFloat (double value);
};

} // namespace qv::gui::porzellan
