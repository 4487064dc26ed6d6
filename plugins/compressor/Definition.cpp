/*
 * Supplies the compressor's identity, parameter layout and factory presets as plain data.
 * parameterIds sets the order of the parameters, and the presets are matched to it by position
 * alone. The id list, the layout, the columns of Row and the value array in makeFactoryPresets
 * therefore have to change together.
 */
#include "Definition.h"

#include "ParameterIds.h"
#include "core/ParameterFactory.h"

namespace qv::plugins::qvcompressor
{

using core::ParameterFactory;

core::ProcessorConfig Definition::makeConfig()
{
    core::ProcessorConfig config;
    config.name = "QvCompressor";
    config.version = JucePlugin_VersionString;
    config.stateVersion = 2;
    // Mono layouts are accepted too; the kernel takes a null right channel for them.
    config.stereoOnly = false;
    config.hasSidechain = false;
    config.acceptsMidi = false;
    config.manufacturer = "Qv Audio";
    return config;
}

const juce::StringArray& Definition::parameterIds()
{
    namespace id = ParameterIds;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const juce::StringArray ids{id::threshold, id::ratio,      id::attack, id::release,
                                       id::makeup,    id::autoMakeup, id::mix,    id::scHpf};
    return ids;
}

juce::AudioProcessorValueTreeState::ParameterLayout Definition::makeParameterLayout()
{
    namespace id = ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Added in the order of parameterIds. The starting values repeat the "Default" preset: -18, 4,
    // 10, 150, 0, off, 100 and 20. The filter's low end of 20 Hz lies under
    // DetectorFilter::onAboveHz (20.05), so the filter is off there.
    layout.add (ParameterFactory::makeDb (id::threshold, 1, "Threshold", -60.0f, 0.0f, -18.0f),
                ParameterFactory::makeRatio (id::ratio, 1, "Ratio", 1.0f, 20.0f, 4.0f, 4.0f),
                ParameterFactory::makeMs (id::attack, 1, "Attack", 0.1f, 100.0f, 10.0f, 10.0f),
                ParameterFactory::makeMs (id::release, 1, "Release", 10.0f, 1000.0f, 150.0f, 150.0f),
                ParameterFactory::makeDb (id::makeup, 1, "Makeup", 0.0f, 24.0f, 0.0f),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID (id::autoMakeup, 1),
                                                            "Auto Makeup", false),
                ParameterFactory::makePercent (id::mix, 1, "Mix", 100.0f),
                ParameterFactory::makeHz (id::scHpf, 1, "SC Filter", 20.0f, 500.0f, 20.0f, "off"));
    return layout;
}

std::vector<core::FactoryPreset> Definition::makeFactoryPresets()
{
    // One preset in the parameters' own units: mix is a percentage here, not the kernel's 0 to 1,
    // and autoMakeup is a switch held as 0 or 1 so that it fits among the floats.
    struct Row
    {
        const char* name;
        float threshold, ratio, attack, release, makeup, autoMakeup, mix, scHpf;
    };

    // Rows with auto makeup on keep the manual makeup at 0 dB. A last column of 20 leaves the
    // detector filter off; 60 and above switch it on.
    static const Row rows[] = {
        {"Default", -18.0f, 4.0f, 10.0f, 150.0f, 0.0f, 0.0f, 100.0f, 20.0f},
        {"Vocals - Smooth", -24.0f, 2.5f, 20.0f, 250.0f, 0.0f, 1.0f, 100.0f, 20.0f},
        {"Vocals - Upfront", -28.0f, 4.0f, 5.0f, 120.0f, 0.0f, 1.0f, 100.0f, 100.0f},
        {"Vocals - Ballad Leveler", -26.0f, 2.0f, 30.0f, 400.0f, 0.0f, 1.0f, 100.0f, 20.0f},
        {"Vocals - Rap Control", -30.0f, 6.0f, 3.0f, 100.0f, 0.0f, 1.0f, 100.0f, 80.0f},
        {"Vocals - Background Tuck", -30.0f, 5.0f, 5.0f, 150.0f, 0.0f, 1.0f, 100.0f, 100.0f},
        {"Drums - Punch", -18.0f, 4.0f, 30.0f, 80.0f, 0.0f, 1.0f, 100.0f, 20.0f},
        {"Drums - Snare Crack", -16.0f, 5.0f, 40.0f, 120.0f, 0.0f, 1.0f, 100.0f, 20.0f},
        {"Drums - Glue", -16.0f, 2.0f, 30.0f, 250.0f, 1.5f, 0.0f, 100.0f, 60.0f},
        {"Drums - Parallel Smash", -35.0f, 10.0f, 1.0f, 100.0f, 8.0f, 0.0f, 40.0f, 20.0f},
        {"Drums - Room Crush", -30.0f, 12.0f, 0.5f, 60.0f, 10.0f, 0.0f, 60.0f, 20.0f},
        {"Bus - 2:1 Glue", -20.0f, 2.0f, 30.0f, 300.0f, 1.5f, 0.0f, 100.0f, 100.0f},
        {"Bus - Tight Pop Glue", -22.0f, 3.0f, 15.0f, 200.0f, 2.0f, 0.0f, 100.0f, 90.0f},
        {"Bus - Parallel Warmth", -30.0f, 5.0f, 10.0f, 200.0f, 4.0f, 0.0f, 50.0f, 80.0f},
        {"Master - Gentle 1.5:1", -24.0f, 1.5f, 30.0f, 300.0f, 1.0f, 0.0f, 100.0f, 90.0f},
        {"Master - Final Polish", -20.0f, 2.0f, 20.0f, 250.0f, 2.0f, 0.0f, 100.0f, 100.0f},
        {"Creative - Pump", -35.0f, 8.0f, 0.5f, 150.0f, 6.0f, 0.0f, 100.0f, 20.0f},
        {"Creative - Sustainer", -30.0f, 8.0f, 60.0f, 800.0f, 6.0f, 0.0f, 100.0f, 20.0f},
        {"Creative - Total Squash", -40.0f, 20.0f, 0.1f, 50.0f, 12.0f, 0.0f, 100.0f, 20.0f},
    };

    std::vector<core::FactoryPreset> presets;
    presets.reserve (std::size (rows));

    for (const auto& row : rows)
    {
        // Same order as parameterIds. Two swapped entries would still compile, since all are
        // floats. The loop below runs over the number of ids, so this array needs a value for each
        // of them.
        const float values[] = {row.threshold, row.ratio,      row.attack, row.release,
                                row.makeup,    row.autoMakeup, row.mix,    row.scHpf};
        core::FactoryPreset preset;
        // Names are decoded as UTF-8, so a row may also use characters outside ASCII.
        preset.name = juce::CharPointer_UTF8 (row.name);
        for (int i = 0; i < parameterIds().size(); ++i)
            preset.values.emplace_back (parameterIds()[i], values[i]);
        presets.push_back (std::move (preset));
    }

    return presets;
}

} // namespace qv::plugins::qvcompressor
