#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The host test owns a throw-away home and configuration folder (on Windows the application-data
// folder), so it never sees bundles the user installed in ~/.lv2 and the plug-in's own files
// (diagnostics) land where the test can read them.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto base =
        juce::File (juce::SystemStats::getEnvironmentVariable (
                        "QV_TEST_TMP", juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile ("qv_hosttest")
                                           .getFullPathName()))
            .getChildFile ("host-" + juce::String (juce::Time::currentTimeMillis()));
    const auto home = base.getChildFile ("home");
    const auto config = base.getChildFile ("config");
    home.createDirectory();
    config.createDirectory();
#if JUCE_WINDOWS
    _wputenv_s (L"APPDATA", config.getFullPathName().toWideCharPointer());
#else
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    base.deleteRecursively();
    return result;
}
