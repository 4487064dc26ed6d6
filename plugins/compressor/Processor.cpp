#include "Processor.h"

#include "CrestFactor.h"
#include "Definition.h"

#include "Editor.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

// The vectorised passes get an AVX2/FMA twin where the compiler can build one and the loader picks it
// at start-up on machines that have it (GCC on x86-64 Linux); elsewhere they stay SSE2. Contraction
// into fused multiply-adds is off for this file, so both twins give the same samples.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) &&                 \
    !defined(__AVX2__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QV_VECTOR_PASS __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define QV_VECTOR_PASS
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_COMPRESSOR_SSE2 1
#else
#define QV_COMPRESSOR_SSE2 0
#endif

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

/** The four envelope followers stepped together: peak detector, RMS detector (power), fast and slow
    gain envelope. Each lane selects its coefficient with a mask, so noisy input costs no mispredicted
    branches; the arithmetic is EnvelopeFollower::step's. */
struct EnvelopeLanes
{
    EnvelopeLanes (const EnvelopeFollower& peak, const EnvelopeFollower& rms, const EnvelopeFollower& fast,
                   const EnvelopeFollower& slow) noexcept
    {
#if QV_COMPRESSOR_SSE2
        state = _mm_setr_ps (peak.getState(), rms.getState(), fast.getState(), slow.getState());
        attack = _mm_setr_ps (peak.getAttackCoefficient(), rms.getAttackCoefficient(),
                              fast.getAttackCoefficient(), slow.getAttackCoefficient());
        release = _mm_setr_ps (peak.getReleaseCoefficient(), rms.getReleaseCoefficient(),
                               fast.getReleaseCoefficient(), slow.getReleaseCoefficient());
        attackWhenRising = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
#else
        const EnvelopeFollower* followers[] = {&peak, &rms, &fast, &slow};
        for (int k = 0; k < 4; ++k)
        {
            state[k] = followers[k]->getState();
            attack[k] = followers[k]->getAttackCoefficient();
            release[k] = followers[k]->getReleaseCoefficient();
        }
#endif
    }

    /** One sample; writes the four new states to out[0..3] (16-byte aligned). */
    inline void step (float level, float power, float gainDb, float* out) noexcept
    {
#if QV_COMPRESSOR_SSE2
        const __m128 x = _mm_setr_ps (level, power, gainDb, gainDb);
        const __m128 difference = _mm_sub_ps (state, x);
        const __m128 attacked = _mm_add_ps (x, _mm_mul_ps (attack, difference));
        const __m128 released = _mm_add_ps (x, _mm_mul_ps (release, difference));
        const __m128 attacking = _mm_or_ps (_mm_and_ps (attackWhenRising, _mm_cmpgt_ps (x, state)),
                                            _mm_andnot_ps (attackWhenRising, _mm_cmplt_ps (x, state)));
        state = _mm_or_ps (_mm_and_ps (attacking, attacked), _mm_andnot_ps (attacking, released));
        _mm_store_ps (out, state);
#else
        state[0] = EnvelopeFollower::step<false> (state[0], level, attack[0], release[0]);
        state[1] = EnvelopeFollower::step<false> (state[1], power, attack[1], release[1]);
        state[2] = EnvelopeFollower::step<true> (state[2], gainDb, attack[2], release[2]);
        state[3] = EnvelopeFollower::step<true> (state[3], gainDb, attack[3], release[3]);
        for (int k = 0; k < 4; ++k)
            out[k] = state[k];
#endif
    }

    void save (EnvelopeFollower& peak, EnvelopeFollower& rms, EnvelopeFollower& fast,
               EnvelopeFollower& slow) const noexcept
    {
        alignas (16) float last[4];
#if QV_COMPRESSOR_SSE2
        _mm_store_ps (last, state);
#else
        std::copy (state, state + 4, last);
#endif
        peak.setState (last[0]);
        rms.setState (last[1]);
        fast.setState (last[2]);
        slow.setState (last[3]);
    }

#if QV_COMPRESSOR_SSE2
    __m128 state, attack, release, attackWhenRising;
#else
    float state[4], attack[4], release[4];
#endif
};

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
    return new Editor (*this);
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

    // Tiles run as a two-stage pipeline: while the envelopes of one tile run, the detector filter
    // already works on the next one (see filterAndEnvelopePass).
    float minGainDb = 0.0f;
    detectorPass (left, right, std::min (tileSize, n));

    for (int start = 0; start < n; start += tileSize)
    {
        const int length = std::min (tileSize, n - start);
        const int next = start + length;
        const int nextLength = std::min (tileSize, n - next);
        const float* nextLeft = left + next;
        const float* nextRight = right != nullptr ? right + next : nullptr;

        if (nextLength > 0 && detectorFilter.isSettledOn())
        {
            filterAndEnvelopePass (nextLeft, nextRight, nextLength, length);
            const float* det = scratch.detectorLeft.data();
            levelPass (det, right != nullptr ? scratch.detectorRight.data() : det, nextLength);
        }
        else
        {
            envelopePass (length);
            if (nextLength > 0)
                detectorPass (nextLeft, nextRight, nextLength);
        }

        minGainDb = std::min (minGainDb,
                              applyPass (left + start, right != nullptr ? right + start : nullptr, length));
    }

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

void Processor::detectorPass (const float* left, const float* right, int n) noexcept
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
}

float Processor::applyPass (float* left, float* right, int n) noexcept
{
    const float tileMin = gainPass (n);
    rampPass (n);
    const bool hasGain = tileMin < 0.0f;
    outputPass (left, n, hasGain);
    if (right != nullptr)
        outputPass (right, n, hasGain);
    return tileMin;
}

QV_VECTOR_PASS void Processor::levelPass (const float* detLeft, const float* detRight, int n) noexcept
{
    const float t = gainComputer.getThreshold();
    const float slope = gainComputer.getSlope();
    const float knee = gainComputer.getKneeWidth();
    auto* peakLevel = scratch.peakLevel.data();
    auto* power = scratch.power.data();
    auto* gainDb = scratch.gainDb.data();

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

QV_VECTOR_PASS void Processor::envelopePass (int n) noexcept
{
    EnvelopeLanes lanes (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
    const float* level = scratch.peakLevel.data();
    const float* power = scratch.power.data();
    const float* gainDb = scratch.gainDb.data();
    float* out = scratch.envelopes.data();

    for (int i = 0; i < n; ++i)
        lanes.step (level[i], power[i], gainDb[i], out + 4 * i);

    lanes.save (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
}

QV_VECTOR_PASS void Processor::filterAndEnvelopePass (const float* nextLeft, const float* nextRight,
                                                      int nextLength, int length) noexcept
{
    EnvelopeLanes lanes (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
    const float* level = scratch.peakLevel.data();
    const float* power = scratch.power.data();
    const float* gainDb = scratch.gainDb.data();
    float* out = scratch.envelopes.data();

    const auto m = detectorFilter.getStateSpace();
    auto stateLeft = detectorFilter.getState (0);
    auto stateRight = detectorFilter.getState (1);
    float* detLeft = scratch.detectorLeft.data();
    float* detRight = scratch.detectorRight.data();

    // nextLength <= length: only the last tile of a block is shorter, and it has no next tile.
    int i = 0;
    if (nextRight != nullptr)
    {
        SvfFilter::StereoKernel kernel (m, stateLeft, stateRight);
        for (; i < nextLength; ++i)
        {
            kernel.tick (nextLeft[i], nextRight[i], 1.0f, detLeft[i], detRight[i]);
            lanes.step (level[i], power[i], gainDb[i], out + 4 * i);
        }
        stateLeft = kernel.getState (0);
        stateRight = kernel.getState (1);
    }
    else
    {
        for (; i < nextLength; ++i)
        {
            const float l = nextLeft[i];
            detLeft[i] = DetectorFilter::blend (l, SvfFilter::tick (m, stateLeft, l), 1.0f);
            lanes.step (level[i], power[i], gainDb[i], out + 4 * i);
        }
    }
    for (; i < length; ++i)
        lanes.step (level[i], power[i], gainDb[i], out + 4 * i);

    detectorFilter.setState (0, stateLeft);
    detectorFilter.setState (1, stateRight);
    lanes.save (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
}

QV_VECTOR_PASS float Processor::gainPass (int n) noexcept
{
    const auto* env = scratch.envelopes.data();
    auto* gain = scratch.gain.data();

    // Crest factor picks the release: a peaky signal leans on the fast envelope, a dense one on the slow.
    for (int i = 0; i < n; ++i)
    {
        const float peak = env[4 * i], meanSquare = env[4 * i + 1], fast = env[4 * i + 2],
                    slow = env[4 * i + 3];
        const float w = CrestFactor::fastReleaseWeight (peak, EnvelopeFollower::rmsOutput (meanSquare));
        gain[i] = (1.0f - w) * slow + w * fast;
    }

    const float minGainDb = juce::FloatVectorOperations::findMinimum (gain, n);

    // No reduction anywhere in the tile: the gain stays exactly 1 and the exponential is skipped.
    if (minGainDb < 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = gain[i];
            const float linear = FastMath::gainFromDecibels (g);
            gain[i] = g > silentGainDb ? linear : 0.0f;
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

QV_VECTOR_PASS void Processor::outputPass (float* samples, int n, bool hasGain) noexcept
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
