#pragma once

#include "GestureBurst.h"
#include "Theme.h"
#include "gui/shadow/DropShadow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{

/** A small pill showing a parameter's value as text. Drag up or down to change the value (220
    pixels span the range, 900 with Shift), click to type a value, double-click to reset.

    In theme mode it draws its own box; once a skin is set it draws only its text, at the skin's
    anchor, font and colour, over a photographed plate. Each drag, typed entry and reset is one undo
    step. Typed text that is no number (or not finite) changes nothing; numbers beyond the range
    are clamped.

    On its own it takes keyboard focus (never from a mouse click): the arrow, page, Home/End and
    Delete keys of ParameterKeys change the value, a burst of them being one undo step and one host
    gesture, and Return opens the text entry. A screen reader finds it as a slider. As part of
    another control (a knob) it leaves focus and accessibility to that control. */
class ValueChip : public juce::Component, public juce::TextEditor::Listener
{
public:
    /** How a skin wants the text drawn, in chip coordinates. */
    struct Skin
    {
        juce::Point<float> anchor; // x: centre or left end of the text; y: baseline
        bool centred = true;       // anchor.x is the centre
        juce::Font font{14.0f};
        juce::Colour colour;
        float maxWidth = 0.0f; // wider text is squeezed to this width; 0 = unlimited
        bool minusSign = true; // show "-" as U+2212
    };

    ValueChip (core::StateManager& sm, const juce::String& parameterID, const Theme& theme,
               const juce::String& tooltip);
    ~ValueChip() override;

    void setSkin (const Skin& newSkin);

    /** Makes the chip a part of the control that owns it: no focus of its own, hidden from
        accessibility, and focus goes back to the owner when the text entry closes. */
    void setPartOfControl();

    /** Opens the text entry with the current value selected (as a click does). */
    void openEditor();

    /** Ends a running burst of key changes now. */
    void endKeyBurst() { keyBurst.end(); }

    /** Closes the text editor, applying its text to the parameter when asked to. */
    void commitEditor (bool apply);

    /** The parameter's current value as its own text; empty when no parameter is bound. */
    juce::String getDisplayedText() const;

    bool isSkinned() const noexcept { return skinned; }
    bool isActive() const noexcept { return active; }
    juce::TextEditor* getEditor() const noexcept { return editor.get(); }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }

    /** Typed text as a skinned chip hands it to the parameter: minus signs and decimal commas
        made plain, and for frequency parameters a "k" suffix multiplied out. */
    static juce::String normaliseTypedText (const juce::String& text,
                                            const juce::RangedAudioParameter& parameter);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    void endDrag();
    void applyTypedText (const juce::String& text);
    void paintThemed (juce::Graphics&);
    void paintSkinned (juce::Graphics&);

    const Theme theme;
    DropShadow boxShadow;
    DropShadow glowShadow;
    juce::Path glowPath;
    juce::String glowText;
    float glowHeight = 0.0f;
    juce::Rectangle<float> glowArea;
    core::StateManager* stateManager = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<juce::TextEditor> editor;
    int fieldPresses = 0; // mouse presses in the text editor since it opened
    float dragStartValue = 0.0f;
    bool dragging = false;
    bool active = false;
    Skin skin;
    bool skinned = false;
    bool partOfControl = false;
    GestureBurst keyBurst;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueChip)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueChip)
};

} // namespace qv::gui
