/*
 * Wraps a libebur128 meter: add interleaves and cleans the samples before feeding them in, and the
 * getters query the library's running state, so they can be called between blocks. Results that
 * cannot be measured come back as minus infinity, or as NaN for the range. The scope chosen at
 * construction fixes which getters may be used.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace qv::tools
{

namespace
{
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

/** The shortest stretch that yields a short-term reading for the loudness range. */
constexpr double shortestRangeSeconds = 3.0;

// The library answers only queries whose mode was requested at creation, so a new getter may need
// its flag added here.
int modeFor (LoudnessMeter::Scope scope)
{
    return scope == LoudnessMeter::Scope::integrated
               ? EBUR128_MODE_I
               : EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK;
}
} // namespace

struct LoudnessMeter::State
{
    // ebur128_init returns null on failure. Throwing here means that a constructed meter always
    // has a valid state, and the other methods need no check.
    State (int channels, double rate, Scope scope)
        : meter (create (channels, rate, scope))
    {
        if (meter == nullptr)
            throw std::bad_alloc();
    }

    /** The library fills tables of its own, shared by all meters, while it makes one; batch jobs make
        meters on several threads at once. */
    static ebur128_state* create (int channels, double rate, Scope scope)
    {
        static std::mutex creating;
        const std::lock_guard<std::mutex> lock (creating);
        // The library takes a whole number of hertz, so the rate is rounded; getSeconds keeps
        // using the exact one.
        return ebur128_init ((unsigned int) channels, (unsigned long) std::lround (rate), modeFor (scope));
    }

    ~State() { ebur128_destroy (&meter); }

    ebur128_state* meter;
};

LoudnessMeter::LoudnessMeter (int channels, double rate, Scope s)
    : state (std::make_unique<State> (channels, rate, s))
    , numChannels (channels)
    , sampleRate (rate)
    , scope (s)
{
    jassert (channels >= 1 && channels <= 2);
}

// Defined here because unique_ptr needs the complete State type to delete it, and the header only
// declares that type.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= numChannels && numSamples <= buffer.getNumSamples());
    interleaved.resize ((size_t) (numSamples * numChannels));
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* source = buffer.getReadPointer (ch);
        // Each channel starts at its own offset and steps over the others: in stereo, channel 1
        // fills positions 1, 3, 5 and so on.
        float* destination = interleaved.data() + ch;
        // The library's filters are recursive, so a single NaN would stay in their memory and
        // spoil all later readings.
        for (int i = 0; i < numSamples; ++i, destination += numChannels)
            *destination = std::isfinite (source[i]) ? source[i] : 0.0f;
    }
    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) numSamples);
    frames += numSamples;
}

double LoudnessMeter::integratedLufs() const
{
    double lufs = minusInfinity;
    if (ebur128_loudness_global (state->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite (lufs))
        return minusInfinity;
    return lufs;
}

double LoudnessMeter::rangeLu() const
{
    jassert (scope == Scope::everything);
    double lu = 0.0;
    // 0 LU is a genuine result for steady sound, so NaN is what marks a range that could not be
    // measured.
    if (getSeconds() < shortestRangeSeconds || !std::isfinite (integratedLufs()) ||
        ebur128_loudness_range (state->meter, &lu) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return lu;
}

double LoudnessMeter::truePeakDbtp() const
{
    jassert (scope == Scope::everything);
    double highest = 0.0;
    // The peaks are compared as linear values and converted once at the end: 1.0 gives 0 dBTP, 0.5
    // about -6. A channel whose query fails is skipped.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        double peak = 0.0;
        if (ebur128_true_peak (state->meter, (unsigned int) ch, &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);
    }
    return highest > 0.0 ? 20.0 * std::log10 (highest) : minusInfinity;
}

double LoudnessMeter::shortTermLufs() const
{
    jassert (scope == Scope::everything);
    double lufs = minusInfinity;
    if (ebur128_loudness_shortterm (state->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite (lufs))
        return minusInfinity;
    return lufs;
}

} // namespace qv::tools
