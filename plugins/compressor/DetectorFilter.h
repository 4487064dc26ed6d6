#pragma once

#include "SvfFilter.h"

namespace qv::plugins::qvcompressor
{

/** The detector's side-chain high-pass with its on/off fade.
    The filter is on while the "SC Filter" parameter is above 20.05 Hz. Switching on zeroes the filter
    state and fades the filtered detector signal in over 10 ms; switching off fades it out again, after
    which the filter stands still. */
class DetectorFilter
{
public:
    static constexpr float onAboveHz = 20.05f;
    static constexpr double quality = 0.707;
    static constexpr double fadeSeconds = 0.01;

    /** Zeroes the filter, sets its frequency and settles the fade for the parameter value. */
    void prepare (double sampleRate, float parameterHz) noexcept;

    /** Back to the settled state of prepare, keeping the sample rate. */
    void reset (float parameterHz) noexcept;

    /** Per-block update from the parameter value: frequency, switching and the fade's target. */
    void setParameter (float parameterHz) noexcept;

    /** Writes n detector samples per channel (right may be null for mono). Returns false without
        writing anything while the filter is off and faded out; the detector then reads the input. */
    bool process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    /** The filter's cut-off for a parameter value: limited to 5 Hz … 0.49 × sample rate. */
    double cutoffFor (float parameterHz) const noexcept;

    /** True while the filter is on and fully faded in: the detector signal is the plain high-pass. */
    bool isSettledOn() const noexcept { return mix >= 1.0f && target >= 1.0f; }

    /** True while the filter is off and faded out: the detector reads the input. */
    bool isSettledOff() const noexcept { return mix <= 0.0f && target <= 0.0f; }

    /** Access for block loops that run the filter next to other work (settled on only). */
    const SvfFilter::StateSpace& getStateSpace() const noexcept { return filter.getStateSpace(); }
    SvfFilter::ChannelState getState (int channel) const noexcept { return filter.getState (channel); }
    void setState (int channel, SvfFilter::ChannelState s) noexcept { filter.setState (channel, s); }

    /** The detector sample for input x: the filtered sample blended in by the fade. */
    static inline float blend (float x, float filtered, float fade) noexcept
    {
        return x + fade * (filtered - x);
    }

    float getMix() const noexcept { return mix; }
    float getTarget() const noexcept { return target; }
    float getFadeStep() const noexcept { return fadeStep; }
    bool isFinite() const noexcept;
    const SvfFilter& getFilter() const noexcept { return filter; }

private:
    SvfFilter filter;
    double sampleRate = 44100.0;
    float mix = 0.0f;    // 0 = plain detector, 1 = fully filtered
    float target = 0.0f; // where mix moves this block
    float fadeStep = 0.0f;
    bool wasOn = false;
};

} // namespace qv::plugins::qvcompressor
