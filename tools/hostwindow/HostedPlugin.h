#pragma once

#include "EditorWindow.h"
#include "SignalFeeder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv::hostwindow
{

/** One loaded plug-in instance with its editor window and its audio feed. Every parameter change
    is printed as it happens: "param", instance, index, id, name, normalised value, text. */
class HostedPlugin : private juce::AudioProcessorParameter::Listener
{
public:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, int number, juce::String windowTitle,
                  double sampleRate, int blockSize);
    ~HostedPlugin() override;

    void openEditor();
    void closeEditor();
    bool hasEditor() const { return window != nullptr; }
    void resizeEditor (int width, int height);
    void printGeometry();

    /** Finds a parameter by index, id or name (case-insensitive); null if none matches. */
    juce::AudioProcessorParameter* findParameter (const juce::String& key) const;
    void setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue);
    void printState();

    void setSignal (bool on);

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    void printParameter (int index, float value);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    const int number;
    const juce::String windowTitle;
    SignalFeeder feeder;
    std::unique_ptr<EditorWindow> window;
    std::vector<std::unique_ptr<std::atomic<float>>> lastReported; // per parameter index
};

} // namespace qv::hostwindow
