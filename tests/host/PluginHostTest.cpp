#include "tests/ProcessingBattery.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The VST 3 interfaces a host reads programs through; their definitions come with JUCE's VST 3 host.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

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

/** The bundle a test loads: the built one, or an installed one named by QV_HOSTTEST_VST3 or
    QV_HOSTTEST_LV2 (the package tests load the plug-in from where a package put it). */
juce::String bundlePath (Format f)
{
    const auto installed =
        juce::SystemStats::getEnvironmentVariable (f == Format::vst3 ? "QV_HOSTTEST_VST3" : "QV_HOSTTEST_LV2", {});
    if (installed.isNotEmpty())
        return installed;
#if JUCE_PLUGINHOST_LV2
    return f == Format::vst3 ? QV_VST3_BUNDLE : QV_LV2_BUNDLE;
#else
    return QV_VST3_BUNDLE;
#endif
}

/** Loads the built plug-in of the given format, found by what identifies it: the VST 3 by its
    bundle file and name, the LV2 by its URI. Other plug-ins installed on the machine are never
    taken in its place; when ours is missing, `error` says what was looked for and where.
    The format object must outlive the instance. */
struct LoadedPlugin
{
    static constexpr const char* productName = "QvCompressor";

    explicit LoadedPlugin (Format f)
    {
        juce::OwnedArray<juce::PluginDescription> types;

        if (f == Format::vst3)
        {
            format = std::make_unique<juce::VST3PluginFormat>();
            const auto bundle = bundlePath (f);
            format->findAllTypesForFile (types, bundle);
            for (int i = types.size(); --i >= 0;)
                if (types[i]->name != productName || juce::File (types[i]->fileOrIdentifier) != juce::File (bundle))
                    types.remove (i);

            if (types.isEmpty())
                error = juce::String ("no VST 3 plug-in named ") + productName + " in " + bundle;
        }
#if JUCE_PLUGINHOST_LV2
        else
        {
            // JUCE's LV2 host keeps one world of every bundle it has seen, the system's included:
            // the bundle's folder is added to it, then the plug-in is asked for by its URI.
            format = std::make_unique<juce::LV2PluginFormat>();
            const juce::File bundle (bundlePath (f));
            format->searchPathsForPlugins (
                juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            format->findAllTypesForFile (types, QV_LV2_URI);
            for (int i = types.size(); --i >= 0;)
                if (types[i]->fileOrIdentifier != QV_LV2_URI)
                    types.remove (i);

            if (types.isEmpty())
                error = juce::String ("no LV2 plug-in with URI ") + QV_LV2_URI + " (bundle " +
                        bundle.getFullPathName() + ")";
        }
#endif

        if (types.size() != 1)
        {
            if (types.size() > 1)
                error = "more than one plug-in type matches";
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

/** The program names a VST 3 host finds in the plug-in's unit information, every list's in order: what
    program menus and validators read. (JUCE's own host lists programs only behind a program-change
    parameter, which a plug-in with a single program does not have.) */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance)
{
    using namespace Steinberg;
    juce::StringArray names;

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<FUnknown*> (client.getIComponentPtr());
        }
        FUnknown* component = nullptr;
    } visitor;
    instance.getExtensions (visitor);
    auto* component = visitor.component;

    Vst::IUnitInfo* units = nullptr;
    if (component == nullptr ||
        component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != kResultOk ||
        units == nullptr)
        return names;

    for (int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Vst::ProgramListInfo list{};
        if (units->getProgramListInfo (i, list) != kResultOk)
            continue;

        for (int32 k = 0; k < list.programCount; ++k)
        {
            Vst::String128 name{};
            if (units->getProgramName (list.id, k, name) != kResultOk)
                names.add ("<no answer>");
            else
                names.add (juce::String (juce::CharPointer_UTF16 (
                    reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

/** Lets the plug-in's and the host's asynchronous parameter updates arrive, as a DAW's idle loop does. */
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
} // namespace

TEST_P (PluginHost, identity)
{
    EXPECT_EQ (plugin->description.name, "QvCompressor");
    EXPECT_EQ (plugin->description.manufacturerName, "qvtone");
    if (GetParam() == Format::vst3) // an LV2 description carries no version text
        EXPECT_EQ (plugin->description.version, QV_VERSION);
    EXPECT_FALSE (plugin->description.isInstrument);
    EXPECT_FALSE (instance().acceptsMidi());
    EXPECT_EQ (instance().getLatencySamples(), 0);
    if (GetParam() == Format::vst3)
        EXPECT_EQ (plugin->description.category, "Fx|Dynamics");
}

// Hosts build their program menus from this list: one entry, and it has a name.
TEST_P (PluginHost, oneNamedProgram)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "only the VST 3 publishes a program list";
    EXPECT_EQ (vst3ProgramNames (instance()), juce::StringArray ("Default"));
}

TEST_P (PluginHost, nineParametersInHostOrderWithBypassLast)
{
    const juce::StringArray names{"Threshold",   "Ratio", "Attack",    "Release", "Makeup",
                                  "Auto Makeup", "Mix",   "SC Filter", "Bypass"};
    const auto& params = instance().getParameters();

    juce::StringArray seen;
    for (auto* param : params)
        seen.add (param->getName (100));

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 host lists properties by name and adds the bundle's own host-bypass port.
        auto expected = names;
        expected.add ("Bypass");
        expected.sort (false);
        seen.sort (false);
        EXPECT_EQ (seen, expected) << seen.joinIntoString (", ");
        return;
    }

    EXPECT_EQ (seen, names) << seen.joinIntoString (", ");

    if (GetParam() == Format::vst3)
    {
        ASSERT_EQ (params.size(), 9);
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
        // LV2 ports are fixed in the bundle's description: it offers the stereo layout only.
        if (GetParam() == Format::lv2 && c.in == Set::mono())
            continue;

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
    // The host records rate and block size itself in prepareToPlay.
    const auto failure =
        qv::test::runProcessingBattery (p, [&p] (double rate, int block) { p.prepareToPlay (rate, block); });
    EXPECT_TRUE (failure.isEmpty()) << failure;
}

TEST_P (PluginHost, stateRestoresEveryValueWithStableBytes)
{
    auto& p = instance();
    const auto& params = p.getParameters();
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // Parameter changes travel to the plug-in with the next processed block, as in a DAW.
    auto randomiseAndPlay = [&]
    {
        for (int i = 0; i < params.size() - 1; ++i) // bypass stays off
            params[i]->setValueNotifyingHost (unit (rng));
        buffer.clear();
        p.processBlock (buffer, midi);
        settle();
    };

    auto restore = [&] (const juce::MemoryBlock& state)
    {
        p.setStateInformation (state.getData(), (int) state.getSize());
        buffer.clear();
        p.processBlock (buffer, midi); // LV2 reports restored values through its output events
        settle();
        std::vector<float> values;
        for (auto* param : params)
            values.push_back (param->getValue());
        return values;
    };

    randomiseAndPlay();
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto expected = restore (state); // the values as the plug-in snapped them to its steps

    randomiseAndPlay();
    int changed = 0;
    for (int i = 0; i < params.size(); ++i)
        changed += params[i]->getValue() != expected[(size_t) i] ? 1 : 0;
    ASSERT_GT (changed, 4) << "the values moved away before the restore";

    const auto restored = restore (state);
    // A host may keep its own unsnapped copy of a value the plug-in rounded to its step, so the values
    // are compared as the plug-in displays them; the saved bytes below are compared exactly.
    // (An LV2 host shows bare numbers, so there a rounding step's worth of difference is allowed.)
    for (int i = 0; i < params.size(); ++i)
    {
        const auto shown = params[i]->getText (restored[(size_t) i], 100);
        const auto wanted = params[i]->getText (expected[(size_t) i], 100);
        if (GetParam() == Format::lv2)
            EXPECT_NEAR (shown.getDoubleValue(), wanted.getDoubleValue(),
                         0.005 * std::abs (wanted.getDoubleValue()) + 1.0e-3)
                << params[i]->getName (100);
        else
            EXPECT_EQ (shown, wanted) << params[i]->getName (100);
    }

    juce::MemoryBlock again;
    p.getStateInformation (again);
    EXPECT_EQ (again, state) << "a restored state saves byte for byte the same";
}

#if JUCE_PLUGINHOST_LV2
#define QV_HOSTED_FORMATS Format::vst3, Format::lv2
#else // the Windows build has the VST 3 only
#define QV_HOSTED_FORMATS Format::vst3
#endif

INSTANTIATE_TEST_SUITE_P (Bundles, PluginHost, ::testing::Values (QV_HOSTED_FORMATS),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
