/*
 * Turns key presses into new plain values for a parameter and carries them out, and supplies the
 * value, step and text helpers that this needs. targetFor() only computes, without touching the
 * parameter; apply() then sends a step to the control's running burst, or ends that burst and
 * makes a reset on its own. The step size is read from the parameter's displayed text, so it
 * follows whatever precision is on show.
 */
#include "ParameterKeys.h"

#include "GestureBurst.h"

#include <cmath>

namespace qv::gui
{

namespace
{
/** Decimal places of the first number in a text; 0 when it has none. */
int decimalsOf (const juce::String& text)
{
    // Only the digits straight after the first point count: "-18.0 dB" gives 1, while "150 ms" has
    // no point and gives 0.
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return 0;

    int decimals = 0;
    for (auto p = text.getCharPointer() + dot + 1; p.isDigit(); ++p)
        ++decimals;
    return decimals;
}
} // namespace

float ParameterKeys::plainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getValue()));
}

float ParameterKeys::defaultValue (const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    // The parameter reports its default as a 0..1 position, so it is converted first and snapped
    // in plain units.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getDefaultValue())));
}

float ParameterKeys::fineStep (const juce::RangedAudioParameter& p)
{
    // One decimal gives 10^-1 = 0.1. With an interval of 0.5 the larger value, 0.5, wins, since a
    // smaller step could snap back to where it began.
    const auto digit = std::pow (10.0f, (float) -decimalsOf (p.getCurrentValueAsText()));
    return juce::jmax (digit, p.getNormalisableRange().interval);
}

juce::String ParameterKeys::spokenText (const juce::RangedAudioParameter& p)
{
    return p.getCurrentValueAsText().replace ("-", juce::String::charToString ((juce::juce_wchar) 0x2212));
}

std::optional<ParameterKeys::Target> ParameterKeys::targetFor (const juce::KeyPress& key,
                                                               const juce::RangedAudioParameter& p)
{
    const auto& range = p.getNormalisableRange();
    const auto current = plainValue (p);
    const auto clamp = [&range] (float v) { return juce::jlimit (range.start, range.end, v); };
    const auto code = key.getKeyCode();
    const auto shift = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return Target{defaultValue (p), Kind::reset};

    if (code == juce::KeyPress::homeKey)
        return Target{range.start, Kind::step};

    if (code == juce::KeyPress::endKey)
        return Target{range.end, Kind::step};

    if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
    {
        const auto delta = 0.1f * (range.end - range.start);
        // On a range from -60 to 0 this moves by 6; from -3, Page Up would give 3 and is held at
        // 0.
        return Target{clamp (current + (code == juce::KeyPress::pageUpKey ? delta : -delta)), Kind::step};
    }

    const bool up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const bool down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;
    if (!up && !down)
        return std::nullopt;

    // A step goes from the value on the step grid nearest to it, so that steps land on shown digits.
    const auto step = shift ? 0.1f * fineStep (p) : fineStep (p);
    // With a step of 0.1, -18.04 is first rounded to -18.0, so Up gives -17.9 and not -17.94. The
    // step is a positive number, so the division is defined.
    const auto onGrid = step * std::round (current / step);
    const auto next = onGrid + (up ? step : -step);
    // An interval of 0 marks a continuous range, which keeps the computed value. The clamp comes
    // last, so a step at either end stays there.
    const auto snapped = range.interval > 0.0f ? range.snapToLegalValue (next) : next;
    return Target{clamp (snapped), Kind::step};
}

bool ParameterKeys::apply (const juce::KeyPress& key, juce::RangedAudioParameter& p,
                           core::StateManager& stateManager, GestureBurst& burst)
{
    const auto target = targetFor (key, p);
    if (!target.has_value())
        return false;

    if (target->kind == Kind::reset)
    {
        burst.end();
        GestureBurst::setAsOneStep (stateManager, p, target->value);
    }
    else
    {
        burst.setValue (target->value);
    }
    return true;
}

} // namespace qv::gui
