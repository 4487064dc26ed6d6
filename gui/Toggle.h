#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{

/** A toggle button with a text, bound to a switch parameter; each click is one undo step. Its look
    comes entirely from the look-and-feel in use. With an unknown parameter it stays a plain toggle
    button that changes nothing. */
class Toggle : public juce::ToggleButton
{
public:
    Toggle (core::StateManager& sm, const juce::String& parameterID, const juce::String& buttonText,
            const juce::String& tooltip);
    ~Toggle() override;

    bool isBound() const noexcept { return attachment != nullptr; }

protected:
    using juce::ToggleButton::clicked;
    void clicked() override;

private:
    /** Hears a click after the attachment has set the parameter (button listeners are called
        newest first, and this one is added before the attachment). */
    struct ClickEnd : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override;
        core::StateManager* stateManager = nullptr;
    };

    core::StateManager* stateManager = nullptr;
    ClickEnd clickEnd;
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace qv::gui
