#include "RoundToggle.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

RoundToggle::RoundToggle (core::StateManager& sm, const juce::String& parameterID, Icon newIcon,
                          const Theme& t, const juce::String& tooltip)
    : theme (t)
    , icon (newIcon)
    , stateManager (&sm)
{
    if (sm.apvts.getParameter (parameterID) != nullptr)
    {
        parameter = &sm.parameterOrPlaceholder (parameterID);
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                  [this] (float value)
                                                                  {
                                                                      on = value > 0.5f;
                                                                      repaint();
                                                                  });
        attachment->sendInitialUpdate();
    }
    else
    {
        setEnabled (false);
    }

    if (tooltip.isNotEmpty())
        getProperties().set ("qvTooltip", tooltip);
}

RoundToggle::~RoundToggle() = default;

void RoundToggle::setSkinned (bool shouldBeSkinned)
{
    skinned = shouldBeSkinned;
    repaint();
}

void RoundToggle::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void RoundToggle::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void RoundToggle::mouseUp (const juce::MouseEvent&) {}

bool RoundToggle::hitTest (int x, int y)
{
    return juce::Component::hitTest (x, y);
}

void RoundToggle::paint (juce::Graphics&) {}

void RoundToggle::paintIcon (juce::Graphics&, juce::Rectangle<float>, juce::Colour) const {}

} // namespace qv::gui
