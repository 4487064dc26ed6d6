#pragma once

#include "LookAndFeel.h"

namespace qv::gui
{

/** The editor's look with every button drawing switched off, for buttons whose face is part of a
    photographed plate. Buttons keep working; fonts and all other drawing stay LookAndFeel's. */
class InvisibleButtonLookAndFeel : public LookAndFeel
{
public:
    explicit InvisibleButtonLookAndFeel (const Theme& theme);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
    void drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool, bool,
                      bool) override
    {
    }
};

} // namespace qv::gui
