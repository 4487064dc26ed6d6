#pragma once

#include "FrontData.h"
#include "SoftMask.h"

namespace qv::gui::porzellan
{

/** Draws the moving parts of a photographed knob: the value arc with a soft glow and the pointer
    line with a dark outline and a soft shadow. The knob's face is part of the plate photograph.

    The outlines are rebuilt only when the pointer angle moves, the blurred masks only when the angle
    or the device scale moves: a repaint of an unmoved knob fills cached paths and draws cached
    masks. */
class KnobPainter
{
public:
    /** Where the arc and the pointer go for one knob position. Angles in degrees, 0 = straight up,
        clockwise positive. */
    struct Pose
    {
        float angle = 0.0f;  // the pointer
        float origin = 0.0f; // where the arc starts: 0 for a bipolar knob, else the start angle
        bool hasArc = false; // the arc is drawn when it spans at least a degree
        float arcFrom = 0.0f, arcTo = 0.0f;
        juce::Point<float> pointerInner, pointerOuter;
    };

    /** centre: the knob's centre in the knob component's coordinates (base pixels). The arc and
        pointer colours are looked up in the layout once, here. */
    KnobPainter (FrontData& layout, const FrontData::KnobSpec& knob, juce::Point<float> centre);

    /** Paints for a normalised position; values outside 0...1 draw like the nearest end, a value
        that is not a number like 0. */
    void paint (juce::Graphics& g, float value);

    Pose poseFor (float value) const;

    const SoftMask& getHalo() const noexcept { return halo; }
    const SoftMask& getShadow() const noexcept { return shadow; }

private:
    FrontData::KnobSpec spec;
    juce::Point<float> centre;
    float scale = 1.0f;
    juce::Colour arcColour, pointerColour;
    SoftMask halo, shadow;
    juce::Path arcOutline, pointerOutline, pointerFill; // for lastAngle
    float lastAngle = -1000.0f;
    float lastDeviceScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobPainter)
};

} // namespace qv::gui::porzellan
