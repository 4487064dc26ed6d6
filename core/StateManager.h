#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace qv::core
{

/** The user-facing parameter state of a processor: the parameter tree "PARAMS", its undo history,
    the editor scale the host project remembers, and the two comparison slots A and B. */
class StateManager
{
public:
    StateManager (juce::AudioProcessor& processor, int stateVersion,
                  juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** Migration hook for host states older than the current version; nothing to do by default. */
    virtual void upgradeState (juce::ValueTree& state, int storedVersion);

    virtual ~StateManager();

    /** The parameter with this id, or a shared placeholder ("__missing__") that nobody reads. */
    juce::RangedAudioParameter& parameterOrPlaceholder (const juce::String& id);

    /** Starts a new, unnamed undo step. */
    void beginNewTransaction();

    /** Stores the live state in the active slot, restores the other slot if it holds one,
        and returns the new active slot (0 = A, 1 = B). */
    int toggleAB();

    int getActiveSlot() const noexcept { return activeSlot; }

    /** Writes the parameter tree with "stateVersion" and "editorScale" in binary value-tree form. */
    void saveState (juce::MemoryBlock& dest);

    /** Restores a state written by saveState; empty, foreign or damaged data changes nothing. */
    void loadState (const void* data, int sizeInBytes);

    float getEditorScale() const noexcept { return editorScale.load(); }
    void setEditorScale (float newScale) noexcept;

    const int stateVersion;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

private:
    /** Makes `tree` the live state; the host hears of every change and the undo history is cleared. */
    void replaceLiveState (const juce::ValueTree& tree);

    /** Gives every parameter whose stored value is missing or not a finite number its current value,
        so a state never resets it or poisons it. */
    void keepCurrentValuesWhereUnusable (juce::ValueTree& tree);

    std::atomic<float> editorScale{1.0f};
    std::unique_ptr<juce::RangedAudioParameter> missingParameter;
    std::array<juce::ValueTree, 2> slots;
    int activeSlot = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateManager)
};

} // namespace qv::core
