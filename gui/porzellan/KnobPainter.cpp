/*
 * Turns a normalised value into an angle, derives the arc limits and pointer end points from it,
 * and fills them as stroked outlines over soft masks. The pose is worked out on each paint, while
 * the stroked paths and the masks persist as members and are checked against the last angle and
 * device scale. Paths have to be rebuilt before masks, because the masks are built from them.
 */
#include "KnobPainter.h"

#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
// NaN would pass through the clamp, so the finite test comes first; NaN and infinities become
// fully transparent. Example: 0.2 gives 51, and 1.5 gives 255.
juce::uint8 alphaByte (float alpha)
{
    return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, std::isfinite (alpha) ? alpha : 0.0f) *
                                           255.0f);
}

juce::Path strokeOf (const juce::Path& path, float width)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, path);
    return outline;
}
} // namespace

KnobPainter::KnobPainter (FrontData& layout, const FrontData::KnobSpec& knob, juce::Point<float> knobCentre)
    : spec (knob)
    , centre (knobCentre)
    , scale (layout.meanScale())
    , arcColour (layout.colour ("arc"))
    , pointerColour (layout.colour ("pointer"))
{
}

// With angles from -135 to 135, value 0.75 gives 67.5 degrees. A bipolar knob then spans its arc
// from 0 to 67.5, any other from -135 to 67.5. Below the origin the angle is the smaller end,
// hence the min and max.
KnobPainter::Pose KnobPainter::poseFor (float value) const
{
    const auto v = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);

    Pose pose;
    pose.angle = spec.startAngle + (spec.endAngle - spec.startAngle) * v;
    pose.origin = spec.bipolar ? 0.0f : spec.startAngle;
    pose.hasArc = std::abs (pose.angle - pose.origin) >= 1.0f;
    pose.arcFrom = std::min (pose.angle, pose.origin);
    pose.arcTo = std::max (pose.angle, pose.origin);

    const auto theta = juce::degreesToRadians (pose.angle);
    // Screen y grows downwards, so the cosine is negated: 0 degrees gives (0, -1), straight up,
    // and 90 degrees gives (1, 0), to the right.
    const juce::Point<float> direction (std::sin (theta), -std::cos (theta));
    pose.pointerInner = centre + direction * (spec.pointerR0 * scale);
    pose.pointerOuter = centre + direction * (spec.pointerR1 * scale);
    return pose;
}

void KnobPainter::paint (juce::Graphics& g, float value)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceScale = juce::jlimit (0.25f, 8.0f, std::isfinite (physical) ? physical : 1.0f);
    const auto pose = poseFor (value);

    // lastAngle is updated only when the paths are rebuilt, so tiny moves add up until they pass
    // the threshold instead of being lost.
    const auto moved = std::abs (pose.angle - lastAngle) > 0.001f;
    // A new device scale invalidates only the masks; the paths are in component coordinates and
    // stay valid.
    const auto changed = moved || std::abs (deviceScale - lastDeviceScale) > 0.001f;
    lastDeviceScale = deviceScale;

    if (moved || lastAngle < -999.0f)
    {
        lastAngle = pose.angle;
        arcOutline.clear();

        if (pose.hasArc)
        {
            const auto radius = spec.arcR * scale;
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f,
                               juce::degreesToRadians (pose.arcFrom), juce::degreesToRadians (pose.arcTo),
                               true);
            arcOutline = strokeOf (arc, spec.arcW * scale);
        }

        juce::Path line;
        line.startNewSubPath (pose.pointerInner);
        line.lineTo (pose.pointerOuter);
        pointerOutline = strokeOf (line, spec.pointerOutlineW * scale);
        pointerFill = strokeOf (line, spec.pointerW * scale);
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);

    if (pose.hasArc)
    {
        if (changed || halo.isEmpty())
            halo.build (arcOutline, spec.haloBlur * scale, deviceScale);

        halo.draw (g, juce::Colours::white.withAlpha (alphaByte (spec.haloAlpha)), {});
        g.setColour (arcColour);
        g.fillPath (arcOutline);
    }

    if (changed || shadow.isEmpty())
        shadow.build (pointerOutline, spec.shadowBlur * scale, deviceScale);

    // Painted back to front: the fill goes last and covers the middle of the dark outline.
    shadow.draw (g, juce::Colours::black.withAlpha (alphaByte (spec.shadowAlpha)), spec.shadowOffset * scale);
    g.setColour (juce::Colours::black.withAlpha (alphaByte (spec.pointerOutlineAlpha)));
    g.fillPath (pointerOutline);
    g.setColour (pointerColour);
    g.fillPath (pointerFill);
}

} // namespace qv::gui::porzellan
