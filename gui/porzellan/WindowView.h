#pragma once

#include "FrontData.h"
#include "gui/Translations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qv::gui
{
struct TypefaceCache;
}

namespace qv::gui::porzellan
{

/** Common base of the plate's data windows (curve, gain-reduction history, level meters).

    The photograph already shows each window's glass, grid and labels; a view only draws live data
    into it. The base keeps the window's layout record, places the component over the window's
    "box", converts layout coordinates into its own and offers the window's fill style and text
    readouts to the views. The component is transparent.

    A screen reader finds a window as read-only text: its title, and its reading in words (such as
    "threshold −18.0 dB, ratio 4.0:1") made when asked, never announced on its own. */
class WindowView : public juce::Component
{
public:
    WindowView (FrontData& layout, const FrontData::WindowSpec& window);
    ~WindowView() override;

    /** Sets the bounds to the window's "box" in the parent's coordinates: parentOrigin is the
        parent's top-left corner in base pixels, parentBounds the parent's own bounds. A box outside
        the parent gives an empty view. */
    void place (juce::Point<float> parentOrigin, juce::Rectangle<int> parentBounds);

    /** The window's "plot" in component coordinates. */
    juce::Rectangle<float> plotRect() const;

    /** Repaints the pixels an area in component coordinates touches, within the component; an
        area that is not finite (from extreme layout values) repaints the whole component. */
    void repaintArea (juce::Rectangle<float> area);

    /** Repaints the pixels several areas touch, as repaintArea does. Areas are joined into one
        wherever repainting the pixels between them costs less than repainting them apart. */
    void repaintAreas (const std::vector<juce::Rectangle<float>>& areas);

    /** About what one more repainted rectangle costs the window system, in pixels painted: the
        window clears, paints and sends each rectangle apart. */
    static constexpr double rectangleCost = 3000.0;

    /** True when one rectangle around both costs fewer pixels more than the two apart. */
    template<typename T>
    static bool cheaperAsOne (juce::Rectangle<T> a, juce::Rectangle<T> b) noexcept
    {
        const auto size = [] (juce::Rectangle<T> r)
        { return (double) r.getWidth() * (double) r.getHeight(); };
        return size (a.getUnion (b)) - size (a) - size (b) < rectangleCost;
    }

    /** The component's top-left corner in base pixels (set by place). */
    juce::Point<float> getOrigin() const noexcept { return origin; }

    const FrontData::WindowSpec& getSpec() const noexcept { return spec; }

    /** Makes the window's reading in words, in a language; set by the product. */
    std::function<juce::String (i18n::Lang)> reading;

    /** The reading in the editor's language (English outside an editor); empty without one. */
    juce::String readingText() const;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Fills the path with the window's "fill" style: a vertical gradient over the plot when
        "fill.alpha_top" or "fill.alpha_bottom" exists, else the flat colour. defaultAlpha stands in
        for an alpha key that is not a number. */
    void fillPlot (juce::Graphics& g, const juce::Path& path, float defaultAlpha) const;

    /** The fill style fillPlot uses, in component coordinates. */
    juce::FillType plotFill (float defaultAlpha) const;

    /** Draws the readout with this id from the window's "readouts" when it lies in the area being
        painted, asking for its text only then; false when the window has no such readout. */
    bool drawReadout (juce::Graphics& g, const juce::String& readoutId,
                      const std::function<juce::String()>& text) const;

    //==============================================================================
    /** Every "-" replaced by U+2212 MINUS SIGN. */
    static juce::String withMinusSigns (const juce::String& text);

    /** One line of text on the baseline at anchor, placed by the horizontal part of justification
        (left, centred or right). A text wider than maxWidth (when > 0) is squeezed horizontally to
        exactly that width instead of being cut. */
    static juce::GlyphArrangement layoutTextAt (const juce::String& text, juce::Font font,
                                                juce::Point<float> anchor, juce::Justification justification,
                                                float maxWidth);

protected:
    /** A design point in component coordinates. */
    juce::Point<float> toLocal (juce::Point<float> designPoint) const;

    /** A design rectangle in component coordinates. */
    juce::Rectangle<float> toLocal (juce::Rectangle<float> designRect) const;

    /** The number at a dotted path of the window's keys, or the default. */
    float number (const juce::String& path, float defaultValue) const;

    /** The colour named at a dotted path, or the fallback colour name when that is empty. */
    juce::Colour colourAt (const juce::String& path, const juce::String& fallbackName) const;

    /** c with its alpha multiplied by factor, rounded and capped at 255. */
    static juce::Colour scaleAlpha (juce::Colour c, float factor);

    /** The two numbers of a key holding exactly two, in their order, or the defaults. */
    std::pair<float, float> numberPair (const juce::String& path, float defaultFirst,
                                        float defaultSecond) const;

    FrontData& data;
    const FrontData::WindowSpec spec;
    const float scale; // meanScale of the layout

private:
    /** Joins rectangles wherever cheaperAsOne, until no such pair is left. */
    static void joinCheaply (std::vector<juce::Rectangle<int>>& rectangles);

    struct Readout
    {
        juce::String id;
        juce::Font font;
        juce::Colour colour;
        float maxWidth = 0.0f;
        juce::Point<float> baseline; // base pixels
        bool rightAligned = false;

        // The outlines of the text last drawn: the text changes far less often than it is painted.
        juce::String shownText;
        juce::Path outlines;
    };

    /** Where a readout's text can lie, in component coordinates. */
    juce::Rectangle<float> readoutArea (const Readout& readout) const;

    void readFillStyle();
    void readReadouts();

    juce::Point<float> origin;

    // The fill style and readouts are resolved once: the layout does not change while the view lives,
    // and a colour or font missing from it is recorded among the layout's problems only once.
    juce::Colour fillColour;
    bool fillHasGradient = false;
    juce::var fillAlphaTop, fillAlphaBottom, fillAlpha;
    mutable std::vector<Readout> readouts;

    std::shared_ptr<TypefaceCache> typefaces; // keeps the embedded faces loaded for the readouts

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowView)
};

} // namespace qv::gui::porzellan
