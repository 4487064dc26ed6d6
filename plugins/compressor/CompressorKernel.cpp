#include "CompressorKernel.h"

#include "plugins/compressor/kernel/Paths.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace qv::plugins::qvcompressor
{

using namespace kernel;

namespace
{
/** Gain-envelope release times are kept within 20 … 2000 ms. */
double limitReleaseMs (double ms) noexcept
{
    return ms < 20.0 ? 20.0 : std::min (ms, 2000.0);
}
} // namespace

//==============================================================================
CompressorKernel::CompressorKernel (VectorPath requestedPath)
    : path (runnableVectorPath (requestedPath))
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
    highPassBlocks.build (detectorFilter.getStateSpace());
    highPassBlocks.frequency = detectorFilter.getFilter().getFrequency();

    for (auto* follower : {&fastGainEnvelope, &slowGainEnvelope, &peakDetector, &rmsDetector})
        follower->setSampleRate (sampleRate);
    peakDetector.setTimes (0.5, 50.0);
    rmsDetector.setTimes (5.0, 200.0);
    updateLaneCoefficients();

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
    updateLaneCoefficients();

    detectorFilter.setParameter (settings.detectorHighPassHz);
    if (detectorFilter.getFilter().getFrequency() != highPassBlocks.frequency)
    {
        highPassBlocks.build (detectorFilter.getStateSpace());
        highPassBlocks.frequency = detectorFilter.getFilter().getFrequency();
    }

    makeupSmoother.setTargetValue (settings.makeupGain);
    mixSmoother.setTargetValue (settings.mix);
}

void CompressorKernel::updateLaneCoefficients() noexcept
{
    laneCoefficients =
        EnvelopeLanes::coefficientsOf (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
}

bool CompressorKernel::stateIsFinite() const noexcept
{
    return detectorFilter.isFinite() && std::isfinite (fastGainEnvelope.getState()) &&
           std::isfinite (slowGainEnvelope.getState()) && std::isfinite (peakDetector.getState()) &&
           std::isfinite (rmsDetector.getState());
}

kernel::SettledMix CompressorKernel::settledMix() const noexcept
{
    const float u = mixSmoother.getTargetValue();
    return {makeupSmoother.getTargetValue() * u, 1.0f - u};
}

float CompressorKernel::settledFactor() const noexcept
{
    const auto [wet, dry] = settledMix();
    return wet + dry;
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

//==============================================================================
float CompressorKernel::process (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return 0.0f;

#if QV_WIDE_PATH
    // The path is chosen here, once per block: each path's stages are inlined into the function that runs
    // its tiles, compiled with that path's instruction set.
    const float minGainDb =
        path == VectorPath::wide ? processWide (left, right, n) : runTiles<Narrow> (left, right, n);
#else
    const float minGainDb = runTiles<Narrow> (left, right, n);
#endif

    // A finite sample large enough to overflow the detector's power leaves its recursions non-finite for
    // good; start them over so the next block is clean.
    if (!stateIsFinite())
        reset (current);

    return std::isfinite (minGainDb) ? minGainDb : 0.0f;
}

#if QV_WIDE_PATH
QV_WIDE_TARGET QV_PATH_RUNNER float CompressorKernel::processWide (float* left, float* right, int n) noexcept
{
    return runTiles<Wide> (left, right, n);
}
#endif

template<typename Path>
QV_PATH_RUNNER float CompressorKernel::runTiles (float* left, float* right, int n) noexcept
{
    // Tiles run as a pipeline: while the envelopes of one tile run, the detector of the next one already
    // works, and on the wide path the output of the previous one is applied (see envelopePass).
    float minGainDb = 0.0f;
    int parity = 0;
    PendingOutput pending;
    detectorPass<Path> (left, right, std::min (tileSize, n), scratch.levels[0]);

    for (int start = 0; start < n; start += tileSize)
    {
        const int length = std::min (tileSize, n - start);
        const int next = start + length;
        const int nextLength = std::min (tileSize, n - next);
        const float* nextLeft = left + next;
        const float* nextRight = right != nullptr ? right + next : nullptr;
        auto& levels = scratch.levels[(size_t) parity];
        auto& nextLevels = scratch.levels[(size_t) (1 - parity)];

        // While the filter fades, the detector runs sample by sample on its own.
        const bool nextInShadow =
            nextLength > 0 && (detectorFilter.isSettledOn() || detectorFilter.isSettledOff());
        envelopePass<Path> (levels, length, nextInShadow ? nextLeft : nullptr,
                            nextInShadow ? nextRight : nullptr, nextInShadow ? nextLength : 0,
                            nextInShadow ? &nextLevels : nullptr, pending);
        if (!nextInShadow && nextLength > 0)
            detectorPass<Path> (nextLeft, nextRight, nextLength, nextLevels);

        pending = {};
        minGainDb =
            std::min (minGainDb, applyPass<Path> (left + start, right != nullptr ? right + start : nullptr,
                                                  length, pending));
        parity = 1 - parity;
    }

    if constexpr (Path::defersOutput)
    {
        if (pending.length > 0)
            Path::settledOutput (settledMix(), scratch.gain.data(), pending.left, pending.right,
                                 pending.length);
    }
    return minGainDb;
}

template<typename Path>
void CompressorKernel::detectorPass (const float* left, const float* right, int n, Levels& out) noexcept
{
    // The detector reads the filtered copy while the side-chain filter is (fading) on, else the input.
    const float* detLeft = left;
    const float* detRight = right != nullptr ? right : left;
    bool filtered = false;
    if (detectorFilter.isSettledOn())
    {
        runSettledHighPass<typename Path::HighPass> (detectorFilter, highPassBlocks, left, detRight,
                                                     scratch.detectorLeft.data(),
                                                     scratch.detectorRight.data(), n);
        filtered = true;
    }
    else
    {
        filtered = detectorFilter.process (left, right, scratch.detectorLeft.data(),
                                           scratch.detectorRight.data(), n);
    }

    if (filtered)
    {
        detLeft = scratch.detectorLeft.data();
        detRight = right != nullptr ? scratch.detectorRight.data() : detLeft;
    }
    Path::levels (gainComputer, detLeft, detRight, n, out, 0);
}

template<typename Path>
void CompressorKernel::envelopePass (const Levels& levels, int length, const float* nextLeft,
                                     const float* nextRight, int nextLength, Levels* next,
                                     const PendingOutput& pending) noexcept
{
    using Step = typename Path::Step;
    using StepAtLeastZero = typename Path::StepAtLeastZero;
    if constexpr (!std::is_same_v<Step, StepAtLeastZero>)
    {
        if (laneCoefficients.allAtLeastZero)
        {
            envelopeLoop<Path, StepAtLeastZero> (levels, length, nextLeft, nextRight, nextLength, next,
                                                 pending);
            return;
        }
    }
    envelopeLoop<Path, Step> (levels, length, nextLeft, nextRight, nextLength, next, pending);
}

template<typename Path, typename Step>
QV_STAGE void CompressorKernel::envelopeLoop (const Levels& levels, int length, const float* nextLeft,
                                              const float* nextRight, int nextLength, Levels* next,
                                              const PendingOutput& pending) noexcept
{
    EnvelopeLanes lanes (laneCoefficients, peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);
    const float* level = levels.peak.data();
    const float* power = levels.power.data();
    const float* gainDb = levels.gainDb.data();
    float* const out[] = {scratch.envelopes[0].data(), scratch.envelopes[1].data(),
                          scratch.envelopes[2].data(), scratch.envelopes[3].data()};

    // The next tile's detector: the settled filter into the detector arrays, or the input itself.
    const bool filtering = next != nullptr && detectorFilter.isSettledOn();
    const float* inRight = nextRight != nullptr ? nextRight : nextLeft;
    float* detLeft = scratch.detectorLeft.data();
    float* detRight = scratch.detectorRight.data();
    const float* levelLeft = filtering ? detLeft : nextLeft;
    const float* levelRight = filtering ? (nextRight != nullptr ? detRight : detLeft) : inRight;
    // The filter's own recursion is short (one step per block of frames); it runs ahead on its own, so the
    // loop below holds only the envelopes and the vector work.
    if (filtering)
        runSettledHighPass<typename Path::HighPass> (detectorFilter, highPassBlocks, nextLeft, inRight,
                                                     detLeft, detRight, nextLength);

    // nextLength <= length: only the last tile of a block is shorter, and it has no next tile.
    const Curve curve (gainComputer);
    const int inSteps = next != nullptr ? nextLength - nextLength % pipelineStep : 0;

    // The previous tile's output, a pipeline step beside each step of the envelopes; what is left runs after
    // the loop.
    const auto mix = settledMix();
    const typename Path::Output output (mix.wet, mix.dry);
    const int pendingSteps =
        std::min (pending.length - pending.length % pipelineStep, length - length % pipelineStep);
    const float* pendingGain = scratch.gain.data();

    int i = 0;
    for (; i + pipelineStep <= length; i += pipelineStep)
    {
        // This order measured fastest.
        if (i < pendingSteps)
            output.apply (pendingGain + i, pending.left + i,
                          pending.right != nullptr ? pending.right + i : nullptr);
        Step::stepEnvelopes (lanes, level, power, gainDb, out, i);
        if (i < inSteps)
            Path::levelsOfStep (levelLeft + i, levelRight + i, curve, *next, i);
    }
    for (; i + 4 <= length; i += 4)
        stepQuad<Step> (lanes, level, power, gainDb, out, i);
    for (; i < length; ++i)
        stepOne<Step> (lanes, level, power, gainDb, out, i);
    lanes.save (peakDetector, rmsDetector, fastGainEnvelope, slowGainEnvelope);

    if (next != nullptr && inSteps < nextLength)
        Path::levels (gainComputer, levelLeft + inSteps, levelRight + inSteps, nextLength - inSteps, *next,
                      inSteps);

    if constexpr (Path::defersOutput)
    {
        if (pendingSteps < pending.length)
            Path::settledOutput (settledMix(), pendingGain + pendingSteps, pending.left + pendingSteps,
                                 pending.right != nullptr ? pending.right + pendingSteps : nullptr,
                                 pending.length - pendingSteps);
    }
}

template<typename Path>
float CompressorKernel::applyPass (float* left, float* right, int n, PendingOutput& pending) noexcept
{
    const float tileMin = Path::gain (scratch, laneCoefficients, n);
    const bool ramping = makeupSmoother.isSmoothing() || mixSmoother.isSmoothing();

    // No reduction in the tile and no ramp: one factor for every sample, and a factor of 1 changes nothing.
    if (!(tileMin < 0.0f) && !ramping)
    {
        const float factor = settledFactor();
        if (factor != 1.0f)
        {
            scalePass (left, n, factor);
            if (right != nullptr)
                scalePass (right, n, factor);
        }
        return tileMin;
    }

    if constexpr (Path::defersOutput)
    {
        // Applied beside the next tile's envelopes, or after the last tile; the gains stay in the scratch
        // until the next tile's gain pass.
        if (!ramping)
        {
            pending = {left, right, n};
            return tileMin;
        }
    }

    if (ramping)
        rampPass (n);
    factorPass (scratch, settledMix(), n, tileMin < 0.0f, ramping);
    outputPass (scratch, left, n);
    if (right != nullptr)
        outputPass (scratch, right, n);
    return tileMin;
}

} // namespace qv::plugins::qvcompressor
