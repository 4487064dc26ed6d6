#pragma once

#include "BottomBar.h"
#include "FocusRing.h"
#include "GrainTexture.h"
#include "HeaderBar.h"
#include "LookAndFeel.h"
#include "PresetPanel.h"
#include "RepaintFallback.h"
#include "Theme.h"
#include "TooltipLayer.h"
#include "Translations.h"
#include "core/ProcessorBase.h"
#include "qv_Typography.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace qv::gui
{

/** The plug-in window every product editor derives from.

    It lays out a fixed design-size canvas (header bar on top, bottom bar at the foot, the product's
    control area `body` between them) once, and scales that canvas as a whole with one transform when
    the window is resized, keeping the design's aspect ratio between 75 % and 200 %. It remembers the
    scale (per product) and the interface language (per maker) in two small text files, dims the
    controls while the plug-in is bypassed, routes hover events to the tooltip layer, opens and closes
    the preset panel, beats the watchdog's user-interface heartbeat and logs its opening and closing.

    A skin dresses the shell through one value (setSkin): a Face painted over the whole background,
    the scrim's colour, the grip and the focus ring's ink.

    The editor is the keyboard focus container of its controls: Tab and Shift+Tab move through them
    in reading order (explicit focus orders, then top to bottom and left to right), wrapping round;
    Space and Return press the focused button; Escape closes the preset panel and gives focus back
    to the preset name. A mouse click never moves focus onto a control. The focus ring marks the
    focused control while focus came from the keyboard. For screen readers the editor's parts that
    only hold or decorate (the canvas, the bars, the scrim, the tooltip, the grip) are ignored; every
    control's title and description follow the interface language. */
class EditorShell : public juce::AudioProcessorEditor
{
public:
    /** A plain component that only holds others; screen readers pass through it. */
    class Layer : public juce::Component
    {
    public:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    /** A skin's background, painted instead of the shell's own over the whole window. */
    class Face
    {
    public:
        virtual ~Face() = default;
        virtual void paint (juce::Graphics& g, juce::Rectangle<int> area) = 0;
    };

    /** How a skin dresses the shell. The default value is the shell's own look. */
    struct Skin
    {
        /** Painted instead of the shell's background; null: the theme's. With a face the scrim dims
            the whole canvas, without one only the body. The shell does not own it; it must stay
            alive while it is installed. */
        Face* face = nullptr;

        /** The bypass scrim's colour; fully transparent means the theme's translucent background. */
        juce::Colour scrimColour{0x00000000};

        /** False when the face shows a grip of its own: the corner still resizes but draws nothing. */
        bool drawGrip = true;

        /** The focus ring's ink; empty: the ring's own. */
        std::optional<juce::Colour> focusRingColour;
    };

    /** Tells the freeze watchdog every 500 ms that the message thread is alive. */
    class UiBeatTimer : public juce::Timer
    {
    public:
        void timerCallback() override;
    };

    /** Runs its callback once, when it has not been restarted for its interval. */
    class DebounceTimer : public juce::Timer
    {
    public:
        void timerCallback() override;
        std::function<void()> callback;
    };

    static constexpr int uiBeatIntervalMs = 500;
    static constexpr int scaleSaveDelayMs = 600;

    EditorShell (core::ProcessorBase& processor, Theme theme, int designWidth, int designHeight);
    ~EditorShell() override;

    /** Dresses the shell in a skin (or with a default Skin returns it to its own look): lays out
        the scrim and repaints. */
    void setSkin (Skin newSkin);
    const Skin& getSkin() const noexcept { return skin; }

    /** Switches the interface language and remembers it in the language file. */
    void setLanguage (i18n::Lang lang);
    i18n::Lang getLanguage() const noexcept { return language; }

    /** The files the shell reads and writes (invalid when the application-data folder is unknown). */
    juce::File getScaleFile() const;
    juce::File getLanguageFile() const;

    /** Sets every control's accessible title (from its "qvTitle" key) and description (from its
        "qvDescription" key, else its "qvTooltip" key) in the interface language. Call after adding
        controls. */
    void refreshAccessibleTexts();

    /** The focusable controls in Tab order. */
    std::vector<juce::Component*> getFocusOrder();

    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The parts of the canvas. */
    HeaderBar& getHeaderBar() noexcept { return headerBar; }
    BottomBar& getBottomBar() noexcept { return bottomBar; }
    juce::Component& getBody() noexcept { return body; }
    const juce::Component& getBody() const noexcept { return body; }
    PresetPanel& getPresetPanel() noexcept { return presetPanel; }
    TooltipLayer& getTooltipLayer() noexcept { return tooltipLayer; }
    FocusRing& getFocusRing() noexcept { return focusRing; }
    juce::Component& getScrim() noexcept { return scrim; }
    juce::Component& getCorner() noexcept { return *corner; }

    core::ProcessorBase& processor;
    const Theme theme;
    const int designWidth;
    const int designHeight;
    const int headerHeight = 56;
    const int footerHeight = 44;

private:
    /** Dims what lies under it while the plug-in is bypassed; never takes a click. */
    class Scrim : public juce::Component
    {
    public:
        explicit Scrim (const Theme* theme);
        ~Scrim() override;
        void paint (juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        const Theme* theme;

        /** Fully transparent means the theme's translucent background. */
        juce::Colour colour{0x00000000};
    };

    /** The resize grip in the window's bottom-right corner. */
    class Corner : public juce::ResizableCornerComponent
    {
    public:
        Corner (juce::Component* shell, juce::ComponentBoundsConstrainer* boundsConstrainer,
                const Theme* theme);
        ~Corner() override;
        void paint (juce::Graphics& g) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        const Theme* theme;

        /** Cleared for a skin that draws its own grip; the corner still resizes. */
        bool drawGrip = true;
    };

    std::shared_ptr<TypefaceCache> typefaces;
    LookAndFeel lookAndFeel;
    GrainTexture grain;
    bool layoutInProgress = false;
    UiBeatTimer uiBeatTimer;
    DebounceTimer scaleSaveTimer;
    Layer content;
    Layer body;
    Scrim scrim{&theme};
    HeaderBar headerBar;
    BottomBar bottomBar;
    PresetPanel presetPanel;
    TooltipLayer tooltipLayer;
    FocusRing focusRing;
    const juce::Colour ownFocusRingColour{focusRing.colour};
    Skin skin;
    std::unique_ptr<Corner> corner;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;
    i18n::Lang language = i18n::Lang::english;

    /** Paints this window, its menus and tips where the system gives no vertical blank. */
    std::shared_ptr<RepaintFallback> repaintFallback = RepaintFallback::acquire();

    void buildCanvas();
    void connectChildren();
    void attachToBypass();
    void setUpResizing();
    void layOutScrim();
    void writeScaleFile();
    bool isInsideOrIs (const juce::Component* component, const juce::Component& ancestor) const;
    void moveFocus (bool forwards);
    void closePresetPanelByKey();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorShell)
};

} // namespace qv::gui
