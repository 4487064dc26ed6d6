/*
 * Pins down what a host sees of the compressor: its identity, parameter list, factory presets,
 * buses and latency. Each test compares Definition or a freshly built Processor with literal
 * values, so a changed id, order, default or preset count fails here.
 */
#include "plugins/compressor/Definition.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

using namespace qv::plugins::qvcompressor;

TEST (CompressorDefinition, identity)
{
    const auto config = Definition::makeConfig();
    EXPECT_EQ (config.name, "QvCompressor");
    EXPECT_EQ (config.version, "1.2.0");
    EXPECT_EQ (config.stateVersion, 2);
    EXPECT_FALSE (config.stereoOnly);
    EXPECT_FALSE (config.hasSidechain);
    EXPECT_FALSE (config.acceptsMidi);
    EXPECT_EQ (config.manufacturer, "Qv Audio");
}

TEST (CompressorDefinition, nineParametersInHostOrderWithTheirDefaultTexts)
{
    Processor p;
    // One row per parameter, in index order. A null text marks a parameter whose display text is
    // not checked.
    const struct
    {
        const char* id;
        const char* name;
        const char* text;
    } expected[] = {
        {"threshold", "Threshold", "-18.0 dB"},
        {"ratio", "Ratio", "4.0:1"},
        {"attack", "Attack", "10 ms"},
        {"release", "Release", "150 ms"},
        {"makeup", "Makeup", "0.0 dB"},
        {"autoMakeup", "Auto Makeup", nullptr},
        {"mix", "Mix", "100 %"},
        {"scHpf", "SC Filter", "off"},
        {"bypass", "Bypass", nullptr},
    };

    const auto& params = p.getParameters();
    // Must be an ASSERT: the loop below indexes nine entries whatever the list holds.
    ASSERT_EQ (params.size(), 9);
    for (int i = 0; i < 9; ++i)
    {
        // The list holds base class pointers, and the parameter ID and version hint are read
        // through the ranged type. A failed cast gives null, which the next line stops on.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[i].id);
        EXPECT_EQ (param->getName (100), expected[i].name);
        EXPECT_EQ (param->getVersionHint(), 1);
        if (expected[i].text != nullptr)
        {
            EXPECT_EQ (param->getCurrentValueAsText(), expected[i].text) << expected[i].id;
        }
    }
    // Compares addresses: the host's bypass control has to be the very object listed last.
    EXPECT_EQ (p.getBypassParameter(), params[8]);
}

TEST (CompressorDefinition, factoryPresetsAreCompleteAndStartWithTheDefaults)
{
    const auto presets = Definition::makeFactoryPresets();
    ASSERT_EQ (presets.size(), 19u);
    EXPECT_EQ (presets.front().name, "Default");
    EXPECT_EQ (presets.back().name, "Creative - Total Squash");

    juce::StringArray names;
    for (const auto& preset : presets)
    {
        // Duplicates are dropped, so the list reaches 19 entries only if no two presets share a
        // name.
        names.addIfNotAlreadyThere (preset.name);
        // Eight values against nine parameters, each stored in the order of parameterIds().
        ASSERT_EQ (preset.values.size(), 8u) << preset.name;
        for (size_t i = 0; i < preset.values.size(); ++i)
            EXPECT_EQ (preset.values[i].first, Definition::parameterIds()[(int) i]);
    }
    EXPECT_EQ (names.size(), 19) << "names are unique";

    // A new instance sits exactly at "Default".
    Processor p;
    // The raw value is in the parameter's own unit rather than 0 to 1, so preset values have to be
    // stored in that unit as well.
    for (const auto& [id, value] : presets.front().values)
        EXPECT_FLOAT_EQ (p.getStateManager().apvts.getRawParameterValue (id)->load(), value) << id;

    // Read by position, which is sound because the loop above has tied each index to its parameter
    // id.
    const auto& squash = presets.back().values;
    EXPECT_FLOAT_EQ (squash[0].second, -40.0f);
    EXPECT_FLOAT_EQ (squash[1].second, 20.0f);
    EXPECT_FLOAT_EQ (squash[2].second, 0.1f);
}

TEST (CompressorDefinition, busesAndLatency)
{
    Processor p;
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    // True selects the input side, false the output side. One bus each agrees with hasSidechain
    // being false.
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}
