#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::gui
{

/** The mark around the control that has keyboard focus.

    It lies over the whole editor canvas (so it scales with the window like everything drawn there),
    never takes a click and is hidden from accessibility. It shows only while focus came from the
    keyboard: keyboardUsed() turns it on, a mouse press (mouseUsed()) turns it off until the
    keyboard moves focus again. Knobs get a circle around the dial, round switches a circle, other
    controls a rounded rectangle; text fields get none (their caret shows where typing goes). */
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    FocusRing();
    ~FocusRing() override;

    /** Focus is moving by the keyboard: from now on the focused control is marked. */
    void keyboardUsed();

    /** A mouse press: the mark goes until the keyboard moves focus again. */
    void mouseUsed();

    /** The control marked now, or null when no mark shows. */
    juce::Component* getMarked() const;

    /** The mark's outline in this component's coordinates; empty when none shows. */
    juce::Path markPath() const;

    /** The skin's ink for the mark, and its stroke width in canvas pixels. */
    juce::Colour colour{0xff2b2a28};
    float thickness = 1.6f;

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void follow (juce::Component* focused);

    juce::Component::SafePointer<juce::Component> target;
    bool keyboard = false;
    juce::Rectangle<int> paintedArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};

} // namespace qv::gui
