/*
 * Loads the built VST 3, prepares it, plays one silent block and destroys it, then checks what
 * that left in the diagnostics log. The expected path is worked out here from the environment and
 * this process's id, so both must be the ones the plug-in sees. The log is read before and after,
 * and only the lines added in between are searched for the creation, preparation, destruction and
 * watchdog messages.
 */
#include "tests/DiagLogLines.h"
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX || JUCE_WINDOWS
#if JUCE_WINDOWS
#include <process.h>
#else
#include <unistd.h>
#endif

// The built VST 3 keeps one diagnostics log per host process in the user's application-data folder:
// $XDG_CONFIG_HOME (else ~/.config), on Windows %APPDATA%, / "Qv Audio" / "diag" /
// "QvCompressor-<pid>.log".

using qv::test::messagesOf;

namespace
{
juce::File expectedLogFile()
{
#if JUCE_WINDOWS
    // The host test points APPDATA at its own folder.
    return juce::File (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}))
        .getChildFile ("Qv Audio/diag/QvCompressor-" + juce::String ((int) ::_getpid()) + ".log");
#else
    // An empty or relative variable is passed over: with XDG_CONFIG_HOME set to conf and HOME to
    // /home/u, the result lies under /home/u/.config.
    auto appData = juce::File();
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        appData = juce::File (xdg);
    else if (home.isNotEmpty() && juce::File::isAbsolutePath (home))
        appData = juce::File (home).getChildFile (".config");

    return appData.getChildFile ("Qv Audio/diag/QvCompressor-" + juce::String ((int) ::getpid()) + ".log");
#endif
}

} // namespace

TEST (DiagLogHost, vst3LogsItsLifeAndWatchdogIntoTheApplicationDataFolder)
{
    const auto log = expectedLogFile();
    const auto linesBefore = messagesOf (log).size();

    {
        // Declared before the instance, so it is destroyed after it. The end of this block
        // destroys the instance, which the DTOR line depends on.
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, QV_VST3_BUNDLE);
        ASSERT_FALSE (types.isEmpty());

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        instance->setRateAndBufferSizeDetails (48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        instance->releaseResources();
    }

    ASSERT_TRUE (log.existsAsFile()) << log.getFullPathName();
    auto messages = messagesOf (log);
    messages.removeRange (0, linesBefore);

    const auto ctor = messages.indexOf ("processor CTOR QvCompressor v" QV_VERSION);
    const auto started = messages.indexOf ("watchdog started");
    // From here each search starts at the line found before it, and a missing line gives -1, which
    // fails the comparisons below. The started line only has to exist; its place is not compared.
    const auto prepare = messages.indexOf ("prepareToPlay sr=48000 block=512", false, ctor);
    const auto dtor = messages.indexOf ("processor DTOR QvCompressor", false, prepare);
    const auto stopped = messages.indexOf ("watchdog stopped", false, dtor);

    EXPECT_GE (ctor, 0) << messages.joinIntoString ("\n");
    EXPECT_GE (started, 0);
    EXPECT_GT (prepare, ctor);
    EXPECT_GT (dtor, prepare);
    EXPECT_GT (stopped, dtor);
}

#endif
