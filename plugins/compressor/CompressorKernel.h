#pragma once

#include "DetectorFilter.h"
#include "EnvelopeFollower.h"
#include "GainComputer.h"
#include "VectorPath.h"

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
    VectorPath getVectorPath() const noexcept { return fusedSteps ? VectorPath::wide : VectorPath::narrow; }

    const GainComputer& getGainComputer() const noexcept { return gainComputer; }
    const DetectorFilter& getDetectorFilter() const noexcept { return detectorFilter; }

    /** The four followers' coefficients as the envelope loop steps them side by side (peak detector, RMS
        detector, fast and slow gain envelope): the coefficients, their complements with the lane's sign,
        and the sign a lane runs with. */
    struct LaneCoefficients
    {
        alignas (16) float attack[4]{};
        alignas (16) float release[4]{};
        alignas (16) float attackInput[4]{};  // sign · (1 − attack)
        alignas (16) float releaseInput[4]{}; // sign · (1 − release)
        alignas (16) float sign[4]{1.0f, 1.0f, 1.0f, 1.0f};

        /** No value on the chain is below 0: every lane's attack is its faster side. */
        bool allAtLeastZero = false;
    };

private:
    /** Samples handled per pass; the scratch arrays stay in the first-level cache. */
    static constexpr int tileSize = 64;
    static_assert (tileSize % 8 == 0, "the wide passes take whole eights");

    /** What the detector finds per sample: peak a, power P and static gain change D. */
    struct Levels
    {
        alignas (64) std::array<float, tileSize> peak;
        alignas (64) std::array<float, tileSize> power;
        alignas (64) std::array<float, tileSize> gainDb;
    };

    /** The per-sample work of one tile, split into passes that either vectorise or carry one recursion each
        (filter, envelopes). Each array holds one quantity, sample by sample. */
    struct TileScratch
    {
        alignas (64) std::array<float, tileSize> detectorLeft;
        alignas (64) std::array<float, tileSize> detectorRight;

        /** This tile's levels and the next tile's, which are found while this tile's envelopes run. */
        std::array<Levels, 2> levels;

        /** The followers' outputs: peak detector, RMS detector power, fast and slow gain envelope. */
        alignas (64) std::array<std::array<float, tileSize>, 4> envelopes;
        alignas (64) std::array<float, tileSize> gain; // G in dB, then the factor of each sample
        alignas (64) std::array<float, tileSize> makeupGain;
        alignas (64) std::array<float, tileSize> mixAmount;
    };

    /** The settled detector high-pass advanced a block of frames at a time: the outputs of the block's
        frames and the state after them are linear in the state before and the block's inputs, so the
        recursion takes one step per block. */
    template<int frames>
    struct HighPassBlock
    {
        void build (const SvfFilter::StateSpace& m) noexcept;

        static constexpr auto count = static_cast<std::size_t> (frames);
        alignas (16) float fromIc1[count];       // output j from ic1
        alignas (16) float fromIc2[count];       // output j from ic2
        alignas (16) float fromX[count][count];  // [i][j]: output j from input i (0 for i > j)
        alignas (16) float stateFromIc1[4];      // {ic1', ic2', ic1', ic2'} (both channels) from ic1
        alignas (16) float stateFromIc2[4];      // the same from ic2
        alignas (16) float stateFromX[count][4]; // [i]: the same from input i
    };

    /** Blocks of four frames for the four-lane path, of eight for the eight-lane one. Rebuilt whenever the
        filter's coefficients change. */
    struct HighPassBlocks
    {
        void build (const SvfFilter::StateSpace& m) noexcept;

        HighPassBlock<4> four;
        HighPassBlock<8> eight;
        double frequency = -1.0;
    };

    /** Detector signal (filtered or not) and its levels for one tile. */
    void detectorPass (const float* left, const float* right, int n, Levels& out) noexcept;

    /** A tile whose output is still to be applied from its gains: on the eight-lane path the settled output of
        one tile runs inside the next tile's envelope loop (see process). */
    struct PendingOutput
    {
        float* left = nullptr;
        float* right = nullptr;
        int length = 0;
    };

    /** Gain, makeup and mix for one tile, in place, or left pending; returns the tile's deepest gain change
        in dB. */
    float applyPass (float* left, float* right, int n, PendingOutput& pending) noexcept;

    /** The envelopes of this tile, and in the same loop, where `next` is given, the detector (settled filter
        or none) and levels of the next tile, and the pending output of the previous one: the envelopes are
        one long chain of dependent steps, and the independent work runs in its shadow. */
    void envelopePass (const Levels& levels, int length, const float* nextLeft, const float* nextRight,
                       int nextLength, Levels* next, const PendingOutput& pending) noexcept;

    template<typename Step>
    void envelopeLoop (const Levels& levels, int length, const float* nextLeft, const float* nextRight,
                       int nextLength, Levels* next, const PendingOutput& pending) noexcept;
    void envelopePassFused (const Levels& levels, int length, const float* nextLeft, const float* nextRight,
                            int nextLength, Levels* next, const PendingOutput& pending) noexcept;

    /** Levels of n detector samples, written at `offset` into out. */
    void levelPass (const float* detLeft, const float* detRight, int n, Levels& out, int offset) noexcept;
    void levelPassPlain (const float* detLeft, const float* detRight, int n, Levels& out,
                         int offset) noexcept;
    void levelPassFused (const float* detLeft, const float* detRight, int n, Levels& out,
                         int offset) noexcept;
    /** The followers' outputs for the tile, as the gain pass reads them. */
    struct EnvelopeOutputs
    {
        const float* peak;
        const float* meanSquare;
        const float* fast;
        const float* slow;
    };
    EnvelopeOutputs envelopeOutputs() const noexcept;

    /** G in dB per sample into the gain array; returns the tile's deepest. */
    float gainPass (int n) noexcept;
    float gainPassPlain (int n) noexcept;
    float gainPassFused (int n) noexcept;
    void rampPass (int n) noexcept;

    /** The factor each sample is multiplied by (gain, makeup and mix together), in place of G. */
    void factorPass (int n, bool hasGain, bool ramping) noexcept;

    /** That factor for a sample without reduction while makeup and mix stand still. */
    float settledFactor() const noexcept;

    /** The factor's parts while makeup and mix stand still: factor = linear gain · wet + dry. */
    struct SettledMix
    {
        float wet, dry;
    };
    SettledMix settledMix() const noexcept;
    void outputPass (float* samples, int n) noexcept;

    /** Factor and output together from n gains in dB while makeup and mix stand still, eight samples at a
        time. */
    void settledOutputPassFused (const float* gain, float* left, float* right, int n) noexcept;
    void scalePass (float* samples, int n, float factor) noexcept;

    bool stateIsFinite() const noexcept;

    /** Works the lanes' coefficients out again; called wherever a follower's times or rate change. */
    void updateLaneCoefficients() noexcept;

    GainComputer gainComputer;
    DetectorFilter detectorFilter;
    EnvelopeFollower fastGainEnvelope, slowGainEnvelope, peakDetector, rmsDetector;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupSmoother{1.0f}, mixSmoother{1.0f};

    Settings current;
    bool fusedSteps = false; // the wide path: the loops use AVX2 and fused multiply-adds (see envelopePass)
    LaneCoefficients laneCoefficients;
    double sampleRate = 44100.0;

    TileScratch scratch{}; // zeroed: the wide passes read whole eights past a tile's end
    HighPassBlocks highPassBlocks;
};

} // namespace qv::plugins::qvcompressor
