#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <random>

// These tests load the built bundles through JUCE's own plug-in hosting, the way a DAW does.

namespace
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

/** Loads the built plug-in of the given format; the format object must outlive the instance. */
struct LoadedPlugin
{
    explicit LoadedPlugin (Format f)
    {
        juce::OwnedArray<juce::PluginDescription> types;

        if (f == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            format->findAllTypesForFile (types, QV_VST3_BUNDLE);
        }
        else
        {
            format = std::make_unique<juce::LV2PluginFormat>();
            const juce::File bundle (QV_LV2_BUNDLE);
            for (const auto& uri : format->searchPathsForPlugins (
                     juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false))
                format->findAllTypesForFile (types, uri);
        }

        if (types.isEmpty())
        {
            error = "no plug-in type found";
            return;
        }

        description = *types[0];
        instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

class PluginHost : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        plugin = std::make_unique<LoadedPlugin> (GetParam());
        ASSERT_NE (plugin->instance, nullptr) << formatName (GetParam()) << ": " << plugin->error;
    }

    juce::AudioPluginInstance& instance() { return *plugin->instance; }

    std::unique_ptr<LoadedPlugin> plugin;
};

bool isCleanSample (float x)
{
    return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL);
}
} // namespace

TEST_P (PluginHost, identity)
{
    EXPECT_EQ (plugin->description.name, "QvCompressor");
    EXPECT_EQ (plugin->description.manufacturerName, "qvtone");
    EXPECT_EQ (plugin->description.version, "1.1.2");
    EXPECT_FALSE (plugin->description.isInstrument);
    EXPECT_FALSE (instance().acceptsMidi());
    EXPECT_EQ (instance().getLatencySamples(), 0);
    if (GetParam() == Format::vst3)
        EXPECT_EQ (plugin->description.category, "Fx|Dynamics");
}

TEST_P (PluginHost, nineParametersInHostOrderWithBypassLast)
{
    const char* names[] = {"Threshold",   "Ratio", "Attack",    "Release", "Makeup",
                           "Auto Makeup", "Mix",   "SC Filter", "Bypass"};
    const auto& params = instance().getParameters();
    ASSERT_EQ (params.size(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (instance().getBypassParameter(), params[8]);

        const char* texts[] = {"-18.0 dB", "4.0:1", "10 ms", "150 ms", "0.0 dB", nullptr, "100 %", "off"};
        for (int i = 0; i < 8; ++i)
            if (texts[i] != nullptr)
                EXPECT_EQ (params[i]->getCurrentValueAsText(), texts[i]) << names[i];
    }
}

TEST_P (PluginHost, busLayouts)
{
    using Set = juce::AudioChannelSet;
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        {Set::stereo(), Set::stereo(), true},
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::mono(), false},
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance().checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_P (PluginHost, processesCleanlyAtEveryRateAndBlockSize)
{
    auto& p = instance();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::MidiBuffer midi;

    // Compress hard so the whole signal path is busy.
    p.getParameters()[0]->setValueNotifyingHost (0.3f);
    p.getParameters()[1]->setValueNotifyingHost (0.8f);

    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (const int block : {1, 32, 441, 1024, 4096})
        {
            p.releaseResources();
            p.setRateAndBufferSizeDetails (rate, block);
            p.prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (2, block);
            const int blocks = juce::jmax (4, 8192 / block);
            for (int b = 0; b < blocks; ++b)
            {
                const float level = (b % 4 == 3) ? 1.0e-30f : 0.9f; // includes near-denormal input
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, level * noise (rng));
                p.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE (isCleanSample (buffer.getSample (ch, i)))
                            << "rate " << rate << " block " << block << " value " << buffer.getSample (ch, i);
            }
        }
    }
}

TEST_P (PluginHost, stateRestoresEveryValueWithStableBytes)
{
    auto& p = instance();
    const auto& params = p.getParameters();

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* param : params)
        param->setValueNotifyingHost (unit (rng));

    std::vector<float> saved;
    for (auto* param : params)
        saved.push_back (param->getValue());

    juce::MemoryBlock state;
    p.getStateInformation (state);

    for (auto* param : params)
        param->setValueNotifyingHost (unit (rng));

    p.setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (params[i]->getValue(), saved[(size_t) i], 1.0e-6f) << params[i]->getName (100);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    EXPECT_EQ (again, state);
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginHost, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
