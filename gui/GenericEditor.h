#pragma once

#include "EditorShell.h"
#include "Knob.h"
#include "Toggle.h"

#include <memory>
#include <vector>

namespace qv::gui
{

/** An editor for any product built on the processor frame: the editor shell with one theme-mode
    knob per continuous parameter and one toggle per switch parameter in its body, in the order the
    processor lists them, laid out in rows of four. The bypass switch lives in the bottom bar. */
class GenericEditor : public EditorShell
{
public:
    static constexpr int baseWidth = 640;
    static constexpr int baseHeight = 496;
    static constexpr int columns = 4;

    explicit GenericEditor (core::ProcessorBase& processor);
    ~GenericEditor() override;

    const std::vector<std::unique_ptr<Knob>>& getKnobs() const noexcept { return knobs; }
    const std::vector<std::unique_ptr<Toggle>>& getToggles() const noexcept { return toggles; }

private:
    /** The body cell of the n-th control. */
    juce::Rectangle<int> cell (int index, int count) const;

    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<Toggle>> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericEditor)
};

} // namespace qv::gui
