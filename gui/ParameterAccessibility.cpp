/*
 * Lets assistive technology read and set one parameter in plain units, through the value interface
 * of a slider-role handler. Reads go straight to the parameter by way of ParameterKeys. Both
 * setters turn their input into a plain value within the range and hand it to one private step,
 * which runs the owner's callback before it makes the change.
 */
#include "ParameterAccessibility.h"

#include "GestureBurst.h"
#include "ParameterKeys.h"
#include "ValueChip.h"

#include <cmath>

namespace qv::gui
{

class ParameterAccessibility::Value : public juce::AccessibilityValueInterface
{
public:
    Value (core::StateManager& sm, juce::RangedAudioParameter& p, std::function<void()> before)
        : stateManager (sm)
        , parameter (p)
        , beforeChange (std::move (before))
    {
    }

    bool isReadOnly() const override { return false; }

    double getCurrentValue() const override { return (double) ParameterKeys::plainValue (parameter); }

    void setValue (double newValue) override
    {
        // A NaN would pass through jlimit unchanged, as comparisons with it are false, so it has
        // to be dropped before the limits are applied.
        if (!std::isfinite (newValue))
            return;

        const auto& range = parameter.getNormalisableRange();
        change (range.snapToLegalValue (juce::jlimit (range.start, range.end, (float) newValue)));
    }

    juce::String getCurrentValueAsString() const override { return ParameterKeys::spokenText (parameter); }

    void setValueAsString (const juce::String& newValue) override
    {
        // The parameter parses the normalised text into a 0..1 position, which is converted back
        // because change() takes plain units.
        const auto text = ValueChip::normaliseTypedText (newValue, parameter);
        const auto normalised = parameter.getValueForText (text);
        if (std::isfinite (normalised))
            change (parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    }

    AccessibleValueRange getRange() const override
    {
        const auto& range = parameter.getNormalisableRange();
        return {{(double) range.start, (double) range.end}, (double) ParameterKeys::fineStep (parameter)};
    }

private:
    void change (float plain)
    {
        // Must come first, so that the control's running gestures are closed before this change
        // opens its own.
        if (beforeChange)
            beforeChange();
        GestureBurst::setAsOneStep (stateManager, parameter, plain);
    }

    // Held by reference: the state manager and the parameter must outlive this object.
    core::StateManager& stateManager;
    juce::RangedAudioParameter& parameter;
    std::function<void()> beforeChange;
};

ParameterAccessibility::ParameterAccessibility (juce::Component& c, core::StateManager& sm,
                                                juce::RangedAudioParameter& p,
                                                std::function<void()> beforeChange)
    : juce::AccessibilityHandler (c, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
                                  Interfaces (std::unique_ptr<juce::AccessibilityValueInterface> (
                                      std::make_unique<Value> (sm, p, std::move (beforeChange)))))
{
}

ParameterAccessibility::~ParameterAccessibility() = default;

} // namespace qv::gui
