#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qv::core
{

/** Makers for the family's standard parameter kinds. Each fixes range, step, skew and display text,
    so every product shows its parameters the same way. Values in and out are plain values in the
    maker's unit. */
class ParameterFactory
{
public:
    using FloatParam = std::unique_ptr<juce::AudioParameterFloat>;

    /** Decibels: linear, step 0.01, shown with one decimal ("-18.0 dB"). */
    static FloatParam makeDb (const juce::String& id, int versionHint, const juce::String& name, float min,
                              float max, float defaultValue);

    /** Milliseconds: step 0.01, centre at mid-travel, precision that follows the magnitude. */
    static FloatParam makeMs (const juce::String& id, int versionHint, const juce::String& name, float min,
                              float max, float defaultValue, float centre);

    /** Hertz: step 0.1, geometric-mean centre; shows offText at the bottom of the range if one is given,
        and parses typed text such as "1.5k", "2,5 kHz" or the off text. */
    static FloatParam makeHz (const juce::String& id, int versionHint, const juce::String& name, float min,
                              float max, float defaultValue, const juce::String& offText);

    /** Ratio: step 0.01, centre at mid-travel, shown as "4.0:1". */
    static FloatParam makeRatio (const juce::String& id, int versionHint, const juce::String& name, float min,
                                 float max, float defaultValue, float centre);

    /** Percent from 0 to 100, step 0.1, shown rounded ("100 %"). */
    static FloatParam makePercent (const juce::String& id, int versionHint, const juce::String& name,
                                   float defaultValue);

    /** The shared host bypass switch, id "bypass". */
    static std::unique_ptr<juce::AudioParameterBool> makeBypass();

    /** The placeholder handed out for ids that do not exist (never added to a parameter tree). */
    static std::unique_ptr<juce::AudioParameterFloat> makePlaceholder();

    /** Skew that puts `centre` at the middle of the travel between min and max. */
    static float skewForCentre (float min, float max, float centre);

    // Display and parsing rules, public so the editor and tests use exactly what the host sees.
    static juce::String dbToText (float value);
    static juce::String msToText (float value);
    static juce::String hzToText (float value, float min, const juce::String& offText);
    static juce::String ratioToText (float value);
    static juce::String percentToText (float value);
    static float textToHz (const juce::String& text, float min, const juce::String& offText);

    /** Nearest integer, halves away from zero. */
    static juce::String roundedText (float value);
};

} // namespace qv::core
