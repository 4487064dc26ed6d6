/*
 * Places a transparent view over its part of the plate, limits repaints to the areas that changed,
 * and draws the fills and text readouts its layout record describes. The constructor resolves
 * colours, fonts and readout positions from that record. place then sets the bounds together with
 * origin, the corner that toLocal, plotRect and the readouts subtract to get from base pixels to
 * component coordinates, so it has to run before anything is drawn or measured. Painting goes
 * through fillPlot and drawReadout, and screen readers get their text through readingText.
 */
#include "WindowView.h"

#include "gui/EditorShell.h"
#include "gui/qv_Typography.h"

#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
using J = LayoutJson;

juce::var property (const juce::var& object, const char* key)
{
    // A value that is not an object yields a void var, which the callers treat like a missing key.
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr ? dynamicObject->getProperty (key) : juce::var();
}

/** The window's reading as read-only text, made afresh each time a screen reader asks. */
class ReadingValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadingValue (const WindowView& v)
        : view (v)
    {
    }

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return view.readingText(); }
    void setValueAsString (const juce::String&) override {}

private:
    // Only a reference is kept, so the view has to outlive this object; it is handed to the view's
    // own accessibility handler.
    const WindowView& view;
};
} // namespace

juce::String WindowView::readingText() const
{
    // Calling an empty std::function would throw, so a window without a reading answers with empty
    // text.
    if (!reading)
        return {};

    // The shell is looked up on each call, so the text follows the current parent and its current
    // language.
    const auto* shell = findParentComponentOfClass<EditorShell>();
    return reading (shell != nullptr ? shell->getLanguage() : i18n::Lang::english);
}

std::unique_ptr<juce::AccessibilityHandler> WindowView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces (
            std::unique_ptr<juce::AccessibilityValueInterface> (std::make_unique<ReadingValue> (*this))));
}

// typefaces is acquired before the body runs, so the fonts readReadouts makes find a live cache
// instead of building one for each call.
WindowView::WindowView (FrontData& layout, const FrontData::WindowSpec& window)
    : data (layout)
    , spec (window)
    , scale (layout.meanScale())
    , typefaces (acquireTypefaceCache())
{
    setOpaque (false);
    readFillStyle();
    readReadouts();
}

WindowView::~WindowView() = default;

void WindowView::place (juce::Point<float> parentOrigin, juce::Rectangle<int> parentBounds)
{
    // Subtracting the parent's corner turns base pixels into parent coordinates: a box at x 100
    // under a parent at 40 lands at 60.
    const auto r =
        FrontData::pixelsAround (data.toBase (spec.box).translated (-parentOrigin.x, -parentOrigin.y));
    const auto inside = r.getIntersection (parentBounds);

    if (inside.isEmpty())
    {
        origin = parentOrigin;
        setBounds ({});
        return;
    }

    // The origin is the corner of the clipped bounds, not of the box. If the box starts 10 pixels
    // left of the parent, the view starts at the parent's edge and origin.x equals parentOrigin.x,
    // so the drawing keeps its place on the photograph.
    origin = {(float) inside.getX() + parentOrigin.x, (float) inside.getY() + parentOrigin.y};
    setBounds (inside);
}

void WindowView::repaintArea (juce::Rectangle<float> area)
{
    repaintAreas ({area});
}

void WindowView::repaintAreas (const std::vector<juce::Rectangle<float>>& areas)
{
    std::vector<juce::Rectangle<int>> pixels;
    pixels.reserve (areas.size());

    for (const auto& area : areas)
    {
        const auto finite = std::isfinite (area.getX()) && std::isfinite (area.getY()) &&
                            std::isfinite (area.getRight()) && std::isfinite (area.getBottom());

        // One such area makes the whole list pointless, since the full repaint already covers the
        // others.
        if (!finite)
        {
            repaint();
            return;
        }

        // Clipping comes before the rounding to int, so a huge but finite area cannot exceed the
        // integer range.
        const auto inside = area.getIntersection (getLocalBounds().toFloat());

        if (!inside.isEmpty())
            pixels.push_back (inside.getSmallestIntegerContainer());
    }

    // Joining looks at every pair: beyond a few dozen areas one rectangle around them all serves.
    if (pixels.size() > 64)
    {
        // Starting from an empty rectangle is fine because getUnion ignores empty ones.
        juce::Rectangle<int> all;

        for (const auto& r : pixels)
            all = all.getUnion (r);

        pixels.assign (1, all);
    }

    joinCheaply (pixels);

    for (const auto& r : pixels)
        repaint (r);
}

// Each join removes one rectangle, so the loop ends. It starts over after a join because the grown
// rectangle may now be cheap to join with one that was passed over before. Two 10 x 100 strips
// with a gap of 20 have a union of 4000 pixels, 2000 more than the strips, which is below
// rectangleCost, so they become one; with a gap of 40 the extra is 4000 and they stay apart.
void WindowView::joinCheaply (std::vector<juce::Rectangle<int>>& rectangles)
{
    for (bool joined = true; joined;)
    {
        joined = false;

        for (size_t i = 0; i < rectangles.size() && !joined; ++i)
        {
            for (size_t j = i + 1; j < rectangles.size(); ++j)
            {
                if (cheaperAsOne (rectangles[i], rectangles[j]))
                {
                    rectangles[i] = rectangles[i].getUnion (rectangles[j]);
                    rectangles.erase (rectangles.begin() + (std::ptrdiff_t) j);
                    // Ends the outer loop as well, so no index is used after the erase.
                    joined = true;
                    break;
                }
            }
        }
    }
}

juce::Rectangle<float> WindowView::plotRect() const
{
    return toLocal (spec.plot);
}

juce::Point<float> WindowView::toLocal (juce::Point<float> designPoint) const
{
    return data.toBase (designPoint) - origin;
}

juce::Rectangle<float> WindowView::toLocal (juce::Rectangle<float> designRect) const
{
    return data.toBase (designRect) - origin;
}

float WindowView::number (const juce::String& path, float defaultValue) const
{
    return J::readNumber (J::pathValue (spec.json, path), defaultValue);
}

juce::Colour WindowView::colourAt (const juce::String& path, const juce::String& fallbackName) const
{
    const auto name = FrontData::pathString (spec, path);
    return data.colour (name.isNotEmpty() ? name : fallbackName);
}

juce::Colour WindowView::scaleAlpha (juce::Colour c, float factor)
{
    const auto alpha = (float) c.getAlpha() * factor;
    // A product that is not finite gives full opacity; alpha 200 with factor 1.5 gives 300, which
    // is limited to 255.
    const auto rounded = std::isfinite (alpha) ? juce::jlimit (0, 255, juce::roundToInt (alpha)) : 255;
    return c.withAlpha ((juce::uint8) rounded);
}

std::pair<float, float> WindowView::numberPair (const juce::String& path, float defaultFirst,
                                                float defaultSecond) const
{
    const auto value = J::pathValue (spec.json, path);

    if (!J::isNumberArray (value, 2))
        return {defaultFirst, defaultSecond};

    return {J::readNumber (value[0], defaultFirst), J::readNumber (value[1], defaultSecond)};
}

void WindowView::readFillStyle()
{
    // Not drawn often enough to matter, but resolved here so a missing colour is reported once.
    fillColour = colourAt ("fill.color", "fill");
    // The alphas stay raw vars because the default for a missing one arrives only with the
    // plotFill call.
    fillAlphaTop = J::pathValue (spec.json, "fill.alpha_top");
    fillAlphaBottom = J::pathValue (spec.json, "fill.alpha_bottom");
    fillAlpha = J::pathValue (spec.json, "fill.alpha");
    // One of the two keys is enough for a gradient; the end without a number takes the default
    // alpha.
    fillHasGradient = !fillAlphaTop.isVoid() || !fillAlphaBottom.isVoid();
}

void WindowView::readReadouts()
{
    const auto list = property (spec.json, "readouts");

    if (!list.isArray())
        return;

    for (const auto& element : *list.getArray())
    {
        Readout readout;
        readout.id = J::readString (property (element, "id"));

        auto fontName = J::readString (property (element, "font"));
        const auto fontSpec = data.font (fontName.isNotEmpty() ? fontName : juce::String ("readout"));
        readout.font = fontForWeight (fontSpec.weight, fontSpec.px * scale);

        auto colourName = J::readString (property (element, "color"));
        readout.colour = data.colour (colourName.isNotEmpty() ? colourName : juce::String ("ink"));

        // Like the font height, the width is converted with the layout's mean scale.
        readout.maxWidth = J::readNumber (property (element, "max_w"), 0.0f) * scale;

        const auto right = property (element, "right_baseline");
        // right_baseline wins when it holds two numbers; otherwise left_baseline is read and the
        // text runs to the right from it.
        readout.rightAligned = J::isNumberArray (right, 2);
        // Kept in base pixels, since the origin is not known until place has run.
        readout.baseline =
            data.toBase (J::readPoint (readout.rightAligned ? right : property (element, "left_baseline")));
        readouts.push_back (std::move (readout));
    }
}

void WindowView::fillPlot (juce::Graphics& g, const juce::Path& path, float defaultAlpha) const
{
    g.setFillType (plotFill (defaultAlpha));
    g.fillPath (path);
}

juce::FillType WindowView::plotFill (float defaultAlpha) const
{
    // The key's number multiplies the fill colour's own alpha: 200 with 0.5 gives 100.
    const auto alphaOf = [this] (const juce::var& value, float defaultValue)
    {
        const auto a = (float) fillColour.getAlpha() * J::readNumber (value, defaultValue);
        return (juce::uint8) (std::isfinite (a) ? juce::jlimit (0, 255, juce::roundToInt (a)) : 255);
    };

    if (!fillHasGradient)
        return juce::FillType (fillColour.withAlpha (alphaOf (fillAlpha, defaultAlpha)));

    // The gradient spans the plot's height rather than the path's, so the shading stays put while
    // the curve moves.
    const auto plot = plotRect();
    return juce::FillType (
        juce::ColourGradient (fillColour.withAlpha (alphaOf (fillAlphaTop, defaultAlpha)), plot.getX(),
                              plot.getY(), fillColour.withAlpha (alphaOf (fillAlphaBottom, defaultAlpha)),
                              plot.getX(), plot.getBottom(), false));
}

// The first readout with the id is used. True means that it exists, even when it lies outside the
// clip and nothing is drawn.
bool WindowView::drawReadout (juce::Graphics& g, const juce::String& readoutId,
                              const std::function<juce::String()>& text) const
{
    for (auto& readout : readouts)
    {
        if (readout.id != readoutId)
            continue;

        if (!g.clipRegionIntersects (readoutArea (readout).getSmallestIntegerContainer()))
            return true;

        const auto shown = withMinusSigns (text());

        // Laying out glyphs is skipped while the text stays the same. Empty text leaves an empty
        // path and comes here on each paint, but layoutTextAt returns at once for it.
        if (shown != readout.shownText || readout.outlines.isEmpty())
        {
            readout.shownText = shown;
            readout.outlines.clear();
            layoutTextAt (shown, readout.font, readout.baseline - origin,
                          readout.rightAligned ? juce::Justification::right : juce::Justification::left,
                          readout.maxWidth)
                .createPath (readout.outlines);
        }

        g.setColour (readout.colour);
        g.fillPath (readout.outlines);
        return true;
    }

    return false;
}

juce::Rectangle<float> WindowView::readoutArea (const Readout& readout) const
{
    const auto anchor = readout.baseline - origin;
    const auto finite =
        std::isfinite (anchor.x) && std::isfinite (anchor.y) && std::isfinite (readout.maxWidth);

    // Without a width limit the text may reach anywhere along its line.
    if (!finite || readout.maxWidth <= 0.0f)
        return getLocalBounds().toFloat();

    // Right-aligned text ends at the anchor: anchor 150 with maxWidth 60 covers 90 to 150, and the
    // expansion below makes that 88 to 152.
    const auto left = readout.rightAligned ? anchor.x - readout.maxWidth : anchor.x;
    return juce::Rectangle<float> (left, anchor.y - readout.font.getAscent(), readout.maxWidth,
                                   readout.font.getHeight())
        .expanded (2.0f);
}

//==============================================================================
juce::String WindowView::withMinusSigns (const juce::String& text)
{
    return text.replaceCharacter ('-', (juce::juce_wchar) 0x2212);
}

juce::GlyphArrangement WindowView::layoutTextAt (const juce::String& text, juce::Font font,
                                                 juce::Point<float> anchor, juce::Justification justification,
                                                 float maxWidth)
{
    juce::GlyphArrangement glyphs;

    if (text.isEmpty())
        return glyphs;

    auto width = font.getStringWidthFloat (text);

    if (maxWidth > 0.0f && width > 0.0f && maxWidth < width)
    {
        // A width of 120 with maxWidth 90 scales the font by 0.75. The text is measured again
        // because the centred and right-aligned cases below need the squeezed width.
        font.setHorizontalScale (font.getHorizontalScale() * maxWidth / width);
        width = font.getStringWidthFloat (text);
    }

    auto x = anchor.x;

    // With neither flag set, the text starts at the anchor.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x -= width * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x -= width;

    glyphs.addLineOfText (font, text, x, anchor.y);
    return glyphs;
}

} // namespace qv::gui::porzellan
