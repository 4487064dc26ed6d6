/*
 * Lays out and paints the editor's foot strip in one of two modes, chosen by whether
 * skin.bypassArea holds a rectangle. Without it, resized() places the round switches at the left
 * and paint() draws background, grain, divider and byline. With it, the bypass switch takes the
 * skin's rectangle and painting is left to the skin's byline object. setSkin() is the point where
 * the modes change, so it also updates the switches before laying out again.
 */
#include "BottomBar.h"

#include "qv_Typography.h"

namespace qv::gui
{
namespace
{
const juce::String byline ("compressor by the qvtone workshop");
const juce::String makerPrefix ("qvtone - ");
constexpr float textHeight = 10.5f;
} // namespace

BottomBar::BottomBar (core::ProcessorBase& processorToUse, const Theme& themeToUse)
    : processor (processorToUse)
    , theme (themeToUse)
{
    auto& state = processor.getStateManager();
    bypassToggle = std::make_unique<RoundToggle> (state, "bypass", RoundToggle::Icon::power, theme,
                                                  "bypass: plugin klanglos durchschleifen");
    addAndMakeVisible (*bypassToggle);

    // Without a "delta" parameter deltaToggle stays null, so its other uses test for that first.
    if (state.apvts.getParameter ("delta") != nullptr)
    {
        deltaToggle = std::make_unique<RoundToggle> (state, "delta", RoundToggle::Icon::delta, theme,
                                                     "delta: nur den bearbeiteten Anteil hoeren");
        addAndMakeVisible (*deltaToggle);
    }
}

BottomBar::~BottomBar() = default;

int BottomBar::textStartX() const noexcept
{
    // Follows the layout in resized(): 14 margin + 28 switch + 12 gap = 54, and a second switch
    // with its 8 gap adds 36 to make 90. Change both together.
    return deltaToggle != nullptr ? 90 : 54;
}

juce::String BottomBar::bylineText (float availableWidth) const
{
    const auto full = byline + juce::String::fromUTF8 ("  \xc2\xb7  ") + "v" + processor.getConfig().version;
    const auto fits = displayFont (textHeight).getStringWidthFloat (full) <= availableWidth;
    return makerPrefix + (fits ? full : byline);
}

void BottomBar::resized()
{
    if (skin.bypassArea.has_value())
    {
        bypassToggle->setBounds (*skin.bypassArea);
        return;
    }

    const auto usableWidth = juce::jmax (0, getWidth() - 28);
    const auto usableHeight = juce::jmax (0, getHeight() - 16);
    const auto y = (usableHeight - 28) / 2 + 8;
    // In a bar too narrow for margins and switch, half the missing width comes off the left
    // margin, which keeps the switch centred: width 40 leaves 12 usable, a shortfall of 16 and x =
    // 6.
    const auto shortfall = juce::jmax (0, 28 - usableWidth);

    bypassToggle->setBounds (14 - shortfall / 2, y, 28, 28);
    if (deltaToggle != nullptr)
        deltaToggle->setBounds (bypassToggle->getRight() + 8, y, 28, 28);
}

void BottomBar::setSkin (Skin newSkin)
{
    skin = std::move (newSkin);

    const auto skinned = skin.bypassArea.has_value();
    if (bypassToggle->isSkinned() != skinned)
        bypassToggle->setSkinned (skinned);

    // The skinned bar has a place for the bypass switch only.
    if (deltaToggle != nullptr)
        deltaToggle->setVisible (!skinned);

    // Called directly because a new skin moves the switches without changing the bar's own size.
    resized();
    repaint();
}

void BottomBar::paint (juce::Graphics& g)
{
    if (skin.bypassArea.has_value())
    {
        if (skin.byline != nullptr)
            skin.byline->drawByline (g);

        return;
    }

    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (theme.barBackground);
    grain.draw (g, getLocalBounds(), theme.grainAmount, 0x5EEDA112);
    g.setColour (theme.divider);
    g.fillRect (0, 0, w, 1);

    const auto x0 = textStartX();
    // Keeps 220 pixels free at the right: a 600 wide bar with both switches leaves 280. In a
    // narrow bar this goes negative, which drops the version, and the text box below keeps a width
    // of at least 10.
    const auto available = w - 220 - x0 - 10;
    g.setColour (theme.text);
    g.setFont (displayFont (textHeight));
    g.drawText (bylineText ((float) available), x0, 0, juce::jmax (available + 6, 10), h,
                juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> BottomBar::createAccessibilityHandler()
{
    // The bar only holds its controls; they are found one by one.
    return createIgnoredAccessibilityHandler (*this);
}

} // namespace qv::gui
