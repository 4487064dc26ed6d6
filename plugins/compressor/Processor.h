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
    static constexpr int tileSize = 256;

    /** The per-sample work of one tile, split into passes that either vectorise or carry one
        recursion each (filter, envelopes). */
    struct TileScratch
    {
        alignas (64) std::array<float, tileSize> detectorLeft;
        alignas (64) std::array<float, tileSize> detectorRight;
        alignas (64) std::array<float, tileSize> peakLevel;  // a, then the peak detector's output
        alignas (64) std::array<float, tileSize> power;      // P, then the RMS detector's power state
        alignas (64) std::array<float, tileSize> fastGainDb; // D, then the fast gain envelope
        alignas (64) std::array<float, tileSize> slowGainDb; // the slow gain envelope
        alignas (64) std::array<float, tileSize> gain;       // G in dB, then the linear gain
        alignas (64) std::array<float, tileSize> makeupGain;
        alignas (64) std::array<float, tileSize> mixAmount;
    };

    /** The parameter's atomic raw value, or a shared zero if the id does not exist. */
    std::atomic<float>* rawValue (const juce::String& id);

    void applyBlockSettings() noexcept;
    float makeupTargetGain() const noexcept;

    /** Runs the compressor over samples [start, start + n) of one or two channels, in place, and lowers
        minGainDb to the deepest gain change seen. */
    void processTile (float* left, float* right, int n, float& minGainDb) noexcept;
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
