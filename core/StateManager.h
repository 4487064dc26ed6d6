#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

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

    /** Writes the host state: the parameters with "stateVersion" and "editorScale" in binary
        value-tree form. Safe on any thread: it reads the parameters' atomic values and never touches
        the live tree or the undo history. */
    void saveState (juce::MemoryBlock& dest);

    /** Restores a state written by saveState; empty, foreign or damaged data changes nothing.
        Safe on any thread: the parameters take their values at once, while bringing the live tree up
        to date and clearing the undo history happen on the message thread (at once when called there).
        Children naming no current parameter are kept and written back by the next save, but set nothing. */
    void loadState (const void* data, int sizeInBytes);

    float getEditorScale() const noexcept { return editorScale.load(); }
    void setEditorScale (float newScale) noexcept;

    const int stateVersion;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

private:
    /** The link between a posted host-load finish and its state manager. It outlives the manager: a
        finish that is running holds `lock`, so a destructor on another thread (hosts may destroy a
        plug-in on their own thread) waits for it, and a finish that arrives later finds no owner. */
    struct FinishLink
    {
        std::mutex lock;
        StateManager* owner = nullptr;
    };

    /** Posts the message-thread half of a host load, unless one is already waiting. */
    void postHostLoadFinish();

    /** Makes `tree` the live state; the host hears of every change and the undo history is cleared. */
    void replaceLiveState (const juce::ValueTree& tree);

    /** Message thread: copies the parameters a host load set into the live tree and clears the
        undo history, so the load can never be undone. */
    void finishHostLoad();

    /** Rewrites every stored value of a current parameter as a float-sized number, or as the
        parameter's current value where it is missing or not finite, drops repeated children of one
        parameter, appends the parameters the state lacks and leaves every other child as it was. */
    void sanitiseHostState (juce::ValueTree& tree) const;

    /** The current parameter a child of a host state names, or null. */
    juce::RangedAudioParameter* parameterNamedBy (const juce::ValueTree& child) const;

    std::atomic<float> editorScale{1.0f};
    std::unique_ptr<juce::RangedAudioParameter> missingParameter;
    std::array<juce::ValueTree, 2> slots;
    int activeSlot = 0;

    /** The host state's children in their stored order, unknown ones included; saveState fills in
        the parameters' values. Guarded by hostLayoutLock, never part of the live tree. */
    juce::ValueTree hostLayout;
    juce::CriticalSection hostLayoutLock;
    std::shared_ptr<FinishLink> finishLink = std::make_shared<FinishLink>();
    std::atomic<bool> finishPosted{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateManager)
};

} // namespace qv::core
