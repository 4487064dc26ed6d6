#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace qv::core
{

/** A compiled-in preset: a display name and plain parameter values in the parameter's own unit.
    "bypass" never appears in the values; the first preset of a product is its "Default". */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

} // namespace qv::core
