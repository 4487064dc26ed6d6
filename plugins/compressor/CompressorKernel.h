#pragma once

#include "DetectorFilter.h"
#include "EnvelopeFollower.h"
#include "GainComputer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace qv::plugins::qvcompressor
{

/** The compressor's signal path on plain sample arrays: detector high-pass with its fade, level,
    static curve, peak and RMS detectors, fast and slow gain envelopes blended by the crest factor,
    gain, makeup and mix. It knows nothing of hosts, parameters or meters; the owner hands it plain
    settings once per block. Zero latency; process never allocates. */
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

    CompressorKernel();

    /** Sample-rate dependent setup; settles every state for the given settings. */
    void prepare (double sampleRate, const Settings& settings) noexcept;

    /** Puts every envelope, the filter, the fades and the ramps back to settled values. */
    void reset (const Settings& settings) noexcept;

    /** Takes the settings for the next block: curve, times and filter at once, makeup and mix as ramps. */
    void setSettings (const Settings& settings) noexcept;

    /** Processes n samples in place (right is null for mono). Returns the block's deepest gain change
        in dB (0 or negative). Samples must be finite; a finite sample so large that the detector
        overflows restarts the states for the next block, and the output is limited to the finite
        range. */
    float process (float* left, float* right, int n) noexcept;

    const GainComputer& getGainComputer() const noexcept { return gainComputer; }
    const DetectorFilter& getDetectorFilter() const noexcept { return detectorFilter; }

private:
    /** Samples handled per pass; the scratch arrays stay in the first-level cache. */
    static constexpr int tileSize = 64;

    /** The per-sample work of one tile, split into passes that either vectorise or carry one
        recursion each (filter, envelopes). */
    struct TileScratch
    {
        alignas (64) std::array<float, tileSize> detectorLeft;
        alignas (64) std::array<float, tileSize> detectorRight;
        alignas (64) std::array<float, tileSize> peakLevel; // a
        alignas (64) std::array<float, tileSize> power;     // P
        alignas (64) std::array<float, tileSize> gainDb;    // D

        /** Per sample, side by side: peak detector, RMS detector power, fast and slow gain envelope. */
        alignas (64) std::array<float, 4 * tileSize> envelopes;
        alignas (64) std::array<float, tileSize> gain; // G in dB, then the linear gain
        alignas (64) std::array<float, tileSize> makeupGain;
        alignas (64) std::array<float, tileSize> mixAmount;
    };

    /** Detector signal (filtered or not) and its level, gain change and power for one tile. */
    void detectorPass (const float* left, const float* right, int n) noexcept;

    /** Gain, makeup and mix for one tile, in place; returns the tile's deepest gain change in dB. */
    float applyPass (float* left, float* right, int n) noexcept;

    /** The detector filter of the next tile and the envelopes of this tile in one loop: two
        independent recursions that the processor overlaps. Filter settled on only. */
    void filterAndEnvelopePass (const float* nextLeft, const float* nextRight, int nextLength,
                                int length) noexcept;

    void levelPass (const float* detLeft, const float* detRight, int n) noexcept;
    void envelopePass (int n) noexcept;
    float gainPass (int n) noexcept;
    void rampPass (int n) noexcept;
    void outputPass (float* samples, int n, bool hasGain) noexcept;

    bool stateIsFinite() const noexcept;

    GainComputer gainComputer;
    DetectorFilter detectorFilter;
    EnvelopeFollower fastGainEnvelope, slowGainEnvelope, peakDetector, rmsDetector;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupSmoother{1.0f}, mixSmoother{1.0f};

    Settings current;
    double sampleRate = 44100.0;

    TileScratch scratch;
};

} // namespace qv::plugins::qvcompressor
