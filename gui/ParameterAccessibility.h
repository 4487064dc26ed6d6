#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{

/** What a screen reader finds on a control bound to a parameter: a slider whose title and
    description are the component's (set from the editor's language), whose value text is the shown
    value with its unit ("−18.0 dB", "4.0:1", "off"), and whose value can be set, each setting one
    host gesture and one undo step. */
class ParameterAccessibility : public juce::AccessibilityHandler
{
public:
    /** beforeChange runs before each change made through the handler (it ends the control's own
        running gestures). */
    ParameterAccessibility (juce::Component& component, core::StateManager& stateManager,
                            juce::RangedAudioParameter& parameter, std::function<void()> beforeChange);
    ~ParameterAccessibility() override;

private:
    class Value;
};

} // namespace qv::gui
