#include "PresetManager.h"

namespace qv::core
{

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& product,
                              std::vector<FactoryPreset> factory, const juce::String& maker)
    : apvts (state)
    , productName (product)
    , makerName (maker)
    , factoryPresets (std::move (factory))
{
}

PresetManager::~PresetManager() = default;

juce::StringArray PresetManager::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add (preset.name);
    return names;
}

} // namespace qv::core
