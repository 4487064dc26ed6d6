#include "Toggle.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

Toggle::Toggle (core::StateManager& sm, const juce::String& parameterID, const juce::String& buttonText,
                const juce::String& tooltip)
    : juce::ToggleButton (buttonText)
    , stateManager (&sm)
{
    clickEnd.stateManager = &sm;

    if (auto* p = sm.apvts.getParameter (parameterID))
    {
        addListener (&clickEnd);
        attachment = std::make_unique<juce::ButtonParameterAttachment> (*p, *this, &sm.undoManager);
    }

    if (tooltip.isNotEmpty())
        getProperties().set ("qvTooltip", tooltip);
}

Toggle::~Toggle()
{
    attachment.reset();
    removeListener (&clickEnd);
}

void Toggle::clicked()
{
    // Runs before the attachment hears of the click: earlier gestures keep their own undo step.
    if (attachment != nullptr)
        UndoStep::begin (*stateManager);
}

void Toggle::ClickEnd::buttonClicked (juce::Button*)
{
    // The click's value goes into its own undo step now, not into whatever gesture comes next.
    UndoStep::end (*stateManager);
}

} // namespace qv::gui
