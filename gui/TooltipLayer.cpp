#include "TooltipLayer.h"

namespace qv::gui
{

TooltipLayer::TooltipLayer (const Theme& t)
    : theme (t)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

TooltipLayer::~TooltipLayer() = default;

void TooltipLayer::requestTip (juce::Component& newTarget, const juce::String& key)
{
    target = &newTarget;
    tipText = i18n::translate (language, key);
    hiding = false;
}

void TooltipLayer::hideSoon()
{
    target = nullptr;
    hiding = true;
}

void TooltipLayer::setHelpMode (bool shouldBeOn)
{
    helpMode = shouldBeOn;
}

void TooltipLayer::showNow() {}

void TooltipLayer::timerCallback()
{
    stopDelay();
}

void TooltipLayer::paint (juce::Graphics&) {}

void TooltipLayer::setClock (Clock* newClock)
{
    clock = newClock;
}

void TooltipLayer::startDelay (int ms)
{
    if (clock != nullptr)
        clock->start (ms);
    else
        startTimer (ms);
}

void TooltipLayer::stopDelay()
{
    if (clock != nullptr)
        clock->stop();
    stopTimer();
}

} // namespace qv::gui
