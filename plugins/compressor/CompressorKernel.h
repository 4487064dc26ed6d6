#pragma once

#include "DetectorFilter.h"
#include "EnvelopeFollower.h"
#include "GainComputer.h"
#include "VectorPath.h"
#include "plugins/compressor/kernel/Tile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace qv::plugins::qvcompressor
{

/** The compressor's signal path on plain sample arrays: detector high-pass with its fade, level, static
    curve, peak and RMS detectors, fast and slow gain envelopes blended by the crest factor, gain, makeup and
    mix. It knows nothing of hosts, parameters or meters; the owner hands it plain settings once per block.
    Zero latency; process never allocates. */
class CompressorKernel
{
public:
    /** Everything the path needs for one block, in plain units. */
    struct Settings
    {
        float thresholdDb = -18.0f;
        float ratio = 4.0f;
        float attackMs = 10.0f;
        float releaseMs = 150.0f;
        float makeupGain = 1.0f; // linear
        float mix = 1.0f;        // 0 = dry … 1 = wet
        float detectorHighPassHz = 20.0f;
    };

    /** The loops run on the given path where the processor runs it, else on the narrow one; the default is
        the fastest this processor runs. */
    explicit CompressorKernel (VectorPath path = bestVectorPath());

    /** Sample-rate dependent setup; settles every state for the given settings. */
    void prepare (double sampleRate, const Settings& settings) noexcept;

    /** Puts every envelope, the filter, the fades and the ramps back to settled values. */
    void reset (const Settings& settings) noexcept;

    /** Takes the settings for the next block: curve, times and filter at once, makeup and mix as ramps. */
    void setSettings (const Settings& settings) noexcept;

    /** Processes n samples in place (right is null for mono). Returns the block's deepest gain change in dB
        (0 or negative). Samples must be finite; a finite sample so large that the detector overflows restarts
        the states for the next block, and the output is limited to the finite range. */
    float process (float* left, float* right, int n) noexcept;

    /** The path the loops run on. */
    VectorPath getVectorPath() const noexcept { return path; }

    const GainComputer& getGainComputer() const noexcept { return gainComputer; }
    const DetectorFilter& getDetectorFilter() const noexcept { return detectorFilter; }

private:
    using Levels = kernel::Levels;
    using PendingOutput = kernel::PendingOutput;

    /** The block's tiles through the stages of one path (see kernel/Paths.h), as a pipeline; returns the
        block's deepest gain change in dB. */
    template<typename Path>
    float runTiles (float* left, float* right, int n) noexcept;

    /** runTiles on the wide path: the one function compiled for its instruction set, chosen once per block
        by process. */
    float processWide (float* left, float* right, int n) noexcept;

    /** Detector signal (filtered or not) and its levels for one tile. */
    template<typename Path>
    void detectorPass (const float* left, const float* right, int n, Levels& out) noexcept;

    /** The envelopes of this tile, and in the same loop, where `next` is given, the detector (settled filter
        or none) and levels of the next tile, and the pending output of the previous one: the envelopes are
        one long chain of dependent steps, and the independent work runs in its shadow. */
    template<typename Path>
    void envelopePass (const Levels& levels, int length, const float* nextLeft, const float* nextRight,
                       int nextLength, Levels* next, const PendingOutput& pending) noexcept;

    template<typename Path, typename Step>
    void envelopeLoop (const Levels& levels, int length, const float* nextLeft, const float* nextRight,
                       int nextLength, Levels* next, const PendingOutput& pending) noexcept;

    /** Gain, makeup and mix for one tile, in place, or left pending; returns the tile's deepest gain change
        in dB. */
    template<typename Path>
    float applyPass (float* left, float* right, int n, PendingOutput& pending) noexcept;

    void rampPass (int n) noexcept;

    /** The factor's parts while makeup and mix stand still. */
    kernel::SettledMix settledMix() const noexcept;

    /** The factor for a sample without reduction while makeup and mix stand still. */
    float settledFactor() const noexcept;

    bool stateIsFinite() const noexcept;

    /** Works the lanes' coefficients out again; called wherever a follower's times or rate change. */
    void updateLaneCoefficients() noexcept;

    GainComputer gainComputer;
    DetectorFilter detectorFilter;
    EnvelopeFollower fastGainEnvelope, slowGainEnvelope, peakDetector, rmsDetector;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupSmoother{1.0f}, mixSmoother{1.0f};

    Settings current;
    VectorPath path = VectorPath::narrow;
    kernel::LaneCoefficients laneCoefficients;
    double sampleRate = 44100.0;

    kernel::TileScratch scratch{}; // zeroed: the wide stages read whole registers past a tile's end
    kernel::HighPassBlocks highPassBlocks;
};

} // namespace qv::plugins::qvcompressor
