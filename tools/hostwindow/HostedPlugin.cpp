/*
 * Drives one hosted plug-in with its editor window, audio feed and parameters, and prints results
 * and changes as lines that carry the instance number. The constructor prepares the plug-in and
 * listens to its parameters; opening the editor and starting the signal are separate calls.
 * Changes come back through the listener callbacks, which can run on the audio thread, so the last
 * reported values are atomics. The destructor takes things down in the order feed, window,
 * listeners, plug-in resources.
 */
#include "HostedPlugin.h"

#include "LineOutput.h"

namespace qv::hostwindow
{

namespace
{
// Returns its argument so that the constructor's initialiser list can prepare the plug-in before
// the feeder receives it. This relies on instance being declared before feeder, as members are
// initialised in declaration order.
juce::AudioPluginInstance& prepared (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    return plugin;
}
} // namespace

HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> plugin, int instanceNumber,
                            juce::String title, double sampleRate, int blockSize)
    : instance (std::move (plugin))
    , number (instanceNumber)
    , windowTitle (std::move (title))
    , feeder (prepared (*instance, sampleRate, blockSize), sampleRate, blockSize)
{
    for (auto* parameter : instance->getParameters())
    {
        // Seeded with the current value, so a first callback that repeats it prints nothing. Each
        // atomic has its own allocation because atomics cannot be moved when the vector grows.
        lastReported.push_back (std::make_unique<std::atomic<float>> (parameter->getValue()));
        parameter->addListener (this);
    }
}

HostedPlugin::~HostedPlugin()
{
    feeder.stop();
    closeEditor();
    for (auto* parameter : instance->getParameters())
        parameter->removeListener (this);
    instance->releaseResources();
}

void HostedPlugin::openEditor()
{
    if (window != nullptr)
        return;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        printLine ({"error", juce::String (number), "the plug-in has no editor"});
        return;
    }

    // Instance 1 opens at 20, 20 and instance 2 at 60, 60, so that windows do not start on the
    // same spot.
    const auto offset = 20 + 40 * (number - 1);
    window = std::make_unique<EditorWindow> (windowTitle, number, std::move (editor),
                                             juce::Point<int> (offset, offset));
    window->reapplySizeWhenSteady = instance->getPluginDescription().pluginFormatName == "LV2";
    // Closing is deferred because it deletes the window, whose own closeButtonPressed() is still
    // running at this point.
    window->onCloseRequested = [this] { juce::MessageManager::callAsync ([this] { closeEditor(); }); };
}

void HostedPlugin::closeEditor()
{
    if (window == nullptr)
        return;

    window.reset();
    printLine ({"closed", juce::String (number)});
}

void HostedPlugin::resizeEditor (int width, int height)
{
    if (window != nullptr)
        window->getEditor().setSize (width, height);
}

void HostedPlugin::printGeometry()
{
    if (window != nullptr)
        window->printGeometry ("geometry");
    else
        printLine ({"geometry", juce::String (number), "none"});
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& key) const
{
    const auto& parameters = instance->getParameters();

    // A key made of digits is used as an index and not compared with ids or names; JUCE's array
    // returns null for an index out of range.
    if (key.containsOnly ("0123456789"))
        return parameters[key.getIntValue()];

    for (auto* parameter : parameters)
    {
        const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        if ((withId != nullptr && withId->getParameterID().equalsIgnoreCase (key)) ||
            parameter->getName (256).equalsIgnoreCase (key))
            return parameter;
    }

    return nullptr;
}

void HostedPlugin::setParameter (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    // A host's automation writes a whole gesture, so the plug-in records one undoable step.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    parameter.endChangeGesture();
}

void HostedPlugin::printState()
{
    // Prints directly, past the filter in parameterValueChanged(), so unchanged values appear too
    // and lastReported stays as it is.
    for (auto* parameter : instance->getParameters())
        printParameter (parameter->getParameterIndex(), parameter->getValue());

    printLine ({"audio", juce::String (number), feeder.isRunning() ? "on" : "off",
                juce::String (feeder.getBlocksProcessed()), decimal (feeder.takeOutputPeakDb(), 1)});
    printLine ({"end", juce::String (number)});
}

void HostedPlugin::setSignal (bool on)
{
    if (on)
        feeder.start();
    else
        feeder.stop();

    printLine ({"signal", juce::String (number), on ? "on" : "off"});
}

// exchange() stores the new value and returns the old one in a single step: with 0.5 known, the
// reports 0.5, 0.7, 0.7 print one line, for the first 0.7.
void HostedPlugin::parameterValueChanged (int index, float newValue)
{
    // A host reports a parameter change only when the value differs from the one it knows. The
    // plug-in side of JUCE's LV2 wrapper writes the bypass parameter from the "enabled" port on
    // every block, and JUCE's LV2 hosting passes each of those writes on as a change; a real host
    // drops such a write as no change. This listener runs on the audio thread then, so it must not
    // print once per block either.
    if (!juce::isPositiveAndBelow (index, (int) lastReported.size()) ||
        lastReported[(size_t) index]->exchange (newValue) == newValue)
        return;

    printParameter (index, newValue);
}

void HostedPlugin::parameterGestureChanged (int index, bool starting)
{
    printLine ({"gesture", juce::String (number), juce::String (index), starting ? "begin" : "end"});
}

void HostedPlugin::printParameter (int index, float value)
{
    auto* parameter = instance->getParameters()[index];
    if (parameter == nullptr)
        return;

    const auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
    // The text is made from the value passed in, and a parameter without an id gives an empty
    // field, so the later fields keep their places.
    printLine ({"param", juce::String (number), juce::String (index),
                withId != nullptr ? withId->getParameterID() : "", parameter->getName (256), decimal (value),
                parameter->getText (value, 256)});
}

} // namespace qv::hostwindow
