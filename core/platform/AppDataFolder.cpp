/*
 * Finds the per-user folder from environment variables, using a value only if it is an absolute
 * path.
 */
#include "AppDataFolder.h"

namespace qv::core::platform
{

juce::File applicationDataFolder()
{
#if JUCE_WINDOWS
    const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    if (appData.isNotEmpty() && juce::File::isAbsolutePath (appData))
        return juce::File (appData);
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // A relative value such as "conf" is skipped, and HOME decides instead.
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // With HOME set to /home/a this gives /home/a/.config, whether or not it exists.
    if (home.isNotEmpty() && juce::File::isAbsolutePath (home))
        return juce::File (home).getChildFile (".config");

    return {};
#endif
}

} // namespace qv::core::platform
