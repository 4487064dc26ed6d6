#include "CompressorKernel.h"

#include "CrestFactor.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

/** The output stays finite even where makeup pushes a huge finite sample past the float range. */
inline float limitToFinite (float x) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    return std::min (std::max (x, -largest), largest);
}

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

} // namespace

CompressorKernel::CompressorKernel()
{
    // Fixed for the life of the path: the knee, which side of each follower attacks, the RMS mode.
    gainComputer.setKneeWidth (GainComputer::defaultKneeDb);
    fastGainEnvelope.setAttackWhenFalling (true);
    slowGainEnvelope.setAttackWhenFalling (true);
    rmsDetector.setRmsMode (true);
}

void CompressorKernel::prepare (double newSampleRate, const Settings& settings) noexcept
{
    sampleRate = newSampleRate;
    detectorFilter.prepare (sampleRate, settings.detectorHighPassHz);

    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->setSampleRate (sampleRate);
    peakDetector.setTimes (0.5, 50.0);
    rmsDetector.setTimes (5.0, 200.0);

    makeupSmoother.reset (sampleRate, rampSeconds);
    mixSmoother.reset (sampleRate, rampSeconds);
    reset (settings);
}

void CompressorKernel::reset (const Settings& settings) noexcept
{
    current = settings;
    detectorFilter.reset (settings.detectorHighPassHz);
    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->reset();

    gainComputer.setThreshold (settings.thresholdDb);
    gainComputer.setRatio (settings.ratio);
    makeupSmoother.setCurrentAndTargetValue (settings.makeupGain);
    mixSmoother.setCurrentAndTargetValue (settings.mix);
}

void CompressorKernel::setSettings (const Settings& settings) noexcept
{
    current = settings;
    gainComputer.setThreshold (settings.thresholdDb);
    gainComputer.setRatio (settings.ratio);

    const double attackMs = settings.attackMs;
    fastGainEnvelope.setTimes (attackMs, limitReleaseMs (settings.releaseMs * 0.5));
    slowGainEnvelope.setTimes (attackMs, limitReleaseMs (settings.releaseMs * 3.0));

    detectorFilter.setParameter (settings.detectorHighPassHz);

    makeupSmoother.setTargetValue (settings.makeupGain);
    mixSmoother.setTargetValue (settings.mix);
}

bool CompressorKernel::stateIsFinite() const noexcept
{
    return detectorFilter.isFinite() && std::isfinite (fastGainEnvelope.getState()) &&
           std::isfinite (slowGainEnvelope.getState()) && std::isfinite (peakDetector.getState()) &&
           std::isfinite (rmsDetector.getState());
}

float CompressorKernel::process (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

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

    // A finite sample large enough to overflow the detector's power leaves its recursions non-finite
    // for good; start them over so the next block is clean.
    if (!stateIsFinite())
        reset (current);

    return std::isfinite (minGainDb) ? minGainDb : 0.0f;
}

void CompressorKernel::detectorPass (const float* left, const float* right, int n) noexcept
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

float CompressorKernel::applyPass (float* left, float* right, int n) noexcept
{
    const float tileMin = gainPass (n);
    rampPass (n);
    const bool hasGain = tileMin < 0.0f;
    outputPass (left, n, hasGain);
    if (right != nullptr)
        outputPass (right, n, hasGain);
    return tileMin;
}

QV_VECTOR_PASS void CompressorKernel::levelPass (const float* detLeft, const float* detRight, int n) noexcept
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

QV_VECTOR_PASS void CompressorKernel::envelopePass (int n) noexcept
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

QV_VECTOR_PASS void CompressorKernel::filterAndEnvelopePass (const float* nextLeft, const float* nextRight,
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

QV_VECTOR_PASS float CompressorKernel::gainPass (int n) noexcept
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

void CompressorKernel::rampPass (int n) noexcept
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

QV_VECTOR_PASS void CompressorKernel::outputPass (float* samples, int n, bool hasGain) noexcept
{
    const auto* gain = scratch.gain.data();
    const auto* makeupGain = scratch.makeupGain.data();
    const auto* mixAmount = scratch.mixAmount.data();

    // The wet part gets gain, makeup and mix; the dry part is the untouched input sample, read before
    // it is overwritten in place. The gain factors are multiplied first, so a product that overflows
    // is an infinity of the sample's sign, never 0 × infinity; the limit keeps it finite.
    if (hasGain)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float u = mixAmount[i];
            samples[i] = limitToFinite (x * (gain[i] * makeupGain[i] * u) + (1.0f - u) * x);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float u = mixAmount[i];
            samples[i] = limitToFinite (x * (makeupGain[i] * u) + (1.0f - u) * x);
        }
    }
}

} // namespace qv::plugins::qvcompressor
