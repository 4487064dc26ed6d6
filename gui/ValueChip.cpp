#include "ValueChip.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

ValueChip::ValueChip (core::StateManager& sm, const juce::String& parameterID, const Theme& t,
                      const juce::String& tooltip)
    : theme (t)
    , stateManager (&sm)
{
    if (sm.apvts.getParameter (parameterID) != nullptr)
    {
        parameter = &sm.parameterOrPlaceholder (parameterID);
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); });
        attachment->sendInitialUpdate();
    }
    else
    {
        setEnabled (false);
    }

    if (tooltip.isNotEmpty())
        getProperties().set ("qvTooltip", tooltip);

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ValueChip::~ValueChip() = default;

void ValueChip::setSkin (const Skin& newSkin)
{
    skin = newSkin;
    skinned = true;
    repaint();
}

void ValueChip::commitEditor (bool) {}

juce::String ValueChip::getDisplayedText() const
{
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

juce::String ValueChip::normaliseTypedText (const juce::String& text, const juce::RangedAudioParameter&)
{
    return text;
}

void ValueChip::mouseDown (const juce::MouseEvent&) {}
void ValueChip::mouseDrag (const juce::MouseEvent&) {}
void ValueChip::mouseUp (const juce::MouseEvent&) {}
void ValueChip::mouseDoubleClick (const juce::MouseEvent&) {}
void ValueChip::paint (juce::Graphics&) {}
void ValueChip::resized() {}
void ValueChip::textEditorTextChanged (juce::TextEditor&) {}
void ValueChip::textEditorReturnKeyPressed (juce::TextEditor&) {}
void ValueChip::textEditorEscapeKeyPressed (juce::TextEditor&) {}
void ValueChip::textEditorFocusLost (juce::TextEditor&) {}
void ValueChip::openEditor() {}
void ValueChip::applyTypedText (const juce::String&) {}
void ValueChip::paintThemed (juce::Graphics&) {}
void ValueChip::paintSkinned (juce::Graphics&) {}

} // namespace qv::gui
