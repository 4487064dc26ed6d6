/*
 * Draws the widgets of a JUCE interface in the colours of one theme: pill-shaped buttons and
 * toggles, popup menus, label fonts and rotary sliders. The constructor copies theme colours into
 * JUCE's colour table for widgets that look them up there, while the draw methods read the theme
 * directly. JUCE calls those methods while painting, and they derive their geometry from the size
 * they are given. Menu rows are measured and drawn with the same font, and rotary sliders are
 * handed to a dial painter created once.
 */
#include "LookAndFeel.h"

#include "KnobDialPainter.h"
#include "qv_Typography.h"

#include <cmath>

namespace qv::gui
{

namespace
{
/** A component counts as enabled only when it and all its parents are. */
bool isEnabledWithParents (const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isEnabled())
            return false;
    return true;
}
} // namespace

// Members initialise in declaration order, so theme must be declared before rotaryPainter, which
// is built from it. setColour stores values, so the table keeps the colours the theme had at
// construction.
LookAndFeel::LookAndFeel (const Theme& t)
    : theme (t)
    , rotaryPainter (KnobDialPainter::create (DialStyle::standard, theme))
{
    setColour (juce::Label::textColourId, theme.textMuted);
    setColour (juce::TextButton::buttonColourId, theme.controlBackground);
    setColour (juce::TextButton::buttonOnColourId, theme.accentHighlight);
    setColour (juce::TextButton::textColourOffId, theme.text);
    setColour (juce::TextButton::textColourOnId, theme.text);
    setColour (juce::TextEditor::backgroundColourId, theme.controlBackground);
    setColour (juce::TextEditor::textColourId, theme.text);
    setColour (juce::TextEditor::outlineColourId, theme.controlOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, theme.accent);
    setColour (juce::TextEditor::highlightColourId, theme.accentHighlight);
    setColour (juce::CaretComponent::caretColourId, theme.text);
    // Transparent, so that a list shows whatever is painted behind it.
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, theme.controlBackground);
    setColour (juce::PopupMenu::textColourId, theme.text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accentHighlight);
    setColour (juce::PopupMenu::headerTextColourId, theme.text);
    setColour (juce::PopupMenu::highlightedTextColourId, theme.text);
    setColour (juce::ScrollBar::thumbColourId, theme.divider);
    setColour (juce::Slider::textBoxTextColourId, theme.text);
}

// Defined here because the unique_ptr to the painter needs the complete KnobDialPainter type to
// delete it.
LookAndFeel::~LookAndFeel() = default;

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // The half-pixel inset puts the centre of the 1-unit outline half a unit inside the bounds, so
    // the stroke is not cut off at the edge. A 60 by 20 button gives a 59 by 19 box with radius
    // 9.5. The clamp keeps the size from going negative for an empty button.
    const juce::Rectangle<float> box (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f));
    const auto radius = box.getHeight() * 0.5f;

    // A toggled button has one look: it returns before the hover and pressed shades and gets no
    // outline.
    if (button.getToggleState())
    {
        g.setColour (theme.toggledFill);
        g.fillRoundedRectangle (box, radius);
        return;
    }

    auto fill = down ? theme.accentHighlight : theme.controlBackground;
    // Pressed wins over hovered, so the darker shade is not laid on the pressed colour.
    if (highlighted && !down)
        fill = fill.darker (0.04f);

    g.setColour (fill);
    g.fillRoundedRectangle (box, radius);
    g.setColour (theme.controlOutline);
    g.drawRoundedRectangle (box, radius, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a cap: height 20 gives 11.6, and from about 24.2
    // upwards it stays at 14.
    return displayFont (juce::jmin ((float) buttonHeight * 0.58f, 14.0f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // The toggled state is tested first, so a toggled button keeps textOnAccent even when it or a
    // parent is disabled.
    if (button.getToggleState())
        g.setColour (theme.textOnAccent);
    else
        g.setColour (isEnabledWithParents (button) ? theme.text : theme.textDisabled);

    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const juce::Rectangle<float> box (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    const auto radius = box.getHeight() * 0.5f;
    const bool on = button.getToggleState();

    if (on)
    {
        g.setColour (theme.toggledFill);
        g.fillRoundedRectangle (box, radius);
    }
    else
    {
        g.setColour (theme.controlBackground);
        g.fillRoundedRectangle (box, radius);

        // Lies half a unit inside the filled box, so the 1.2-wide stroke runs from 0.9 to 2.1 and
        // stays within the component.
        const juce::Rectangle<float> outline (1.5f, 1.5f, juce::jmax (box.getWidth() - 1.0f, 0.0f),
                                              juce::jmax (box.getHeight() - 1.0f, 0.0f));
        g.setColour (highlighted ? theme.textMuted : theme.controlOutline);
        g.drawRoundedRectangle (outline, radius, 1.2f);
    }

    g.setColour (on ? theme.textOnAccent : theme.text);
    g.setFont (displayFont (juce::jmin (0.55f * box.getHeight(), 13.0f)));
    g.drawText (button.getButtonText().toLowerCase(), box, juce::Justification::centred, true);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                      const juce::PopupMenu::Options&)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (theme.controlBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, theme.menuCornerRadius);
    g.setColour (theme.divider);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f),
                            theme.menuCornerRadius, 1.0f);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        const int areaHeight = juce::jmax (area.getHeight(), 0);
        g.setColour (theme.divider);
        // The integer division centres the line: in a row 7 high it lands at offset 3, with 3
        // pixels above and below.
        g.fillRect (area.getX() + 12, area.getY() + (areaHeight - 1) / 2,
                    juce::jmax (area.getWidth() - 24, 0), 1);
        return;
    }

    // The row is consumed from the outside in, so the order of the cuts matters. For an area 190
    // wide starting at 0, the highlight spans 6 to 184, the content 16 to 174, the icon column 16
    // to 32, and the text starts at 36.
    auto r = area.reduced (6, 1);

    if (isHighlighted && isActive)
    {
        g.setColour (theme.accentHighlight);
        g.fillRoundedRectangle (r.toFloat(), theme.menuItemCornerRadius);
    }

    const auto colour = isActive ? theme.text : theme.textMuted;
    g.setColour (colour);
    g.setFont (getPopupMenuFont());

    r = r.reduced (10, 0);
    // Taken off whether or not there is an icon or tick, so the texts of all rows line up.
    const auto iconArea = r.removeFromLeft (juce::jmin (16, r.getWidth()));

    // An icon takes the place of the tick, so a ticked item that has an icon shows no dot.
    if (icon != nullptr)
    {
        const auto square = juce::Rectangle<float> (14.0f, 14.0f).withCentre (iconArea.toFloat().getCentre());
        icon->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
    }
    else if (isTicked)
    {
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (iconArea.toFloat().getCentre()));
    }

    r.removeFromLeft (juce::jmin (4, r.getWidth()));

    if (hasSubMenu)
    {
        // Cut before the text is drawn, so that neither the text nor the shortcut runs under the
        // arrow. In the 190-wide row the text then ends at 162 and the arrow fills 165 to 170.
        r.removeFromRight (juce::jmin (12, r.getWidth()));
        const auto xr = (float) r.getRight();
        const auto cy = (float) r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (xr + 3.0f, cy - 4.0f, xr + 3.0f, cy + 4.0f, xr + 8.0f, cy);
        g.fillPath (arrow);
    }

    g.drawText (text, r, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (theme.textMuted);
        g.setFont (displayFont (11.5f));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    g.setFont (displayFont (10.5f));
    g.setColour (theme.textMuted);
    g.drawText (sectionName.toLowerCase(),
                juce::Rectangle<int> (area.getX() + 14, area.getY() + 3, juce::jmax (area.getWidth() - 28, 0),
                                      juce::jmax (area.getHeight() - 3, 0)),
                juce::Justification::centredLeft, true);
}

// Used for both measuring and drawing; a different font in either place would make the ideal width
// miss the drawn text.
juce::Font LookAndFeel::getPopupMenuFont()
{
    return displayFont (12.5f);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                             int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 7;
        return;
    }

    auto font = getPopupMenuFont();
    int rowHeight = 0;

    // Without a standard height the row height follows from the font; with one, the font used for
    // measuring is shrunk to fit it, at most 15.4 for a height of 20.
    if (standardMenuItemHeight < 1)
    {
        rowHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }
    else
    {
        rowHeight = standardMenuItemHeight;
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);
    }

    // rowHeight affects only the width, since the height is fixed at 22. With a row height of 20,
    // a text 150 wide gives 150 + 40 + 24 = 214, while one 100 wide gives 164 and is raised to
    // 190.
    const int provisionalWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * rowHeight;
    idealHeight = 22;
    idealWidth = juce::jmax (provisionalWidth + 24, 190);
}

//==============================================================================
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // Keeps only the height of the label's own font; its typeface and style are replaced.
    return bodyFont (label.getFont().getHeight());
}

//==============================================================================
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float, float, juce::Slider& slider)
{
    // Sized as a theme-mode knob sizes its dial: the value arc lies up to 7 pixels beyond it.
    const juce::Rectangle<int> area (x, y, width, height);
    // An area of 60 by 50 gives a dial of 36, centred, with at least 7 pixels free on each side.
    // Areas of 14 or less give an empty dial.
    const auto diameter = (float) juce::jmax (0, juce::jmin (width, height) - 14);
    const auto dial = juce::Rectangle<float> (diameter, diameter).withCentre (area.toFloat().getCentre());
    const auto deviceScale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The face must come first, as the overlay is painted on top of it.
    rotaryPainter->paintFace (g, dial, deviceScale);
    // The slider's own start and end angles are ignored; the painter has a fixed travel, on which
    // position 0.5 is twelve o'clock. Bipolar is false, so the arc starts at the minimum.
    rotaryPainter->paintOverlay (g, dial, area, {position, false, slider.isMouseOverOrDragging()});
}

} // namespace qv::gui
