#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::tools
{

/** Reads a parameter value as typed on the command line, in the parameter's own unit.

    A number may stand alone or carry the unit the parameter shows ("-18 dB", "0.1ms", "4:1", "50 %",
    "120 Hz"); times also take seconds ("0.25 s") and frequencies kilohertz ("1.5 kHz"); a parameter
    whose lowest value shows as a word ("off") takes that word. Switches take on/off, true/false and
    1/0. A value that lies within a hair of the range (a millionth of its span, so every minimum and
    maximum is accepted however it was rounded) is clamped into it; anything further out is refused. */
struct ParameterText
{
    /** The plain value for `text`, or a one-line reason why there is none. */
    static juce::Result toPlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                      float& plainValue);

    /** The unit the parameter shows after its numbers (" dB", ":1", " ms", " %", " Hz"), trimmed;
        empty for parameters without one. */
    static juce::String unitOf (const juce::RangedAudioParameter& parameter);
};

} // namespace qv::tools
