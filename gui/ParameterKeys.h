#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{
class GestureBurst;

/** What the keyboard does to a parameter's control.

    Up/Right and Down/Left step by the fine step (one digit of the shown value), with Shift by a
    tenth of it; Page Up/Page Down by a tenth of the range; Home/End go to the minimum/maximum;
    Delete and Backspace to the default. */
struct ParameterKeys
{
    enum class Kind
    {
        step,  // part of a burst of steps
        reset, // back to the default: a change of its own
    };

    struct Target
    {
        float value; // plain, within the range
        Kind kind;
    };

    /** The plain value a key press sets, or nothing when the key is not one of these. */
    static std::optional<Target> targetFor (const juce::KeyPress& key, const juce::RangedAudioParameter& p);

    /** Carries out a step or reset key on the parameter: a step joins the control's burst (one
        gesture and one undo step for the whole burst), a reset ends the burst and is a change of
        its own. False when the key is neither. */
    static bool apply (const juce::KeyPress& key, juce::RangedAudioParameter& p,
                       core::StateManager& stateManager, GestureBurst& burst);

    /** One digit of the value as the parameter shows it now: 0.1 for "-18.0 dB", 1 for "150 ms".
        Never finer than the range's own interval. */
    static float fineStep (const juce::RangedAudioParameter& p);

    /** The parameter's current plain value. */
    static float plainValue (const juce::RangedAudioParameter& p);

    /** The parameter's default plain value, snapped to the range. */
    static float defaultValue (const juce::RangedAudioParameter& p);

    /** The value as the editor shows it and a screen reader speaks it: the parameter's text with
        minus signs (U+2212). */
    static juce::String spokenText (const juce::RangedAudioParameter& p);
};

} // namespace qv::gui
