/*
 * Runs the compressor in place on up to two channels of each block. The constructor looks up the
 * parameters' atomics once, so processDsp only has to load them. A block passes through input
 * metering, the start of the bypass crossfade, the kernel, output metering and the end of the
 * crossfade, in that order. The kernel and crossfader take the sample rate in prepareDsp, which
 * comes before any processing.
 */
#include "Processor.h"

#include "Definition.h"
#include "Editor.h"
#include "ParameterIds.h"
#include "SignalConstants.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor
{

// The member order matters: vectorPath is declared before kernel, so it is already resolved when
// the kernel is built from it.
Processor::Processor (VectorPath path)
    : core::ProcessorBase (Definition::makeConfig(), Definition::makeParameterLayout(),
                           Definition::makeFactoryPresets(), {})
    , vectorPath (runnableVectorPath (path))
    , kernel (vectorPath)
{
    threshold = rawValue (ParameterIds::threshold);
    ratio = rawValue (ParameterIds::ratio);
    attack = rawValue (ParameterIds::attack);
    release = rawValue (ParameterIds::release);
    makeup = rawValue (ParameterIds::makeup);
    autoMakeup = rawValue (ParameterIds::autoMakeup);
    mix = rawValue (ParameterIds::mix);
    scHpf = rawValue (ParameterIds::scHpf);
}

Processor::~Processor() = default;

std::atomic<float>* Processor::rawValue (const juce::String& id)
{
    // readSettings dereferences these pointers unchecked, so an unknown id must still yield a
    // valid address.
    static std::atomic<float> missing{0.0f};
    if (auto* value = getStateManager().apvts.getRawParameterValue (id))
        return value;
    return &missing;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

//==============================================================================
void Processor::prepareDsp (double sampleRate, int maximumBlockSize)
{
    kernel.prepare (sampleRate, readSettings());
    bypassCrossfader.prepare (sampleRate, maximumBlockSize, rampSeconds);

    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

float Processor::makeupGainFor (float makeupDb, bool automatic, float thresholdDb, float ratioValue) noexcept
{
    float m = makeupDb;
    // The threshold is normally negative, so subtracting raises the gain: −18 dB at ratio 4 gives
    // 0.75 · −18 · 0.5 = −6.75, adding 6.75 dB.
    if (automatic)
        m -= (1.0f - 1.0f / std::max (ratioValue, 1.0f)) * thresholdDb * 0.5f;
    // The comparison is strict, so exactly −100 dB gives 0, as does NaN.
    return m > silentGainDb ? std::pow (10.0f, m * 0.05f) : 0.0f;
}

CompressorKernel::Settings Processor::readSettings() const noexcept
{
    CompressorKernel::Settings s;
    s.thresholdDb = threshold->load();
    s.ratio = ratio->load();
    s.attackMs = attack->load();
    s.releaseMs = release->load();
    s.makeupGain = makeupGainFor (makeup->load(), autoMakeup->load() > 0.5f, s.thresholdDb, s.ratio);
    s.mix = mix->load() * 0.01f;
    s.detectorHighPassHz = scHpf->load();
    return s;
}

//==============================================================================
void Processor::processDsp (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    takeInput (buffer, numChannels);
    // Must come before kernel.process, which overwrites the buffer the dry signal is in.
    bypassCrossfader.beginBlock (buffer, numChannels, isBypassed());
    kernel.setSettings (readSettings());

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const float minGainDb = kernel.process (left, right, n);

    for (auto& slot : meterFeed.gainReductionDb)
        core::meter::lowerTo (slot, minGainDb);

    // Measured before endBlock, so the output meter shows the kernel's result even while the
    // bypass is fading or on.
    BlockLevels output[2];
    for (int ch = 0; ch < numChannels; ++ch)
        output[ch] = BlockLevels::measure (buffer.getReadPointer (ch), n, vectorPath);
    publishLevels (meterFeed.output, output, numChannels);

    bypassCrossfader.endBlock (buffer, numChannels);
}

void Processor::takeInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // A cleared buffer holds only zeros, so there is nothing to repair and no level to raise.
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    BlockLevels input[2];
    for (int ch = 0; ch < numChannels; ++ch)
    {
        input[ch] = BlockLevels::measure (buffer.getReadPointer (ch), n, vectorPath);

        // The measurement finds a NaN or infinity for free; only then is the channel rewritten.
        if (!input[ch].finite)
        {
            BlockLevels::silenceNonFinite (buffer.getWritePointer (ch), n);
            // The first measurement included the bad samples, so its levels cannot be published.
            input[ch] = BlockLevels::measure (buffer.getReadPointer (ch), n, vectorPath);
        }
    }
    publishLevels (meterFeed.input, input, numChannels);
}

void Processor::publishLevels (core::LevelTap& tap, const BlockLevels* levels, int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        core::meter::raiseTo (tap.peak[ch], levels[ch].peak);
        core::meter::raiseTo (tap.rms[ch], levels[ch].rms);
        // Exactly 1.0 does not count as clipping.
        if (levels[ch].peak > 1.0f)
            tap.clipped.store (true, std::memory_order_relaxed);
    }
}

} // namespace qv::plugins::qvcompressor

// Entry point the plug-in wrappers call to create the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the processor.
    return new qv::plugins::qvcompressor::Processor();
}
