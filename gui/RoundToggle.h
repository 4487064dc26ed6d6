#pragma once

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

/** A round switch with a drawn icon, bound to a switch parameter (values above 0.5 count as on).
    A release inside the component flips the parameter as one undo step; a release outside does
    nothing. Skinned, it draws nothing and takes clicks only inside its circle.

    It takes keyboard focus (never from a mouse click); Space and Return flip it as a click does. A
    screen reader finds it as a toggle button with its state. */
class RoundToggle : public juce::Component
{
public:
    enum class Icon
    {
        power = 0,
        delta = 1,
        headphones = 2
    };

    RoundToggle (core::StateManager& sm, const juce::String& parameterID, Icon icon, const Theme& theme,
                 const juce::String& tooltip);
    ~RoundToggle() override;

    void setSkinned (bool shouldBeSkinned);
    bool isSkinned() const noexcept { return skinned; }
    bool isOn() const noexcept { return on; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Flips the parameter as one undo step, as a click does. */
    void flip();

private:
    void paintIcon (juce::Graphics&, juce::Rectangle<float> iconBox, juce::Colour colour) const;

    const Theme theme;
    const Icon icon;
    DropShadow shadow;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    core::StateManager* stateManager = nullptr;
    bool on = false;
    bool skinned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundToggle)
};

} // namespace qv::gui
