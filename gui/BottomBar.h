#pragma once

#include "GrainTexture.h"
#include "RoundToggle.h"
#include "Theme.h"
#include "core/ProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace qv::gui
{

/** The strip along the foot of the editor: the bypass switch, a delta switch beside it when the
    product has a "delta" parameter, and the maker's byline with the version.

    A skin may take over (setSkin): it supplies the bypass switch's rectangle, the switch takes its
    skinned look, the delta switch hides and the bar then paints nothing but what its BylineSkin
    draws. */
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

    /** How a skin dresses the bar. The default value is the bar's own look. */
    struct Skin
    {
        /** Where the bypass switch goes. Set, the skin's picture shows the switch (it draws
            nothing and takes clicks inside its circle), the delta switch hides and the bar paints
            only the byline; empty, the bar lays itself out and paints its own look. */
        std::optional<juce::Rectangle<int>> bypassArea;

        /** Draws the byline while the bar is skinned; null: nothing. The bar does not own it; it
            must stay alive while it is installed. */
        BylineSkin* byline = nullptr;
    };

    BottomBar (core::ProcessorBase& processor, const Theme& theme);
    ~BottomBar() override;

    /** The line of text the unskinned bar shows for an available text width (maker prefix, byline,
        and the version while it fits). */
    juce::String bylineText (float availableWidth) const;

    /** Where the unskinned bar's text starts. */
    int textStartX() const noexcept;

    /** Dresses the bar in a skin (or with a default Skin returns it to its own look), then lays it
        out and repaints it. */
    void setSkin (Skin newSkin);
    const Skin& getSkin() const noexcept { return skin; }

    RoundToggle& getBypassSwitch() noexcept { return *bypassToggle; }

    /** Null when the product has no "delta" parameter. */
    RoundToggle* getDeltaSwitch() noexcept { return deltaToggle.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    core::ProcessorBase& processor;
    const Theme theme;
    GrainTexture grain;
    std::unique_ptr<RoundToggle> bypassToggle;
    std::unique_ptr<RoundToggle> deltaToggle;
    Skin skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

} // namespace qv::gui
