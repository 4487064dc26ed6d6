/*
 * Shows a parameter's value as text and lets the user change it by vertical drag, typing,
 * double-click or keys. Drags, resets and typed values go through the attachment between
 * UndoStep::begin and end, and the attachment's callback repaints the chip, which then reads the
 * text afresh. A press that does not become a drag opens a text editor on release; commitEditor
 * takes the editor down again, with or without applying its text. Without a parameter the chip is
 * disabled and its input handlers return early.
 */
#include "ValueChip.h"

#include "FontOptions.h"
#include "ParameterAccessibility.h"
#include "ParameterKeys.h"
#include "UndoStep.h"
#include "core/StateManager.h"
#include "qv_Typography.h"

#include <cmath>

namespace qv::gui
{

namespace
{
// The typographic minus. paintSkinned can put it in for display, and plainNumberText turns it back
// into a hyphen for the number readers.
const juce::String minusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);
constexpr int dragThreshold = 3;
constexpr float dragPixelsForRange = 220.0f;
constexpr float fineDragPixelsForRange = 900.0f;

/** The glow takes the first visible of the glow colour, the chip text colour and the text colour,
    at the theme's glow strength. */
juce::Colour glowColour (const Theme& t)
{
    auto c = t.chipGlowColour;
    if (c.getAlpha() == 0)
        c = t.chipText;
    if (c.getAlpha() == 0)
        c = t.text;
    return c.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, t.chipGlow));
}

/** Plain value for a normalised one: converted through the range and snapped to a legal value. */
float plainFromNormalised (const juce::RangedAudioParameter& p, float normalised)
{
    // A drag can run past either end, so the value is clamped before the conversion. For a linear
    // range of -60 to 0 in steps of 0.1, 0.752 converts to -14.88 and snaps to -14.9.
    const auto& range = p.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

/** Minus signs and decimal commas as the number readers expect them, without surrounding blanks. */
juce::String plainNumberText (const juce::String& text)
{
    // A comma is read as a decimal sign, not as a thousands separator: "1,5" becomes "1.5".
    return text.replace (minusSign, "-").replace (",", ".").trim();
}

/** Steps over a run of decimal digits; returns how many there were. */
int skipDigits (juce::String::CharPointerType& p)
{
    // The pointer is taken by reference, so the caller continues behind the digits. The
    // terminating zero is no digit and ends the run.
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    return digits;
}

/** True when the text starts with a decimal number (sign, digits, optional fraction and a short
    exponent). Longer exponents are refused: they are out of any range, and the framework's number
    reader cannot hold them. */
bool startsWithNumber (const juce::String& text)
{
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    auto digits = skipDigits (p);

    if (*p == '.')
    {
        ++p;
        digits += skipDigits (p);
    }

    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "off"
    // do not.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        auto e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;

        // An e without digits behind it is just text after the number, so "5e" passes. "1e100" has
        // three exponent digits and is refused.
        if (skipDigits (e) > 2)
            return false;
    }

    return true;
}

/** True when the text holds an exponent of more than four digits anywhere: the framework's number
    reader, which a parameter's text-to-value may use, collects exponent digits in an int. */
bool hasHugeExponent (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != 'e' && *p != 'E')
            continue;

        auto e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;

        // Leading zeros count too: "1e00001" is refused at its fifth digit, however small its
        // value.
        int digits = 0;
        for (; e.isDigit(); ++e)
            if (++digits > 4)
                return true;
    }

    return false;
}
} // namespace

// Both shadows are built from the member theme, so it must be declared before them in the class.
ValueChip::ValueChip (core::StateManager& sm, const juce::String& parameterID, const Theme& t,
                      const juce::String& tooltip)
    : theme (t)
    , boxShadow (theme.shadows[2].colour, theme.shadows[2].radius, theme.shadows[2].offset)
    , glowShadow (glowColour (theme), theme.chipGlowRadius)
    , stateManager (&sm)
{
    if (sm.apvts.getParameter (parameterID) != nullptr)
    {
        parameter = &sm.parameterOrPlaceholder (parameterID);
        // The callback ignores the value it is given because painting asks the parameter for its
        // text.
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); });
        attachment->sendInitialUpdate();
        keyBurst.bind (sm, *parameter);
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
    }
    else
    {
        setEnabled (false);
    }

    if (tooltip.isNotEmpty())
        getProperties().set ("qvTooltip", tooltip);

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ValueChip::~ValueChip()
{
    keyBurst.end();

    // The editor may close while the mouse still holds a drag; the host must see its gesture end.
    if (dragging)
        endDrag();

    // Typed text is dropped. The editor itself is destroyed later, so the chip has to stop
    // listening to it before it goes.
    commitEditor (false);
}

// Besides the painting, a skin changes the editor's font and colours and how typed text is read.
// An editor that is already open keeps its looks.
void ValueChip::setSkin (const Skin& newSkin)
{
    skin = newSkin;
    skinned = true;
    repaint();
}

void ValueChip::setPartOfControl()
{
    partOfControl = true;
    setWantsKeyboardFocus (false);
    // JUCE keeps a handler once it is made; dropping it lets createAccessibilityHandler run again
    // and see the new flag.
    invalidateAccessibilityHandler();
}

juce::String ValueChip::getDisplayedText() const
{
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

juce::String ValueChip::normaliseTypedText (const juce::String& text, const juce::RangedAudioParameter& p)
{
    const auto cleaned = plainNumberText (text);

    // Two positions are tried because one end of the range may read as a word instead of a
    // frequency.
    const bool isFrequency =
        p.getText (1.0f, 0).containsIgnoreCase ("hz") || p.getText (0.5f, 0).containsIgnoreCase ("hz");
    if (!isFrequency)
        return cleaned;

    // This relies on the number standing first, so that its length marks where the unit begins.
    // "1.5 kHz" keeps "1.5", leaves "kHz" and gives "1500.000".
    const auto kept = cleaned.retainCharacters ("+-0123456789.");
    const auto rest = cleaned.substring (kept.length()).trim();

    if (rest.startsWithChar ('k') || rest.startsWithChar ('K'))
        return juce::String (kept.getDoubleValue() * 1000.0, 3);

    return cleaned;
}

//==============================================================================
void ValueChip::mouseDown (const juce::MouseEvent& e)
{
    keyBurst.end();

    // The chip also hears the editor's mouse events. Counting its presses lets mouseDoubleClick
    // tell a reset from a text selection.
    if (editor != nullptr && e.eventComponent == editor.get())
        ++fieldPresses;

    if (parameter == nullptr || e.eventComponent != this)
        return;

    // The normalised value at the press. Every drag step is computed from it, so snapping errors
    // do not add up.
    dragStartValue = parameter->getValue();
    dragging = false;
}

void ValueChip::mouseDrag (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.eventComponent != this)
        return;

    // The gesture and its undo step start only once the pointer has moved more than three pixels,
    // so a plain click leaves no trace in the host or the history.
    if (!dragging && e.getDistanceFromDragStart() > dragThreshold)
    {
        dragging = active = true;
        UndoStep::begin (*stateManager);
        attachment->beginGesture();
        repaint();
    }

    if (!dragging)
        return;

    const auto pixelsForRange = e.mods.isShiftDown() ? fineDragPixelsForRange : dragPixelsForRange;
    // The y axis points down, so moving up raises the value: 55 pixels up from 0.5 give 0.5 + 55 /
    // 220 = 0.75, or about 0.56 with Shift. Shift scales the whole distance from the press, not
    // just the part moved since.
    const auto moved = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    attachment->setValueAsPartOfGesture (
        plainFromNormalised (*parameter, dragStartValue - moved / pixelsForRange));
}

void ValueChip::mouseUp (const juce::MouseEvent& e)
{
    if (parameter == nullptr || e.eventComponent != this)
        return;

    if (dragging)
    {
        endDrag();
        repaint();
        return;
    }

    if (getLocalBounds().contains (e.getPosition()))
        openEditor();
}

void ValueChip::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    // Also heard from the text editor. When the first click of this double-click opened it, the
    // second is the editor's first press: a double-click on the closed chip, which resets. Any
    // later double- or triple-click there selects text.
    if (e.eventComponent != this && fieldPresses != 1)
        return;

    // The first click may have opened the editor. Its text must not be applied, or it would
    // compete with the reset.
    commitEditor (false);

    UndoStep::begin (*stateManager);
    // The default is normalised while the attachment takes plain values, hence the conversion.
    attachment->setValueAsCompleteGesture (plainFromNormalised (*parameter, parameter->getDefaultValue()));
    UndoStep::end (*stateManager);
}

//==============================================================================
void ValueChip::openEditor()
{
    commitEditor (false);
    keyBurst.end();

    editor = std::make_unique<juce::TextEditor>();
    editor->setJustification (juce::Justification::centred);
    editor->setFont (skinned ? skin.font : bodyFont (12.0f));

    if (skinned)
    {
        editor->setColour (juce::TextEditor::textColourId, skin.colour);
        editor->setColour (juce::TextEditor::highlightedTextColourId, skin.colour);
        editor->setColour (juce::CaretComponent::caretColourId, skin.colour);
        editor->setColour (juce::TextEditor::highlightColourId, skin.colour.withAlpha ((juce::uint8) 41));
    }

    editor->setText (getDisplayedText(), false);
    // setFont covers text entered from now on; this call covers the text already set.
    editor->applyFontToAllText (skinned ? skin.font : bodyFont (12.0f));
    editor->setSelectAllWhenFocused (true);
    editor->addListener (this);
    editor->addMouseListener (this, false);
    // mouseDoubleClick needs the presses since this opening, not those of an earlier editor.
    fieldPresses = 0;
    addAndMakeVisible (*editor);
    // The chip's own size has not changed, so nothing else would give the new editor its bounds.
    resized();
    editor->grabKeyboardFocus();
    repaint();
}

void ValueChip::endDrag()
{
    attachment->endGesture();
    // Comes after the last value is set, so that value is written into the drag's own undo step.
    UndoStep::end (*stateManager);
    dragging = active = false;
}

void ValueChip::commitEditor (bool apply)
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();
    // Taking a focused editor out makes it lose focus; with the listener gone, that cannot arrive
    // as a second commit.
    editor->removeListener (this);
    editor->removeMouseListener (this);

    // This usually runs inside one of the editor's own callbacks, so it is destroyed later.
    std::shared_ptr<juce::TextEditor> closing (editor.release());
    removeChildComponent (closing.get());
    // The empty function only holds the last reference, and the editor dies with it once the
    // message has run. It is a shared_ptr because the callback has to be copyable.
    juce::MessageManager::callAsync ([closing] {});

    if (apply && parameter != nullptr && text.isNotEmpty())
        applyTypedText (text);

    repaint();
}

void ValueChip::applyTypedText (const juce::String& text)
{
    const auto typed = skinned ? normaliseTypedText (text, *parameter) : plainNumberText (text);
    // Has to come before getValueForText, which may hand the text to the number reader this check
    // protects.
    if (hasHugeExponent (typed))
        return;

    // For a word, the answer is turned back into text and compared: "off" is accepted only if the
    // resulting value itself reads "off".
    const auto normalised = parameter->getValueForText (typed);

    if (!std::isfinite (normalised))
        return;

    // Text the parameter cannot read gives it some fallback value; only numbers and the
    // parameter's own words (such as an "off" at the end of the range) may change it.
    if (!startsWithNumber (typed) && !parameter->getText (normalised, 0).equalsIgnoreCase (typed))
        return;

    // Clamped because a parameter's reader may answer outside 0 to 1; such an entry lands on the
    // nearer end of the range.
    const auto plain =
        parameter->getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    if (!std::isfinite (plain))
        return;

    // The step begins after all the refusals, so rejected text leaves no empty entry in the
    // history.
    UndoStep::begin (*stateManager);
    attachment->setValueAsCompleteGesture (plain);
    UndoStep::end (*stateManager);
}

void ValueChip::textEditorTextChanged (juce::TextEditor&) {}

void ValueChip::textEditorReturnKeyPressed (juce::TextEditor&)
{
    commitEditor (true);
}

void ValueChip::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    commitEditor (false);
}

void ValueChip::textEditorFocusLost (juce::TextEditor&)
{
    // Clicking elsewhere applies the text as Return does. After Return or Escape the listener is
    // already removed, so this does not apply it again.
    commitEditor (true);
}

//==============================================================================
bool ValueChip::keyPressed (const juce::KeyPress& key)
{
    // While the editor is open, keys it leaves unused travel up to the chip and must not change
    // the value. Returning false passes the key on, which keeps command and alt shortcuts working.
    if (parameter == nullptr || editor != nullptr || key.getModifiers().isCommandDown() ||
        key.getModifiers().isAltDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        openEditor();
        return true;
    }

    // keyBurst is ended elsewhere: by a mouse press, by openEditor, on focus loss and in the
    // destructor.
    return ParameterKeys::apply (key, *parameter, *stateManager, keyBurst);
}

void ValueChip::focusLost (FocusChangeType)
{
    keyBurst.end();
}

std::unique_ptr<juce::AccessibilityHandler> ValueChip::createAccessibilityHandler()
{
    if (partOfControl || parameter == nullptr)
        return createIgnoredAccessibilityHandler (*this);

    return std::make_unique<ParameterAccessibility> (*this, *stateManager, *parameter,
                                                     [this] { keyBurst.end(); });
}

//==============================================================================
void ValueChip::resized()
{
    if (editor != nullptr)
        editor->setBounds (2, 2, juce::jmax (getWidth() - 4, 0), juce::jmax (getHeight() - 4, 0));
}

void ValueChip::paint (juce::Graphics& g)
{
    if (skinned)
        paintSkinned (g);
    else
        paintThemed (g);
}

void ValueChip::paintThemed (juce::Graphics& g)
{
    const juce::Rectangle<float> b (1.0f, 1.0f, juce::jmax ((float) getWidth() - 2.0f, 0.0f),
                                    juce::jmax ((float) getHeight() - 2.0f, 0.0f));

    if (theme.chipBox)
    {
        // With a ratio of 0.5 the corner is half the height, which gives fully round ends: a chip
        // 22 pixels high has a box of 20 and a corner of 10.
        const auto corner = juce::jlimit (0.0f, 0.5f, theme.chipCornerRatio) * b.getHeight();
        juce::Path box;
        box.addRoundedRectangle (b, corner);
        boxShadow.render (g, box);
        g.setColour (theme.controlBackground);
        g.fillPath (box);

        const juce::Rectangle<float> outline (1.5f, 1.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                                              juce::jmax (b.getHeight() - 1.0f, 0.0f));
        if (active)
        {
            g.setColour (theme.chipActiveOutline.withAlpha ((juce::uint8) 230));
            g.drawRoundedRectangle (outline, corner, 1.4f);
        }
        else
        {
            g.setColour (theme.controlOutline);
            g.drawRoundedRectangle (outline, corner, 1.0f);
        }
    }

    // The box is still drawn while typing, but the text is left to the editor lying over it.
    if (editor != nullptr || parameter == nullptr)
        return;

    const auto text = getDisplayedText();
    // Without a typeface of its own the text shrinks with the chip: a box 16 high gives 10.88, one
    // 20 high gives 13.6, capped at the theme's 13.5. With one, the theme's height is used
    // unchanged.
    const auto height = theme.chipTypeface == nullptr
                            ? juce::jmin (0.68f * b.getHeight(), theme.chipTextHeight)
                            : theme.chipTextHeight;
    juce::Font font = bodyFont (height);

    if (theme.chipTypeface != nullptr)
    {
        font = FontOptions()
                   .withTypeface (theme.chipTypeface)
                   .withStyle ("Regular")
                   .withHeight (height)
                   .makeFont();
        font.setHorizontalScale (theme.chipHorizontalScale);
    }

    if (theme.chipGlow > 0.0f)
    {
        // Building glyph outlines on every paint would be wasteful, so the path is kept until
        // text, height or area changes. Typeface and stretch come from the chip's own theme copy
        // and need no check.
        if (text != glowText || std::abs (height - glowHeight) > 0.01f || b != glowArea)
        {
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText (font, text, b.getX(), b.getY(), b.getWidth(), b.getHeight(),
                                  juce::Justification::centred, 1, 1.0f);
            glowPath.clear();
            glyphs.createPath (glowPath);
            glowText = text;
            glowHeight = height;
            glowArea = b;
        }

        glowShadow.render (g, glowPath);
    }

    g.setColour (theme.chipText.getAlpha() != 0 ? theme.chipText : theme.text);
    g.setFont (font);
    g.drawText (text, b, juce::Justification::centred, true);
}

void ValueChip::paintSkinned (juce::Graphics& g)
{
    if (editor != nullptr || parameter == nullptr)
        return;

    auto text = getDisplayedText();
    if (skin.minusSign)
        text = text.replace ("-", minusSign);

    auto font = skin.font;
    auto width = font.getStringWidthFloat (text);

    if (skin.maxWidth > 0.0f && width > skin.maxWidth)
    {
        // Squeezes the text to fit: 50 wide with a limit of 40 scales by 0.8. The width is
        // measured again because centring needs the new one.
        font.setHorizontalScale (font.getHorizontalScale() * skin.maxWidth / width);
        width = font.getStringWidthFloat (text);
    }

    const auto x = skin.centred ? skin.anchor.x - width / 2.0f : skin.anchor.x;

    juce::GlyphArrangement glyphs;
    // The anchor's y is the baseline of the text, not its top.
    glyphs.addLineOfText (font, text, x, skin.anchor.y);
    juce::Path outline;
    glyphs.createPath (outline);
    g.setColour (skin.colour);
    g.fillPath (outline);
}

} // namespace qv::gui
