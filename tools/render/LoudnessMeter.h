#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace qv::tools
{

/** Loudness of a stream as broadcast delivery specs define it (ITU-R BS.1770 / EBU R 128), measured by
    libebur128: the gated integrated loudness, the loudness range, the true peak and the short-term
    loudness of the last 3 s. Mono is measured as one channel, stereo as left and right. */
class LoudnessMeter
{
public:
    /** What a meter measures. The integrated loudness alone is cheaper: no oversampling for the true
        peak and no list of short-term readings for the range. */
    enum class Scope
    {
        integrated,
        everything
    };

    LoudnessMeter (int channels, double sampleRate, Scope scope);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** Adds the first numSamples frames of the buffer. Non-finite samples count as silence. */
    void add (const juce::AudioBuffer<float>& buffer, int numSamples);

    /** The gated integrated loudness in LUFS; -inf while no 400 ms block passes the gates (silence,
        or less than 0.4 s of audio). */
    double integratedLufs() const;

    /** The loudness range in LU; NaN while it cannot be measured (less than 3 s of audio, or no
        short-term reading above the gates). Needs Scope::everything. */
    double rangeLu() const;

    /** The highest true peak of all channels in dBTP (-inf for silence). Needs Scope::everything. */
    double truePeakDbtp() const;

    /** The short-term loudness (the last 3 s) in LUFS; -inf for silence. Needs Scope::everything. */
    double shortTermLufs() const;

    double getSeconds() const noexcept { return (double) frames / sampleRate; }

    /** The shortest stretch whose integrated loudness can be measured: one 400 ms gating block. */
    static constexpr double shortestMeasurableSeconds = 0.4;

private:
    struct State; // the library's measuring state
    std::unique_ptr<State> state;
    int numChannels;
    double sampleRate;
    Scope scope;
    juce::int64 frames = 0;
    std::vector<float> interleaved;
};

} // namespace qv::tools
