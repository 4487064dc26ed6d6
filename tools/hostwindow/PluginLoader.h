#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace qv::hostwindow
{

/** Which plug-in to load: the bundle, its format, and what identifies our plug-in in it. */
struct PluginChoice
{
    juce::String format = "vst3"; // "vst3" or "lv2"
    juce::File bundle;            // the .vst3 or .lv2 bundle
    juce::String name;            // VST3: the plug-in's name inside the bundle
    juce::String uri;             // LV2: the plug-in's URI
    double sampleRate = 48000.0;
    int blockSize = 512;
};

/** Finds exactly the chosen plug-in and creates instances of it. Other plug-ins that happen to be
    installed on the machine are never picked: VST3 matches the bundle and the name, LV2 the URI. */
class PluginLoader
{
public:
    explicit PluginLoader (PluginChoice choice);

    /** Empty when the plug-in was found; otherwise why not. */
    const juce::String& getError() const { return error; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& errorOut) const;

private:
    void findVst3();
    void findLv2();

    PluginChoice choice;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    juce::String error;
};

} // namespace qv::hostwindow
