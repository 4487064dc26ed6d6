#pragma once

#include "Theme.h"
#include "Translations.h"
#include "gui/shadow/DropShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::gui
{

/** The editor's tooltip: a rounded box floating above everything, showing the translated tip of
    the control under the mouse below (or above) it. Driven by its owner's mouse callbacks:
    requestTip on entering a control with a tip, hideSoon on leaving or pressing.

    A tip shows after 350 ms, or at once while a tip is visible or help mode is on; a pending tip
    waits in 200 ms steps while a mouse button is held. hideSoon hides after 120 ms unless the next
    tip is requested first. The layer never takes mouse clicks. */
class TooltipLayer : public juce::Component, public juce::Timer
{
public:
    static constexpr int showDelayMs = 350;
    static constexpr int hideDelayMs = 120;
    static constexpr int pressedRetryMs = 200;

    /** Runs the layer's delays. The layer's own juce::Timer does it unless another clock is set;
        a clock calls the layer's timerCallback() when the started delay has run out. */
    class Clock
    {
    public:
        virtual ~Clock() = default;
        virtual void start (int milliseconds) = 0;
        virtual void stop() = 0;
    };

    explicit TooltipLayer (const Theme& theme);
    ~TooltipLayer() override;

    /** Shows the tip with this translation key for the target (after the delay, or at once). */
    void requestTip (juce::Component& target, const juce::String& key);

    /** Hides the tip after a short delay unless another one is requested before. */
    void hideSoon();

    /** Help mode shows tips without delay; turning it off hides the tip at once. */
    void setHelpMode (bool shouldBeOn);
    bool isHelpMode() const noexcept { return helpMode; }

    /** The language of the next requested tip. */
    void setLanguage (i18n::Lang newLanguage) noexcept { language = newLanguage; }
    i18n::Lang getLanguage() const noexcept { return language; }

    /** Places and shows the pending tip (or waits while a mouse button is held). */
    void showNow();

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    /** Replaces the layer's timer; nullptr returns to it. The clock must outlive the layer or be
        reset before it dies. */
    void setClock (Clock* newClock);

    const juce::String& getShownText() const noexcept { return shownText; }
    int getLineCount() const noexcept { return lineCount; }
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

private:
    void startDelay (int milliseconds);
    void stopDelay();

    const Theme theme;
    DropShadow shadow;
    juce::Component::SafePointer<juce::Component> target;
    juce::String tipText;
    juce::String shownText;
    int lineCount = 1;
    bool hiding = false;
    bool helpMode = false;
    i18n::Lang language = i18n::Lang::english;
    Clock* clock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipLayer)
};

} // namespace qv::gui
