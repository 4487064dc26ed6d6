#pragma once

#include "ShadowSpec.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qv::gui
{

/** The looks of a knob's dial in theme mode; KnobDialPainter draws each. */
enum class DialStyle
{
    standard, // the theme's face and ring, a dot pointer, the value arc around the dial
    blackCap, // black face with a raised cap and a cream ring, a red pointer, the arc inside the rim
    brass,    // brass rim round a brushed face, a white pointer line and value arc
    segments, // dark face inside a ring of segments that light up to the value
    smallCap, // a small dark cap turned with the value, inside a wide faint arc
    darkDisc  // dark disc with a pointer line near its edge, no arc
};

/** The design record every control and bar draws from: palette, a few sizes and the five drop
    shadows. Plain value; each holder keeps its own copy and never changes it after construction.

    Members start at neutral defaults (transparent colours, the standard dial, default shadows);
    the constructor then assigns the product's palette. */
struct Theme
{
    Theme();

    juce::Colour background;
    juce::Colour barBackground;
    juce::Colour panelBackground;
    juce::Colour divider;
    juce::Colour surfaceLight;
    juce::Colour tintMid;
    juce::Colour tintDeep;
    juce::Colour surfaceWhite;
    juce::Colour tintPale;
    juce::Colour tintDark;
    juce::Colour controlBackground;
    juce::Colour controlOutline;
    juce::Colour text;
    juce::Colour textMuted;
    juce::Colour textDisabled;
    juce::Colour knobFaceTop;
    juce::Colour knobFaceBottom;
    juce::Colour knobFaceRing;
    juce::Colour knobArc;
    juce::Colour knobPointer;
    juce::Colour knobTrack;
    juce::Colour toggledFill;
    juce::Colour accent;
    juce::Colour accentHighlight;
    juce::Colour textOnAccent;
    juce::Colour meterLow;
    juce::Colour meterMid;
    juce::Colour meterHot;
    juce::Colour meterClip;
    juce::Colour shadowBase;
    juce::Colour backgroundTranslucent;
    juce::Colour accentAlt;
    juce::Colour accentPale;
    DialStyle knobStyle = DialStyle::standard;
    juce::Colour knobValueArc;
    juce::Colour knobTrackTranslucent;
    float grainAmount = 0.0f;
    juce::Colour chipActiveOutline;
    juce::Colour knobTrackFaint;
    juce::Colour knobPointerStrong;
    juce::Colour inkBlack;
    juce::Colour chipText;
    float chipCornerRatio = 0.5f;
    float chipTextHeight = 13.5f;
    bool knobLabelSpaced = false;
    float knobLabelHeight = 13.0f;
    juce::Typeface::Ptr chipTypeface;
    bool chipBox = true;
    float chipGlow = 0.0f;
    float chipHorizontalScale = 1.0f;
    juce::Colour chipGlowColour;
    int chipGlowRadius = 7;
    float menuItemCornerRadius = 6.0f;
    float menuCornerRadius = 10.0f;
    float panelCornerRadius = 14.0f;
    float arcWidth = 4.0f;

    /** 0, 1: knob face; 2: value chip and round toggle; 3: bars and panels; 4: tooltip box. */
    std::array<ShadowSpec, 5> shadows;
};

} // namespace qv::gui
