/*
 * Fills the editor body with one control per ranged parameter, leaving out the bypass switch. The
 * constructor collects the parameters first, because the grid's row count depends on how many
 * there are, and then puts each control in the cell of its index. The two vectors own the
 * controls, while the body holds them as children.
 */
#include "GenericEditor.h"

namespace qv::gui
{

GenericEditor::GenericEditor (core::ProcessorBase& processorToUse)
    : EditorShell (processorToUse, Theme(), baseWidth, baseHeight)
{
    auto& state = processor.getStateManager();
    const auto* bypass = processor.getBypassSwitch();

    juce::Array<juce::RangedAudioParameter*> parameters;
    // A parameter that is not a RangedAudioParameter is skipped before indices are given out, so
    // it leaves no gap in the grid.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged != bypass)
            parameters.add (ranged);

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const auto id = parameter->getParameterID();
        const auto name = parameter->getName (64);
        const auto area = cell (i, parameters.size());

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            auto toggle = std::make_unique<Toggle> (state, id, name, juce::String());
            toggle->setBounds (area.withSizeKeepingCentre (juce::jmin (area.getWidth() - 20, 110), 28));
            getBody().addAndMakeVisible (*toggle);
            toggles.push_back (std::move (toggle));
        }
        else
        {
            auto knob =
                std::make_unique<Knob> (state, id, name, theme, false, juce::String(), Knob::Size::regular);
            knob->setBounds (area.withSizeKeepingCentre (juce::jmin (area.getWidth() - 20, 100), 110));
            getBody().addAndMakeVisible (*knob);
            knobs.push_back (std::move (knob));
        }
    }
}

GenericEditor::~GenericEditor()
{
    // The controls leave the body before the shell takes the body down.
    knobs.clear();
    toggles.clear();
}

juce::Rectangle<int> GenericEditor::cell (int index, int count) const
{
    // Rounds up: 5 controls give (5 + 3) / 4 = 2 rows, and index 5 lands in column 1 of row 1. The
    // floor of 1 keeps the division below valid for a count of 0.
    const auto rows = juce::jmax (1, (count + columns - 1) / columns);
    const auto cellWidth = getBody().getWidth() / columns;
    const auto cellHeight = getBody().getHeight() / rows;
    return {(index % columns) * cellWidth, (index / columns) * cellHeight, cellWidth, cellHeight};
}

} // namespace qv::gui
