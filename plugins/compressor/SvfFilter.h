#pragma once

#include <array>
#include <cstddef>

namespace qv::plugins::qvcompressor
{

/** A trapezoidal (zero-delay-feedback) state-variable filter for up to two channels.
    The compressor runs it as the detector's high-pass. The per-sample step is a static inline
    function on plain values, so block loops can keep the state in registers. */
class SvfFilter
{
public:
    /** The response weights and the filter coefficients for one frequency and Q. */
    struct Coefficients
    {
        float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 0.0f;
        float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;
    };

    /** The two integrator states of one channel. */
    struct ChannelState
    {
        float ic1 = 0.0f, ic2 = 0.0f;
    };

    static constexpr int maxChannels = 2;

    /** Stores the sample rate and zeroes the state; the coefficients are set by setHighPass. */
    void prepare (double sampleRate) noexcept;

    /** High-pass response at fc Hz with quality q; only the coefficients change, never the state. */
    void setHighPass (double frequency, double q) noexcept;

    /** Zeroes both channels' integrators. */
    void reset() noexcept;

    float processSample (int channel, float x) noexcept
    {
        return tick (coefficients, state[(std::size_t) channel], x);
    }

    /** True while every integrator holds a finite number. */
    bool isFinite() const noexcept;

    const Coefficients& getCoefficients() const noexcept { return coefficients; }
    ChannelState getState (int channel) const noexcept { return state[(std::size_t) channel]; }
    void setState (int channel, ChannelState newState) noexcept { state[(std::size_t) channel] = newState; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getFrequency() const noexcept { return frequency; }

    /** One sample through the filter. */
    static inline float tick (const Coefficients& c, ChannelState& s, float x) noexcept
    {
        const float t3 = x - s.ic2;
        const float t1 = c.a1 * s.ic1 + c.a2 * t3;
        const float t2 = s.ic2 + c.a2 * s.ic1 + c.a3 * t3;
        s.ic1 = 2.0f * t1 - s.ic1;
        s.ic2 = 2.0f * t2 - s.ic2;
        return c.m0 * x + c.m1 * t1 + c.m2 * t2;
    }

private:
    std::array<ChannelState, maxChannels> state{};
    double sampleRate = 44100.0;
    double frequency = 1000.0;
    double quality = 0.707;
    Coefficients coefficients;
};

} // namespace qv::plugins::qvcompressor
