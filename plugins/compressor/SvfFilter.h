#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_SVF_SSE2 1
#else
#define QV_SVF_SSE2 0
#endif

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

    /** The same filter written as a state update, ic' = A · ic + B · x, y = C · ic + D · x: the
        coefficients are folded so the recursion is one multiply and two adds deep instead of five
        dependent steps. Equal to tick up to single-precision rounding. */
    struct StateSpace
    {
        float a11 = 1.0f, a12 = 0.0f, b1 = 0.0f;
        float a21 = 0.0f, a22 = 1.0f, b2 = 0.0f;
        float c1 = 0.0f, c2 = 0.0f, d = 1.0f;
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
    const StateSpace& getStateSpace() const noexcept { return stateSpace; }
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

    /** One sample through the folded form; see StateSpace. */
    static inline float tick (const StateSpace& m, ChannelState& s, float x) noexcept
    {
        const float y = m.d * x + m.c1 * s.ic1 + m.c2 * s.ic2;
        const float ic1 = (m.b1 * x + m.a11 * s.ic1) + m.a12 * s.ic2;
        const float ic2 = (m.b2 * x + m.a22 * s.ic2) + m.a21 * s.ic1;
        s.ic1 = ic1;
        s.ic2 = ic2;
        return y;
    }

    /** Both channels of the folded form side by side in one SIMD register where the processor has
        one, so a stereo recursion is no longer than a mono one. Same arithmetic as tick per lane. */
    class StereoKernel
    {
    public:
        StereoKernel (const StateSpace& m, ChannelState left, ChannelState right) noexcept
        {
#if QV_SVF_SSE2
            a11 = _mm_set1_ps (m.a11), a12 = _mm_set1_ps (m.a12), b1 = _mm_set1_ps (m.b1);
            a21 = _mm_set1_ps (m.a21), a22 = _mm_set1_ps (m.a22), b2 = _mm_set1_ps (m.b2);
            c1 = _mm_set1_ps (m.c1), c2 = _mm_set1_ps (m.c2), d = _mm_set1_ps (m.d);
            ic1 = _mm_setr_ps (left.ic1, right.ic1, 0.0f, 0.0f);
            ic2 = _mm_setr_ps (left.ic2, right.ic2, 0.0f, 0.0f);
#else
            matrix = m;
            states = {left, right};
#endif
        }

        /** One stereo sample; the outputs are blended into the inputs by fade (see DetectorFilter). */
        inline void tick (float l, float r, float fade, float& outLeft, float& outRight) noexcept
        {
#if QV_SVF_SSE2
            const __m128 x = _mm_unpacklo_ps (_mm_set_ss (l), _mm_set_ss (r));
            const __m128 y =
                _mm_add_ps (_mm_add_ps (_mm_mul_ps (d, x), _mm_mul_ps (c1, ic1)), _mm_mul_ps (c2, ic2));
            const __m128 next1 =
                _mm_add_ps (_mm_add_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a11, ic1)), _mm_mul_ps (a12, ic2));
            const __m128 next2 =
                _mm_add_ps (_mm_add_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a22, ic2)), _mm_mul_ps (a21, ic1));
            ic1 = next1;
            ic2 = next2;
            const __m128 blended = _mm_add_ps (x, _mm_mul_ps (_mm_set1_ps (fade), _mm_sub_ps (y, x)));
            outLeft = _mm_cvtss_f32 (blended);
            outRight = _mm_cvtss_f32 (_mm_shuffle_ps (blended, blended, 1));
#else
            outLeft = l + fade * (SvfFilter::tick (matrix, states[0], l) - l);
            outRight = r + fade * (SvfFilter::tick (matrix, states[1], r) - r);
#endif
        }

        ChannelState getState (int channel) const noexcept
        {
#if QV_SVF_SSE2
            alignas (16) float s1[4], s2[4];
            _mm_store_ps (s1, ic1);
            _mm_store_ps (s2, ic2);
            return {s1[channel], s2[channel]};
#else
            return states[(std::size_t) channel];
#endif
        }

    private:
#if QV_SVF_SSE2
        __m128 a11, a12, b1, a21, a22, b2, c1, c2, d, ic1, ic2;
#else
        StateSpace matrix;
        std::array<ChannelState, 2> states;
#endif
    };

private:
    std::array<ChannelState, maxChannels> state{};
    double sampleRate = 44100.0;
    double frequency = 1000.0;
    double quality = 0.707;
    Coefficients coefficients;
    StateSpace stateSpace;
};

} // namespace qv::plugins::qvcompressor
