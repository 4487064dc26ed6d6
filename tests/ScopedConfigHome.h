#pragma once

#include "ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace qv::test
{

#if JUCE_WINDOWS
inline const char* const configVariable = "APPDATA";
#else
inline const char* const configVariable = "XDG_CONFIG_HOME";
#endif

inline void setEnvironment (const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    // Wide characters, so a folder name outside the system's code page arrives unchanged; an empty
    // value removes the variable.
    _wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
#else
    if (value.isEmpty())
        unsetenv (name);
    else
        setenv (name, value.toRawUTF8(), 1);
#endif
}

/** Points the application-data folder at a fresh scratch folder for as long as it lives. */
struct ScopedConfigHome
{
    ScopedConfigHome()
        : previous (juce::SystemStats::getEnvironmentVariable (configVariable, {}))
    {
        folder = scratchRoot().getChildFile ("config").getChildFile ("home-" + juce::Uuid().toString());
        folder.createDirectory();
        setEnvironment (configVariable, folder.getFullPathName());
    }

    ~ScopedConfigHome()
    {
        setEnvironment (configVariable, previous);
        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder;
};

} // namespace qv::test
