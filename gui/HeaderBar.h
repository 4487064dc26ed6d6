#pragma once

#include "GrainTexture.h"
#include "InvisibleButtonLookAndFeel.h"
#include "LookAndFeel.h"
#include "Theme.h"
#include "Translations.h"
#include "core/ProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace qv::gui
{

/** The strip across the top of the editor: preset name with previous/next, the A/B slots, undo,
    redo, help and the settings menu (language, window size, version, latency, the maker's web page
    and support address).

    It keeps itself current through the preset manager's change messages and a 600 ms poll. A skin
    may take over (setSkin): it supplies the rectangles of all nine buttons, lets its picture show the
    slot and icon buttons and draws the preset controls through a PresetSkin; the bar then paints
    nothing of its own.

    The nine buttons take keyboard focus in reading order (previous, preset, next, a, b, undo, redo,
    help, settings), never from a click; their accessible titles name their action, and the preset
    box's title says the preset and whether it is modified, in the interface language. */
class HeaderBar : public juce::Component, public juce::ChangeListener, private juce::Timer
{
public:
    /** How a skin draws the preset name box and its arrows. */
    class PresetSkin
    {
    public:
        virtual ~PresetSkin() = default;
        virtual void drawPresetBoxBackground (juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                                              bool isHighlighted) = 0;

        /** direction: -1 previous, +1 next. */
        virtual void drawArrowButton (juce::Graphics&, juce::Rectangle<float> area, int direction,
                                      bool isDown, bool isHighlighted) = 0;

        /** True when the skin draws the arrows itself, so the buttons' "<" and ">" are left out. */
        virtual bool drawsArrowGlyphs (juce::Graphics&, juce::Button&, bool isHighlighted) = 0;

        /** Alpha 0: use the look-and-feel's text style. */
        virtual juce::Colour textColour() = 0;

        /** 0 or less: use the look-and-feel's button font. */
        virtual float textHeight() = 0;

        /** True when the skin has drawn the name completely. */
        virtual bool drawPresetName (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text,
                                     bool enabled) = 0;
    };

    /** How a skin dresses the bar. The default value is the bar's own look. */
    struct Skin
    {
        /** Where the buttons go, in the order previous, next, preset box, A, B, undo, redo, help,
            settings. Without them the bar lays itself out and paints its background, mark and
            title; with them it paints nothing of its own. */
        std::optional<std::array<juce::Rectangle<int>, 9>> buttonAreas;

        /** The skin's picture shows A, B, undo, redo, help and settings: those buttons draw nothing
            and still take clicks. */
        bool buttonsInPicture = false;

        /** Draws the preset box and its arrows; null: the look-and-feel draws them. The bar does not
            own it; it must stay alive while it is installed. */
        PresetSkin* presetPainter = nullptr;
    };

    HeaderBar (core::ProcessorBase& processor, const Theme& theme);
    ~HeaderBar() override;

    /** Brings the preset name (with " *" while modified), the A/B lamps and undo/redo up to date. */
    void refresh();

    /** Dresses the bar in a skin (or with a default Skin returns it to its own look), then lays it
        out and repaints it. */
    void setSkin (Skin newSkin);
    const Skin& getSkin() const noexcept { return skin; }

    /** The language of the settings menu's texts. */
    void setLanguage (i18n::Lang lang);
    i18n::Lang getLanguage() const noexcept { return language; }

    /** Opens the settings menu below the settings button. */
    void showSettingsMenu();

    /** The settings menu as showSettingsMenu() opens it; each item carries its action. */
    juce::PopupMenu buildSettingsMenu();

    /** The plug-in format shown in the menu's first line, by the processor's wrapper type. */
    static juce::String formatName (juce::AudioProcessor::WrapperType type);

    /** The menu's latency line for a latency in samples and a sample rate (0 when unknown). */
    static juce::String latencyText (i18n::Lang lang, int latencySamples, double sampleRate);

    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    std::function<void()> onPresetClicked;
    std::function<void()> onHelpClicked;
    std::function<void (float)> onScaleChosen;

    /** The menu shows its language section only while this is set. */
    std::function<void (i18n::Lang)> onLanguageChosen;

    juce::Button& getPreviousButton() noexcept { return prevButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Button& getPresetButton() noexcept { return presetButton; }
    juce::Button& getAButton() noexcept { return aButton; }
    juce::Button& getBButton() noexcept { return bButton; }
    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getRedoButton() noexcept { return redoButton; }
    juce::Button& getHelpButton() noexcept { return helpButton; }
    juce::Button& getSettingsButton() noexcept { return settingsButton; }

private:
    /** Undo, redo, help and settings: drawn line glyphs, or nothing at all while hidden (a skin's
        picture shows through and the button still takes clicks). */
    struct IconButton : public juce::Button
    {
        enum Kind
        {
            undo = 0,
            redo = 1,
            help = 2,
            settings = 3
        };

        IconButton (int kind, const Theme* theme, const juce::String& name);
        ~IconButton() override;

        void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

        int kind;
        const Theme* theme;
        bool hidden = false;

    private:
        void drawUndoRedo (juce::Graphics& g, juce::Rectangle<float> square, float sign);
        void drawSettingsGlyph (juce::Graphics& g, juce::Rectangle<float> square);
    };

    /** Draws the previous/next arrows and the preset box through the skin's PresetSkin. */
    struct PresetLookAndFeel : public LookAndFeel
    {
        PresetLookAndFeel (const Theme& theme, HeaderBar& bar);
        ~PresetLookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;

        HeaderBar& bar;
    };

    core::ProcessorBase& processor;
    const Theme theme;
    i18n::Lang language = i18n::Lang::english;
    Skin skin;

    juce::TextButton prevButton{"<"}, nextButton{">"}, presetButton, aButton{"a"}, bButton{"b"};
    GrainTexture grain;
    IconButton undoButton{IconButton::undo, &theme, "undo"};
    IconButton redoButton{IconButton::redo, &theme, "redo"};
    IconButton helpButton{IconButton::help, &theme, "help"};
    IconButton settingsButton{IconButton::settings, &theme, "settings"};

    std::unique_ptr<PresetLookAndFeel> presetLookAndFeel;
    std::unique_ptr<InvisibleButtonLookAndFeel> abLookAndFeel;

    void timerCallback() override;

    void layOutSkinned (const std::array<juce::Rectangle<int>, 9>& areas);
    void layOutUnskinned();
    juce::String productTitle() const;
    bool presetDiffersFromSnapshot();
    void chooseSlot (int slot);

    void addMenuHeaderAndLanguage (juce::PopupMenu& menu);
    void addMenuWindowSizes (juce::PopupMenu& menu);
    void addMenuInfoAndLinks (juce::PopupMenu& menu);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};

} // namespace qv::gui
