/*
 * Lays out one fixed-size sheet of controls, each built from the state manager passed in and a
 * parameter id. The constructor creates, places and shows them; nothing here sets a parameter, so
 * the caller's values decide what the controls show. The vectors own the controls, while the
 * component tree only refers to them. paint() draws the background, captions and divider behind
 * them, using the same rowTop as the layout so that both move together.
 */
#include "GallerySheet.h"

#include "gui/qv_Typography.h"

namespace qv::tools
{

namespace
{
struct KnobRow
{
    gui::DialStyle style;
    const char* parameterID;
    const char* label;
    bool bipolar;
};

// One knob per style, each on another parameter so the arcs show different values.
constexpr KnobRow knobRows[] = {
    {gui::DialStyle::standard, "threshold", "style 0", false},
    {gui::DialStyle::blackCap, "ratio", "style 1", false},
    {gui::DialStyle::brass, "attack", "style 2", false},
    {gui::DialStyle::segments, "release", "style 3", false},
    {gui::DialStyle::smallCap, "makeup", "style 4", false},
    {gui::DialStyle::darkDisc, "scHpf", "style 5", false},
};

// Knobs are 106 pixels apart, so the sixth starts at 10 + 5 * 106 = 540 and ends at 644, inside
// the sheet's 660. They end at y = 170, above the divider at rowTop - 30 = 180.
constexpr int knobTop = 30, knobWidth = 104, knobHeight = 140, rowTop = 210;
} // namespace

GallerySheet::GallerySheet (core::StateManager& sm)
{
    setLookAndFeel (&lookAndFeel);
    // An opaque component promises to cover its whole area, which the fillAll in paint() does.
    setOpaque (true);
    setSize (width, height);

    // The bound must equal the number of rows in knobRows: a row added there alone gets no knob,
    // and a row removed makes the index run past the end.
    for (int style = 0; style < 6; ++style)
    {
        const auto& row = knobRows[style];
        // A copy, so the style set for one knob leaves the sheet's own theme unchanged.
        auto knobTheme = theme;
        knobTheme.knobStyle = row.style;
        auto knob = std::make_unique<gui::Knob> (sm, row.parameterID, row.label, knobTheme, row.bipolar,
                                                 juce::String(), gui::Knob::Size::large);
        knob->setBounds (10 + style * (knobWidth + 2), knobTop, knobWidth, knobHeight);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    // Text toggles: on (auto makeup) and off (bypass), under the editor's look-and-feel.
    for (auto [id, text, x] :
         {std::tuple{"autoMakeup", "Auto Makeup", 14}, std::tuple{"bypass", "Bypass", 120}})
    {
        auto toggle = std::make_unique<gui::Toggle> (sm, id, text, juce::String());
        toggle->setBounds (x, rowTop + 4, 96, 26);
        addAndMakeVisible (*toggle);
        toggles.push_back (std::move (toggle));
    }

    // Round toggles, each icon on (top) and off (bottom).
    int x = 236;
    for (auto icon :
         {gui::RoundToggle::Icon::power, gui::RoundToggle::Icon::delta, gui::RoundToggle::Icon::headphones})
    {
        for (auto [id, y] : {std::pair{"autoMakeup", rowTop}, std::pair{"bypass", rowTop + 44}})
        {
            auto toggle = std::make_unique<gui::RoundToggle> (sm, id, icon, theme, juce::String());
            toggle->setBounds (x, y, 36, 36);
            addAndMakeVisible (*toggle);
            roundToggles.push_back (std::move (toggle));
        }
        x += 44;
    }

    // A themed chip and a skinned one (text only, with the minus sign, over the background).
    auto themed = std::make_unique<gui::ValueChip> (sm, "mix", theme, "mix");
    themed->setBounds (390, rowTop + 6, 64, 20);
    addAndMakeVisible (*themed);
    chips.push_back (std::move (themed));

    auto skinned = std::make_unique<gui::ValueChip> (sm, "threshold", theme, juce::String());
    skinned->setBounds (470, rowTop + 3, 90, 26);
    gui::ValueChip::Skin skin;
    skin.anchor = {45.0f, 18.0f};
    skin.font = gui::displayFont (17.0f);
    skin.colour = theme.inkBlack;
    skinned->setSkin (skin);
    addAndMakeVisible (*skinned);
    chips.push_back (std::move (skinned));

    // A chip at the bottom edge with its tooltip, shown at once as in help mode: above the chip.
    auto tipped = std::make_unique<gui::ValueChip> (sm, "ratio", theme, juce::String());
    tipped->setBounds (570, height - 30, 64, 20);
    addAndMakeVisible (*tipped);
    chips.push_back (std::move (tipped));

    tooltip = std::make_unique<gui::TooltipLayer> (theme);
    // Added after all the controls, so it lies above them, and not made visible by this call.
    addChildComponent (*tooltip);
    tooltip->setHelpMode (true);
    // The move above left tipped null, so the chip is reached through chips.back().
    tooltip->requestTip (*chips.back(), "ratio: kompressionsverhaeltnis 1:1 bis 20:1");
}

GallerySheet::~GallerySheet()
{
    // Members are destroyed before the Component base, which must not be left pointing to a
    // look-and-feel that is gone.
    setLookAndFeel (nullptr);
}

void GallerySheet::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);

    g.setColour (theme.textMuted);
    g.setFont (gui::displayFont (12.0f));
    g.drawText ("knob styles 0 to 5", 14, 8, 300, 16, juce::Justification::centredLeft);
    g.drawText ("text toggles", 14, rowTop - 22, 200, 16, juce::Justification::centredLeft);
    g.drawText ("round toggles", 236, rowTop - 22, 140, 16, juce::Justification::centredLeft);
    g.drawText ("value chips: themed, skinned", 390, rowTop - 22, 200, 16, juce::Justification::centredLeft);
    g.drawText ("tooltip above a chip at the bottom edge", 420, rowTop + 40, 230, 16,
                juce::Justification::centredLeft);

    g.setColour (theme.divider);
    g.fillRect (10, rowTop - 30, width - 20, 1);
}

} // namespace qv::tools
