#include "Knob.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

Knob::SilentSlider::SilentSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

Knob::SilentSlider::~SilentSlider() = default;

void Knob::SilentSlider::bindWheel (core::StateManager& sm, juce::RangedAudioParameter& p)
{
    stateManager = &sm;
    wheelParameter = &p;
}

void Knob::SilentSlider::endWheelBurst() {}

bool Knob::SilentSlider::hitTest (int x, int y)
{
    if (hitRadius > 0.0f)
        return hitCentre.getDistanceFrom ({(float) x + 0.5f, (float) y + 0.5f}) <= hitRadius;
    return juce::Component::hitTest (x, y);
}

void Knob::SilentSlider::paint (juce::Graphics&) {}

void Knob::SilentSlider::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void Knob::SilentSlider::startedDragging() {}
void Knob::SilentSlider::stoppedDragging() {}
void Knob::SilentSlider::timerCallback() {}

Knob::Knob (core::StateManager& sm, const juce::String& parameterID, const juce::String& newLabel,
            const Theme& t, bool isBipolar, const juce::String& tooltip, Size newSize)
    : theme (t)
    , label (newLabel.toLowerCase())
    , bipolar (isBipolar)
    , size (newSize)
    , stateManager (&sm)
{
    if (sm.apvts.getParameter (parameterID) == nullptr)
    {
        setEnabled (false);
        return;
    }

    parameter = &sm.parameterOrPlaceholder (parameterID);
    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, &sm.undoManager);
    chip = std::make_unique<ValueChip> (sm, parameterID, theme, tooltip);
    addAndMakeVisible (slider);
    addAndMakeVisible (*chip);
}

Knob::~Knob() = default;

void Knob::setLayout (const Layout& layout, Painter newPainter)
{
    layoutMode = true;
    dialArea = layout.dialArea;
    chipArea = layout.chipArea;
    dialCentre = layout.dialCentre;
    slider.hitRadius = juce::jmax (0.0f, layout.hitRadius);
    painter = std::move (newPainter);
    resized();
    repaint();
}

juce::Rectangle<int> Knob::getChipArea() const
{
    return chip != nullptr ? chip->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<float> Knob::getDialBounds() const
{
    return {};
}

float Knob::getProportion()
{
    return (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()));
}

void Knob::mouseEnter (const juce::MouseEvent&) {}
void Knob::mouseExit (const juce::MouseEvent&) {}
void Knob::paint (juce::Graphics&) {}
void Knob::resized() {}
int Knob::diameterCap() const noexcept
{
    return 60;
}
void Knob::renderFaceCache (float) {}
void Knob::paintFace (juce::Graphics&, juce::Rectangle<float>, float) {}
void Knob::paintOverlay (juce::Graphics&, juce::Rectangle<float>, float) {}

} // namespace qv::gui
