#pragma once

#include "../../core/MeterFeed.h"
#include "../../core/ProcessorBase.h"
#include "BypassCrossfader.h"
#include "DetectorFilter.h"
#include "EnvelopeFollower.h"
#include "GainComputer.h"

#include <array>
#include <atomic>

namespace qv::plugins::qvcompressor
{

/** The compressor: a single-band, feed-forward, stereo-linked peak compressor with a 6 dB soft knee,
    a fading high-pass in the detector, a crest-factor controlled release, makeup, mix and a click-free
    bypass. Zero latency. */
class Processor : public core::ProcessorBase
{
public:
    Processor();
    ~Processor() override;

    juce::AudioProcessorEditor* createEditor() override;

    core::MeterFeed& getMeterFeed() noexcept { return meterFeed; }

protected:
    void prepareDsp (double sampleRate, int maximumBlockSize) override;
    void processDsp (juce::AudioBuffer<float>& buffer) override;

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

    /** The parameter's atomic raw value, or a shared zero if the id does not exist. */
    std::atomic<float>* rawValue (const juce::String& id);

    void applyBlockSettings() noexcept;
    float makeupTargetGain() const noexcept;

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

    /** Puts every envelope, the filter, the fades and the smoothers back to settled values. */
    void resetDspState() noexcept;
    bool dspStateIsFinite() const noexcept;

    static void publishLevels (core::LevelTap& tap, const juce::AudioBuffer<float>& buffer,
                               int numChannels) noexcept;

    core::MeterFeed meterFeed;

    std::atomic<float>* threshold = nullptr;
    std::atomic<float>* ratio = nullptr;
    std::atomic<float>* attack = nullptr;
    std::atomic<float>* release = nullptr;
    std::atomic<float>* makeup = nullptr;
    std::atomic<float>* autoMakeup = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* scHpf = nullptr;

    GainComputer gainComputer;
    DetectorFilter detectorFilter;
    EnvelopeFollower fastGainEnvelope, slowGainEnvelope, peakDetector, rmsDetector;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeupSmoother{1.0f}, mixSmoother{1.0f};
    BypassCrossfader bypassCrossfader;

    double sampleRate = 44100.0;

    TileScratch scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace qv::plugins::qvcompressor
