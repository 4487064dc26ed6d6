#pragma once

#include "gui/Knob.h"
#include "gui/LookAndFeel.h"
#include "gui/RoundToggle.h"
#include "gui/Theme.h"
#include "gui/Toggle.h"
#include "gui/TooltipLayer.h"
#include "gui/ValueChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qv::core
{
class StateManager;
}

namespace qv::tools
{

/** One sheet with every control of the editor framework on the editor's background, in the
    states worth seeing: each knob style, toggles on and off, a themed and a skinned value chip,
    and a tooltip shown under a control. */
class GallerySheet : public juce::Component
{
public:
    static constexpr int width = 660, height = 350;

    explicit GallerySheet (core::StateManager& stateManager);
    ~GallerySheet() override;

    void paint (juce::Graphics&) override;

private:
    gui::Theme theme;
    gui::LookAndFeel lookAndFeel{theme};
    std::vector<std::unique_ptr<gui::Knob>> knobs;
    std::vector<std::unique_ptr<gui::Toggle>> toggles;
    std::vector<std::unique_ptr<gui::RoundToggle>> roundToggles;
    std::vector<std::unique_ptr<gui::ValueChip>> chips;
    std::unique_ptr<gui::TooltipLayer> tooltip;
};

} // namespace qv::tools
