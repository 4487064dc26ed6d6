/*
 * Resolves the chosen plug-in once, during construction, and then creates instances from the
 * description it found. The search ends in one of two ways: description is filled in and error
 * stays empty, or error holds the reason. createInstance relies on this and can be called
 * repeatedly, since the format object lives as long as the loader.
 */
#include "PluginLoader.h"

namespace qv::hostwindow
{

PluginLoader::PluginLoader (PluginChoice c)
    : choice (std::move (c))
{
    if (!choice.bundle.exists())
        error = "no bundle at " + choice.bundle.getFullPathName();
    else if (choice.format == "vst3")
        findVst3();
    else if (choice.format == "lv2")
        findLv2();
    else
        error = "unknown format " + choice.format;
}

void PluginLoader::findVst3()
{
    format = std::make_unique<juce::VST3PluginFormat>();

    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, choice.bundle.getFullPathName());

    // The match is exact, including upper and lower case, and the first hit wins.
    for (auto* type : types)
        if (type->name == choice.name)
        {
            description = *type;
            return;
        }

    error = "no plug-in named \"" + choice.name + "\" in " + choice.bundle.getFullPathName();
}

void PluginLoader::findLv2()
{
#if !JUCE_PLUGINHOST_LV2
    error = "this build hosts no LV2 plug-ins";
#else
    format = std::make_unique<juce::LV2PluginFormat>();

    // Searching the bundle's folder makes the bundle known to the LV2 world; the world may also
    // know every plug-in installed on the system, so ours is picked by its URI only.
    const auto uris = format->searchPathsForPlugins (
        juce::FileSearchPath (choice.bundle.getParentDirectory().getFullPathName()), false, false);

    if (!uris.contains (choice.uri))
    {
        error =
            "no LV2 plug-in " + choice.uri + " in " + choice.bundle.getParentDirectory().getFullPathName();
        return;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    // Here the lookup takes the URI as the identifier, where the VST3 search passes a file path.
    format->findAllTypesForFile (types, choice.uri);

    for (auto* type : types)
        if (type->fileOrIdentifier == choice.uri)
        {
            description = *type;
            return;
        }

    error = "LV2 plug-in " + choice.uri + " has no usable description";
#endif
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::createInstance (juce::String& errorOut) const
{
    // An empty error means that a search has set format and description, so format is not null
    // below this check. Otherwise the caller gets a null pointer and the stored reason.
    if (error.isNotEmpty())
    {
        errorOut = error;
        return {};
    }

    return format->createInstanceFromDescription (description, choice.sampleRate, choice.blockSize, errorOut);
}

} // namespace qv::hostwindow
