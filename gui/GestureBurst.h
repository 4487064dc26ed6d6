#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{

/** A run of quick changes to one parameter (wheel notches, key presses) that the host sees as one
    gesture and the undo history keeps as one step.

    The first change begins the gesture and a new undo step; every change reaches the host at once;
    the burst ends when no change came for gapMs, when end() is called or when it is destroyed. */
class GestureBurst : private juce::Timer
{
public:
    /** Changes closer together than this belong to one burst. */
    static constexpr int gapMs = 400;

    GestureBurst() = default;
    ~GestureBurst() override;

    void bind (core::StateManager& stateManager, juce::RangedAudioParameter& parameter);
    bool isBound() const noexcept { return parameter != nullptr; }

    /** Sets the parameter to a plain value as part of the burst, beginning one when none runs. */
    void setValue (float plainValue);

    /** Ends a running burst now: its gesture and its undo step. */
    void end();

    bool isActive() const noexcept { return active; }

    /** A single change outside any burst: one gesture and one undo step of its own. */
    static void setAsOneStep (core::StateManager& stateManager, juce::RangedAudioParameter& parameter,
                              float plainValue);

private:
    void timerCallback() override;

    core::StateManager* stateManager = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (GestureBurst)
};

} // namespace qv::gui
