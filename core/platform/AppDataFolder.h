#pragma once

#include <juce_core/juce_core.h>

namespace qv::core::platform
{

/** The user's application-data folder, where presets, settings and diagnostics live:
    %APPDATA% on Windows; $XDG_CONFIG_HOME, else ~/.config, elsewhere.
    Returns an invalid juce::File when it cannot be determined. */
juce::File applicationDataFolder();

} // namespace qv::core::platform
