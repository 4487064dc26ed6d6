/*
 * Connects a product's DSP hooks to the host: the constructor builds buses, parameter tree, state
 * and presets from one config, and the host's callbacks are then turned into hook calls. Both
 * block callbacks record who asked for bypass and go through render, which refuses blocks until
 * prepareToPlay has run, then takes the main-only or the side-chain path. Each path cuts long
 * blocks into pieces of at most maxBlockSize samples, so a product never sees more than prepareDsp
 * was told. Host state is handed to the state manager unchanged.
 */
#include "ProcessorBase.h"

#include "DiagLog.h"
#include "ParameterFactory.h"

namespace qv::core
{

ProcessorBase::BusesProperties ProcessorBase::makeBuses (const ProcessorConfig& config)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    // The side-chain bus starts disabled, so a host may run the product without one;
    // processWithSidechain checks for it in each block.
    if (config.hasSidechain)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
    return buses;
}

juce::AudioProcessorValueTreeState::ParameterLayout
ProcessorBase::assembleLayout (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                               std::vector<std::unique_ptr<juce::RangedAudioParameter>> extraParameters)
{
    // Parameter order is product, bypass, extras. Parameters are indexed in this order, so moving
    // a line shifts the indices of those behind it.
    layout.add (ParameterFactory::makeBypass());
    layout.add (extraParameters.begin(), extraParameters.end());
    return layout;
}

// Initialisation order matters here. makeBuses reads productConfig before it is moved into config;
// from then on only config holds the values. The state manager needs config.stateVersion, and the
// preset manager needs both config and the finished parameter tree, so the members must stay
// declared in that order.
ProcessorBase::ProcessorBase (ProcessorConfig productConfig,
                              juce::AudioProcessorValueTreeState::ParameterLayout productParameters,
                              std::vector<FactoryPreset> factoryPresets,
                              std::vector<std::unique_ptr<juce::RangedAudioParameter>> extraParameters)
    : juce::AudioProcessor (makeBuses (productConfig))
    , config (std::move (productConfig))
    , stateManager (*this, config.stateVersion,
                    assembleLayout (std::move (productParameters), std::move (extraParameters)))
    , presetManager (stateManager.apvts, config.name, std::move (factoryPresets), config.manufacturer)
{
    // The cast yields null when the layout has no such parameter or it is not a bool, which is why
    // isBypassed tests the pointer before reading it.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (stateManager.apvts.getParameter ("bypass"));

    auto& diag = DiagLog::get();
    diag.registerProcessor (config.manufacturer, config.name);
    diag.log ("processor CTOR %s v%s", config.name.toRawUTF8(), config.version.toRawUTF8());
}

ProcessorBase::~ProcessorBase()
{
    auto& diag = DiagLog::get();
    diag.log ("processor DTOR %s", config.name.toRawUTF8());
    // Balances registerProcessor in the constructor; the closing line is logged first, while this
    // processor is still registered.
    diag.deregisterProcessor();
}

const juce::String ProcessorBase::getName() const
{
    return config.name;
}

void ProcessorBase::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    DiagLog::get().log ("prepareToPlay sr=%.0f block=%d", sampleRate, maximumExpectedSamplesPerBlock);
    // A host value of 0 or less becomes 1. The chunk loops step by this number, so a step of 0
    // would never reach the end of a block.
    maxBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    prepareDsp (sampleRate, maxBlockSize);
    prepared = true;
}

void ProcessorBase::releaseResources()
{
    prepared = false;
    releaseDsp();
}

void ProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Every ordinary block clears the flag that a bypassed one left set. Relaxed order is enough
    // because the flag publishes no other data.
    hostBypassing.store (false, std::memory_order_relaxed);
    render (buffer, midi);
}

// A wrapper that has no bypass parameter to drive (the LV2 one, see getBypassParameter) renders the
// blocks its host's own switch bypasses through here. The product still runs, so its bypass fade
// takes the signal to the dry input without a click and the meters and the heartbeat stay alive.
void ProcessorBase::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Set before render, so isBypassed already answers true inside the product's hooks for this
    // block.
    hostBypassing.store (true, std::memory_order_relaxed);
    render (buffer, midi);
}

void ProcessorBase::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Stored ahead of the early return, so the beat also advances for blocks that are not
    // rendered.
    DiagLog::get().storeAudioBeat();

    if (!prepared || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    if (config.hasSidechain)
        processWithSidechain (buffer, midi);
    else
        processMainOnly (buffer, midi);

    editorWake.notify();
}

void ProcessorBase::processMainOnly (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int total = buffer.getNumSamples();

    if (total <= maxBlockSize)
    {
        if (config.acceptsMidi)
            processMidi (midi, 0, total);
        processDsp (buffer);
        return;
    }

    // With maxBlockSize 512 and 1200 samples, the chunks start at 0, 512 and 1024 and are 512, 512
    // and 176 samples long.
    for (int start = 0; start < total; start += maxBlockSize)
    {
        const int length = juce::jmin (maxBlockSize, total - start);
        // The chunk refers to the host's own samples, so what processDsp writes lands directly in
        // the block.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        length);
        // The hook gets the whole MIDI buffer plus the range of this chunk. Event positions count
        // from the start of the block, while the audio chunk counts from 0: with chunks of 512, an
        // event at 600 falls at sample 88 of the second one.
        if (config.acceptsMidi)
            processMidi (midi, start, length);
        processDsp (chunk);
    }
}

void ProcessorBase::processWithSidechain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The main output is processed in place. Main input and output have equal channel sets (see
    // isBusesLayoutSupported), so they share channels and the side-chain input lies behind them,
    // untouched by writes to main.
    auto main = getBusBuffer (buffer, false, 0);
    if (main.getNumChannels() == 0)
        return;

    // A bus that exists can still be disabled, in which case it has no channels; both tests are
    // needed.
    const bool sidechainActive = getBusCount (true) > 1 && getChannelCountOfBus (true, 1) > 0;
    auto sidechain = sidechainActive ? getBusBuffer (buffer, true, 1) : juce::AudioBuffer<float>();
    const int total = main.getNumSamples();

    int start = 0;
    do
    {
        const int length = juce::jmin (maxBlockSize, total - start);
        juce::AudioBuffer<float> mainChunk (main.getArrayOfWritePointers(), main.getNumChannels(), start,
                                            length);
        // Without an active side chain this stays a buffer with no channels, so an override of
        // processDspWithSidechain must check the channel count before reading it.
        juce::AudioBuffer<float> sideChunk;
        if (sidechainActive)
            sideChunk.setDataToReferTo (sidechain.getArrayOfWritePointers(), sidechain.getNumChannels(),
                                        start, length);
        if (config.acceptsMidi)
            processMidi (midi, start, length);
        processDspWithSidechain (mainChunk, sideChunk);
        start += length;
    } while (start < total);
}

void ProcessorBase::processDspWithSidechain (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>&)
{
    processDsp (main);
}

void ProcessorBase::processMidi (juce::MidiBuffer&, int, int) {}

void ProcessorBase::releaseDsp() {}

bool ProcessorBase::isBypassed() const noexcept
{
    return hostBypassing.load (std::memory_order_relaxed) ||
           (bypassParameter != nullptr && bypassParameter->get());
}

double ProcessorBase::getTailLengthSeconds() const
{
    return 0.0;
}
bool ProcessorBase::acceptsMidi() const
{
    return config.acceptsMidi;
}
bool ProcessorBase::producesMidi() const
{
    return false;
}
// JUCE 7's LV2 wrapper overwrites the bypass parameter from the host's "enabled" port before every
// block, which would undo each click on the editor's power switch within one block. Under LV2 the
// parameter therefore stays an ordinary one (editor, automation and state drive it), and the
// host's own switch arrives through processBlockBypassed instead.
juce::AudioProcessorParameter* ProcessorBase::getBypassParameter() const
{
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return bypassParameter;
}
bool ProcessorBase::hasEditor() const
{
    return true;
}
int ProcessorBase::getNumPrograms()
{
    return 1;
}
int ProcessorBase::getCurrentProgram()
{
    return 0;
}
void ProcessorBase::setCurrentProgram (int) {}
// Hosts list the single program by name (a nameless entry shows as a blank line in their program
// menus); it carries the product's default preset name. Host program lists never drive presets.
const juce::String ProcessorBase::getProgramName (int)
{
    const auto& factory = presetManager.getFactoryPresets();
    return factory.empty() ? juce::String ("Default") : factory.front().name;
}
void ProcessorBase::changeProgramName (int, const juce::String&) {}

void ProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    stateManager.saveState (destData);
}

void ProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    stateManager.loadState (data, sizeInBytes);
}

bool ProcessorBase::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    const auto mainOut = layouts.getMainOutputChannelSet();

    // In-place processing relies on matching main buses; a disabled main bus has size 0 and is
    // refused too.
    if (mainIn != mainOut || mainIn.size() < 1)
        return false;

    if (config.hasSidechain && layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.getChannelSet (true, 1);
        // A size of 0 means the side chain is switched off, which is accepted.
        if (side.size() > 0 && side != juce::AudioChannelSet::mono() &&
            side != juce::AudioChannelSet::stereo())
            return false;
    }

    if (config.stereoOnly)
        return mainOut == juce::AudioChannelSet::stereo();

    return mainOut == juce::AudioChannelSet::mono() || mainOut == juce::AudioChannelSet::stereo();
}

} // namespace qv::core
