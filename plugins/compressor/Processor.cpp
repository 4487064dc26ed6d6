#include "Processor.h"

#include "Definition.h"

namespace qv::plugins::qvcompressor
{

Processor::Processor()
    : core::ProcessorBase (Definition::makeConfig(), Definition::makeParameterLayout(),
                           Definition::makeFactoryPresets(), {})
{
    threshold = rawValue ("threshold");
    ratio = rawValue ("ratio");
    attack = rawValue ("attack");
    release = rawValue ("release");
    makeup = rawValue ("makeup");
    autoMakeup = rawValue ("autoMakeup");
    mix = rawValue ("mix");
    scHpf = rawValue ("scHpf");
}

Processor::~Processor() = default;

std::atomic<float>* Processor::rawValue (const juce::String& id)
{
    static std::atomic<float> missing { 0.0f };
    if (auto* value = getStateManager().apvts.getRawParameterValue (id))
        return value;
    return &missing;
}

juce::AudioProcessorEditor* Processor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }

void Processor::prepareDsp (double, int) {}

void Processor::processDsp (juce::AudioBuffer<float>&) {}

} // namespace qv::plugins::qvcompressor

// Entry point the plug-in wrappers call to create the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new qv::plugins::qvcompressor::Processor(); }
