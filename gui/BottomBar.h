#pragma once

#include "../core/ProcessorBase.h"
#include "GrainTexture.h"
#include "RoundToggle.h"
#include "Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::gui
{

/** The strip along the foot of the editor: the bypass switch, a delta switch beside it when the
    product has a "delta" parameter, and the maker's byline with the version.

    A skin may take over: it supplies the bypass switch's rectangle (skinRect, useSkinLayout), sets
    the switch to skinned and the bar then paints nothing but what its BylineSkin draws. */
class BottomBar : public juce::Component
{
public:
    /** How a skin draws the byline onto its picture of the bar. */
    class BylineSkin
    {
    public:
        virtual ~BylineSkin() = default;

        /** Draws in the bar's own coordinates. */
        virtual void drawByline (juce::Graphics& g) = 0;
    };

    BottomBar (core::ProcessorBase& processor, const Theme& theme);
    ~BottomBar() override;

    /** The line of text the unskinned bar shows for an available text width (maker prefix, byline,
        and the version while it fits). */
    juce::String bylineText (float availableWidth) const;

    /** Where the unskinned bar's text starts. */
    int textStartX() const noexcept;

    /** Installs the skin that draws the byline while the bar is skinned, or with null none. */
    void setBylineSkin (BylineSkin* skin);

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    core::ProcessorBase& processor;
    const Theme theme;
    GrainTexture grain;
    std::unique_ptr<RoundToggle> bypassToggle;
    std::unique_ptr<RoundToggle> deltaToggle;
    bool useSkinLayout = false;
    juce::Rectangle<int> skinRect;
    BylineSkin* bylineSkin = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

} // namespace qv::gui
