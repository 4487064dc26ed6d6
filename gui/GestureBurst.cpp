/*
 * Wraps parameter changes in two nested brackets: the undo step opens before the host gesture and
 * closes after it. The first setValue() opens both and later ones restart the timer, while
 * rebinding, destruction and the timer close them through end().
 */
#include "GestureBurst.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

GestureBurst::~GestureBurst()
{
    end();
}

void GestureBurst::bind (core::StateManager& sm, juce::RangedAudioParameter& p)
{
    // Must come before the pointers change, or the old parameter's gesture could no longer be
    // ended.
    end();
    stateManager = &sm;
    parameter = &p;
}

void GestureBurst::setValue (float plainValue)
{
    if (parameter == nullptr)
        return;

    if (!active)
    {
        UndoStep::begin (*stateManager);
        parameter->beginChangeGesture();
        active = true;
    }

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    startTimer (gapMs);
}

void GestureBurst::end()
{
    stopTimer();

    if (!active)
        return;

    active = false;
    parameter->endChangeGesture();
    UndoStep::end (*stateManager);
}

void GestureBurst::timerCallback()
{
    end();
}

void GestureBurst::setAsOneStep (core::StateManager& sm, juce::RangedAudioParameter& p, float plainValue)
{
    UndoStep::begin (sm);
    p.beginChangeGesture();
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    p.endChangeGesture();
    UndoStep::end (sm);
}

} // namespace qv::gui
