/*
 * Decides when a tip appears, where its box sits, and draws it. requestTip and hideSoon share one
 * delay, so the later call replaces the earlier, and timerCallback reads the hiding flag to tell
 * which of the two has run out. showNow measures the text and places the box in the parent's
 * coordinates.
 */
#include "TooltipLayer.h"

#include "qv_Typography.h"

#include <cmath>

namespace qv::gui
{

namespace
{
constexpr float textHeight = 11.5f;
constexpr int maxWrapWidth = 240;
} // namespace

TooltipLayer::TooltipLayer (const Theme& t)
    : theme (t)
    , shadow (theme.shadows[4].colour, theme.shadows[4].radius, theme.shadows[4].offset)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

TooltipLayer::~TooltipLayer()
{
    // A delay still running on a set clock would call into the destroyed layer.
    stopDelay();
}

void TooltipLayer::requestTip (juce::Component& newTarget, const juce::String& key)
{
    target = &newTarget;
    tipText = i18n::translate (language, key);
    hiding = false;

    if (isVisible() || helpMode)
        showNow();
    else
        startDelay (showDelayMs);
}

void TooltipLayer::hideSoon()
{
    target = nullptr;
    hiding = true;
    startDelay (hideDelayMs);
}

void TooltipLayer::setHelpMode (bool shouldBeOn)
{
    helpMode = shouldBeOn;

    if (!helpMode)
    {
        stopDelay();
        setVisible (false);
    }
}

void TooltipLayer::showNow()
{
    // A tip appearing under a pressed button would cover what the user is working on.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        startDelay (pressedRetryMs);
        return;
    }

    stopDelay();

    auto* parent = getParentComponent();
    auto* shownFor = target.getComponent();

    // The target is a SafePointer, so a control deleted during the delay reads as null here.
    if (parent == nullptr || shownFor == nullptr || tipText.isEmpty())
        return;

    shownText = tipText;
    const auto font = bodyFont (textHeight);
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (shownText));
    const int wrapWidth = juce::jmin (textWidth + 8, maxWrapWidth);
    // The estimate counts a tip that fits on one line as two; the box keeps that extra room.
    lineCount = juce::jmax ((textWidth + 8) / juce::jmax (wrapWidth, 2) + 1, 1);
    // A text 300 pixels wide wraps at 240 and counts 308 / 240 + 1 = 2 lines, which gives a box of
    // 268 by 48.
    const int boxHeight = 14 * lineCount + 20;
    const int boxWidth = wrapWidth + 28;

    const auto targetArea = parent->getLocalArea (shownFor, shownFor->getLocalBounds());

    int x = targetArea.getX() + targetArea.getWidth() / 2 - boxWidth / 2;
    // The right edge limits x first. If the parent is narrower than the box, that limit becomes 2,
    // so the start of the text stays visible.
    x = x > 1 ? juce::jmin (juce::jmax (parent->getWidth() - boxWidth - 2, 2), x) : 2;

    int y = targetArea.getBottom() + 4;
    if (y + boxHeight > parent->getHeight() - 2)
        y = juce::jmax (targetArea.getY() - boxHeight - 4, 2);

    setBounds (x, y, boxWidth, boxHeight);
    setVisible (true);
    toFront (false);
    repaint();
}

void TooltipLayer::timerCallback()
{
    // A juce::Timer repeats until it is stopped, and each delay must fire once.
    stopDelay();

    if (hiding)
        setVisible (false);
    else
        showNow();
}

void TooltipLayer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto radius = theme.menuCornerRadius;

    juce::Path box;
    // The inset of 6 leaves room for the shadow inside the component's own bounds.
    box.addRoundedRectangle (6.0f, 6.0f, juce::jmax (w - 12.0f, 0.0f), juce::jmax (h - 12.0f, 0.0f), radius);
    shadow.render (g, box);
    g.setColour (theme.controlBackground);
    g.fillPath (box);

    g.setColour (theme.controlOutline);
    g.drawRoundedRectangle (6.5f, 6.5f, juce::jmax (w - 13.0f, 0.0f), juce::jmax (h - 13.0f, 0.0f), radius,
                            1.0f);

    g.setColour (theme.textMuted);
    g.setFont (bodyFont (textHeight));
    g.drawFittedText (
        shownText,
        juce::Rectangle<int> (14, 10, juce::jmax (getWidth() - 28, 0), juce::jmax (getHeight() - 20, 0)),
        juce::Justification::centredLeft, juce::jmax (lineCount, 3));
}

void TooltipLayer::setClock (Clock* newClock)
{
    // A pending delay is dropped, not moved to the new clock; the old clock has to be stopped
    // while the layer still points to it.
    stopDelay();
    clock = newClock;
}

void TooltipLayer::startDelay (int milliseconds)
{
    if (clock != nullptr)
        clock->start (milliseconds);
    else
        startTimer (milliseconds);
}

void TooltipLayer::stopDelay()
{
    if (clock != nullptr)
        clock->stop();
    stopTimer();
}

} // namespace qv::gui
