#pragma once

#include "FactoryPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qv::core
{

/** Factory presets compiled into the product and user presets stored as files.
    (Grows into the full preset manager: loading, saving, stepping and the clean snapshot.) */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::String& productName,
                   std::vector<FactoryPreset> factoryPresets, const juce::String& makerName);
    ~PresetManager() override;

    juce::StringArray getFactoryPresetNames() const;
    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::String productName;
    juce::String makerName;
    std::vector<FactoryPreset> factoryPresets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace qv::core
