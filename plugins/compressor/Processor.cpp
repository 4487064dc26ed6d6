#include "Processor.h"

#include "CrestFactor.h"
#include "Definition.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor
{

namespace
{
constexpr float levelFloorDb = -120.0f;
constexpr float silentGainDb = -100.0f; // at or below this a gain is taken as 0
constexpr double rampSeconds = 0.03;

/** Gain-envelope release times are kept within 20 … 2000 ms. */
double limitReleaseMs (double ms) noexcept
{
    return ms < 20.0 ? 20.0 : std::min (ms, 2000.0);
}

/** Linear peak of a block, as the larger of -min and max. */
float blockPeak (const float* samples, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, n);
    return std::max (-range.getStart(), range.getEnd());
}

/** Root of the mean square of a block, summed in double precision. */
float blockRms (const float* samples, int n) noexcept
{
    double sums[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += (double) samples[i + k] * (double) samples[i + k];
    for (; i < n; ++i)
        sums[0] += (double) samples[i] * (double) samples[i];
    return (float) std::sqrt ((sums[0] + sums[1] + sums[2] + sums[3]) / (double) n);
}
} // namespace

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

    gainComputer.setKneeWidth (GainComputer::defaultKneeDb);
    fastGainEnvelope.setAttackWhenFalling (true);
    slowGainEnvelope.setAttackWhenFalling (true);
    rmsDetector.setRmsMode (true);
}

Processor::~Processor() = default;

std::atomic<float>* Processor::rawValue (const juce::String& id)
{
    static std::atomic<float> missing{0.0f};
    if (auto* value = getStateManager().apvts.getRawParameterValue (id))
        return value;
    return &missing;
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void Processor::prepareDsp (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    detectorFilter.prepare (sampleRate, scHpf->load());

    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->setSampleRate (sampleRate);
    peakDetector.setTimes (0.5, 50.0);
    rmsDetector.setTimes (5.0, 200.0);
    fastGainEnvelope.setAttackWhenFalling (true);
    slowGainEnvelope.setAttackWhenFalling (true);
    peakDetector.setAttackWhenFalling (false);
    rmsDetector.setAttackWhenFalling (false);
    peakDetector.setRmsMode (false);
    rmsDetector.setRmsMode (true);

    makeupSmoother.reset (sampleRate, rampSeconds);
    mixSmoother.reset (sampleRate, rampSeconds);
    resetDspState();

    bypassCrossfader.prepare (sampleRate, maximumBlockSize, rampSeconds);

    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void Processor::resetDspState() noexcept
{
    detectorFilter.reset (scHpf->load());
    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->reset();

    gainComputer.setRatio (ratio->load());
    makeupSmoother.setCurrentAndTargetValue (makeupTargetGain());
    mixSmoother.setCurrentAndTargetValue (mix->load() * 0.01f);
}

bool Processor::dspStateIsFinite() const noexcept
{
    return detectorFilter.isFinite() && std::isfinite (fastGainEnvelope.getState()) &&
           std::isfinite (slowGainEnvelope.getState()) && std::isfinite (peakDetector.getState()) &&
           std::isfinite (rmsDetector.getState());
}

float Processor::makeupTargetGain() const noexcept
{
    float m = makeup->load();
    if (autoMakeup->load() > 0.5f)
        m -= (1.0f - 1.0f / gainComputer.getRatio()) * threshold->load() * 0.5f;
    return m > silentGainDb ? std::pow (10.0f, m * 0.05f) : 0.0f;
}

void Processor::applyBlockSettings() noexcept
{
    const float attackMs = attack->load();
    const float releaseMs = release->load();

    gainComputer.setThreshold (threshold->load());
    gainComputer.setRatio (ratio->load());
    gainComputer.setKneeWidth (GainComputer::defaultKneeDb);

    fastGainEnvelope.setTimes (attackMs, limitReleaseMs (releaseMs * 0.5));
    slowGainEnvelope.setTimes (attackMs, limitReleaseMs (releaseMs * 3.0));

    detectorFilter.setParameter (scHpf->load());

    makeupSmoother.setTargetValue (makeupTargetGain());
    mixSmoother.setTargetValue (mix->load() * 0.01f);
}

//==============================================================================
void Processor::processDsp (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int numChannels = std::min (2, buffer.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    publishLevels (meterFeed.input, buffer, numChannels);
    bypassCrossfader.beginBlock (buffer, numChannels, isBypassed());
    applyBlockSettings();

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    float minGainDb = 0.0f;
    for (int start = 0; start < n; start += tileSize)
        processTile (left + start, right != nullptr ? right + start : nullptr, std::min (tileSize, n - start),
                     minGainDb);

    // A NaN or infinity that reached the detector leaves its recursions non-finite for good;
    // start them over so the next block is clean.
    if (!dspStateIsFinite())
        resetDspState();

    if (std::isfinite (minGainDb))
        for (auto& slot : meterFeed.gainReductionDb)
            core::meter::lowerTo (slot, minGainDb);

    publishLevels (meterFeed.output, buffer, numChannels);
    bypassCrossfader.endBlock (buffer, numChannels);
}

void Processor::processTile (float* left, float* right, int n, float& minGainDb) noexcept
{
    // The detector reads the filtered copy while the side-chain filter is (fading) on, else the input.
    const float* detLeft = left;
    const float* detRight = right != nullptr ? right : left;
    if (detectorFilter.process (left, right, scratch.detectorLeft.data(), scratch.detectorRight.data(), n))
    {
        detLeft = scratch.detectorLeft.data();
        detRight = right != nullptr ? scratch.detectorRight.data() : detLeft;
    }

    levelPass (detLeft, detRight, n);
    envelopePass (n);
    const float tileMin = gainPass (n);
    minGainDb = std::min (minGainDb, tileMin);
    rampPass (n);
    const bool hasGain = tileMin < 0.0f;
    outputPass (left, n, hasGain);
    if (right != nullptr)
        outputPass (right, n, hasGain);
}

void Processor::levelPass (const float* detLeft, const float* detRight, int n) noexcept
{
    const float t = gainComputer.getThreshold();
    const float slope = gainComputer.getSlope();
    const float knee = gainComputer.getKneeWidth();
    auto* peakLevel = scratch.peakLevel.data();
    auto* power = scratch.power.data();
    auto* gainDb = scratch.fastGainDb.data();

    for (int i = 0; i < n; ++i)
    {
        const float l = detLeft[i];
        const float s = detRight[i];
        const float a = std::max (std::abs (l), std::abs (s));
        const float level = std::max (FastMath::decibels (a), levelFloorDb);

        peakLevel[i] = a;
        power[i] = (l * l + s * s) * 0.5f;
        gainDb[i] = GainComputer::gainDb (level, t, slope, knee);
    }
}

void Processor::envelopePass (int n) noexcept
{
    // The four recursions run side by side; everything else is done by the vectorised passes.
    float peak = peakDetector.getState();
    float meanSquare = rmsDetector.getState();
    float fast = fastGainEnvelope.getState();
    float slow = slowGainEnvelope.getState();

    const float peakA = peakDetector.getAttackCoefficient(), peakR = peakDetector.getReleaseCoefficient();
    const float rmsA = rmsDetector.getAttackCoefficient(), rmsR = rmsDetector.getReleaseCoefficient();
    const float fastA = fastGainEnvelope.getAttackCoefficient(),
                fastR = fastGainEnvelope.getReleaseCoefficient();
    const float slowA = slowGainEnvelope.getAttackCoefficient(),
                slowR = slowGainEnvelope.getReleaseCoefficient();

    auto* peakLevel = scratch.peakLevel.data();
    auto* power = scratch.power.data();
    auto* fastDb = scratch.fastGainDb.data();
    auto* slowDb = scratch.slowGainDb.data();

    for (int i = 0; i < n; ++i)
    {
        const float d = fastDb[i];
        peak = EnvelopeFollower::step<false> (peak, peakLevel[i], peakA, peakR);
        meanSquare = EnvelopeFollower::step<false> (meanSquare, power[i], rmsA, rmsR);
        fast = EnvelopeFollower::step<true> (fast, d, fastA, fastR);
        slow = EnvelopeFollower::step<true> (slow, d, slowA, slowR);
        peakLevel[i] = peak;
        power[i] = meanSquare;
        fastDb[i] = fast;
        slowDb[i] = slow;
    }

    peakDetector.setState (peak);
    rmsDetector.setState (meanSquare);
    fastGainEnvelope.setState (fast);
    slowGainEnvelope.setState (slow);
}

float Processor::gainPass (int n) noexcept
{
    const auto* peak = scratch.peakLevel.data();
    const auto* meanSquare = scratch.power.data();
    const auto* fast = scratch.fastGainDb.data();
    const auto* slow = scratch.slowGainDb.data();
    auto* gain = scratch.gain.data();

    // Crest factor picks the release: a peaky signal leans on the fast envelope, a dense one on the slow.
    for (int i = 0; i < n; ++i)
    {
        const float w = CrestFactor::fastReleaseWeight (peak[i], EnvelopeFollower::rmsOutput (meanSquare[i]));
        gain[i] = (1.0f - w) * slow[i] + w * fast[i];
    }

    const float minGainDb = juce::FloatVectorOperations::findMinimum (gain, n);

    // No reduction anywhere in the tile: the gain stays exactly 1 and the exponential is skipped.
    if (minGainDb < 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = gain[i];
            gain[i] = g > silentGainDb ? FastMath::gainFromDecibels (g) : 0.0f;
        }
    }

    return minGainDb;
}

void Processor::rampPass (int n) noexcept
{
    auto fill = [n] (auto& smoother, float* dest)
    {
        if (smoother.isSmoothing())
            for (int i = 0; i < n; ++i)
                dest[i] = smoother.getNextValue();
        else
            std::fill (dest, dest + n, smoother.getTargetValue());
    };

    fill (makeupSmoother, scratch.makeupGain.data());
    fill (mixSmoother, scratch.mixAmount.data());
}

void Processor::outputPass (float* samples, int n, bool hasGain) noexcept
{
    const auto* gain = scratch.gain.data();
    const auto* makeupGain = scratch.makeupGain.data();
    const auto* mixAmount = scratch.mixAmount.data();

    // The wet part gets gain, makeup and mix; the dry part is the untouched input sample, read before
    // it is overwritten in place.
    if (hasGain)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float u = mixAmount[i];
            samples[i] = gain[i] * makeupGain[i] * x * u + (1.0f - u) * x;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float u = mixAmount[i];
            samples[i] = makeupGain[i] * x * u + (1.0f - u) * x;
        }
    }
}

void Processor::publishLevels (core::LevelTap& tap, const juce::AudioBuffer<float>& buffer,
                               int numChannels) noexcept
{
    if (buffer.hasBeenCleared())
        return;

    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        const float peak = blockPeak (samples, n);
        core::meter::raiseTo (tap.peak[ch], peak);
        core::meter::raiseTo (tap.rms[ch], blockRms (samples, n));
        if (peak > 1.0f)
            tap.clipped.store (true, std::memory_order_relaxed);
    }
}

} // namespace qv::plugins::qvcompressor

// Entry point the plug-in wrappers call to create the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qv::plugins::qvcompressor::Processor();
}
