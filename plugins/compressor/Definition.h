#pragma once

#include "core/FactoryPreset.h"
#include "core/ProcessorConfig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace qv::plugins::qvcompressor
{

/** What makes the compressor this product: its identity, its eight parameters in host order
    and its factory presets. */
struct Definition
{
    static core::ProcessorConfig makeConfig();
    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();
    static std::vector<core::FactoryPreset> makeFactoryPresets();

    /** Parameter ids in host order (the frame appends "bypass"). */
    static const juce::StringArray& parameterIds();
};

} // namespace qv::plugins::qvcompressor
