#pragma once

#include "FactoryPreset.h"
#include "MeterFeed.h"
#include "PresetManager.h"
#include "ProcessorConfig.h"
#include "StateManager.h"
#include "WakeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv::core
{

/** The audio-processor frame every product is built on: identity, buses and their rules, the parameter
    tree with the shared "bypass" switch, state and preset managers, chunking of long host blocks,
    denormal protection, host state and the diagnostics registration. A product implements the DSP
    hooks and createEditor. */
class ProcessorBase : public juce::AudioProcessor
{
public:
    ProcessorBase (ProcessorConfig config,
                   juce::AudioProcessorValueTreeState::ParameterLayout productParameters,
                   std::vector<FactoryPreset> factoryPresets,
                   std::vector<std::unique_ptr<juce::RangedAudioParameter>> extraParameters);
    ~ProcessorBase() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    const ProcessorConfig& getConfig() const noexcept { return config; }
    StateManager& getStateManager() noexcept { return stateManager; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    bool isPrepared() const noexcept { return prepared; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** The "bypass" parameter in every host, or null when the layout has none. Editors and views
        read the switch through this: getBypassParameter() hides it from the LV2 wrapper. */
    juce::AudioParameterBool* getBypassSwitch() const noexcept { return bypassParameter; }

    /** True while the "bypass" parameter is on or the host renders this block as bypassed; a layout
        without the parameter is bypassed only by the host. */
    bool isBypassed() const noexcept;

    /** Notified after every rendered block, so a resting editor wakes with the first block. */
    WakeSignal& getEditorWake() noexcept { return editorWake; }

    /** Keeps an object (the editor's typeface cache) alive for as long as this processor lives. */
    std::shared_ptr<void> typefaceHold;

protected:
    virtual void prepareDsp (double sampleRate, int maximumBlockSize) = 0;
    virtual void processDspWithSidechain (juce::AudioBuffer<float>& main,
                                          juce::AudioBuffer<float>& sidechain);
    virtual void processDsp (juce::AudioBuffer<float>& buffer) = 0;
    virtual void processMidi (juce::MidiBuffer& midi, int startSample, int numSamples);
    virtual void releaseDsp();

    juce::AudioParameterBool* bypassParameter = nullptr;

private:
    static BusesProperties makeBuses (const ProcessorConfig& config);
    static juce::AudioProcessorValueTreeState::ParameterLayout
    assembleLayout (juce::AudioProcessorValueTreeState::ParameterLayout productParameters,
                    std::vector<std::unique_ptr<juce::RangedAudioParameter>> extraParameters);

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processMainOnly (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processWithSidechain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    const ProcessorConfig config;
    StateManager stateManager;
    PresetManager presetManager;
    bool prepared = false;
    int maxBlockSize = 512;
    std::atomic<bool> hostBypassing{false};
    WakeSignal editorWake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
};

} // namespace qv::core
