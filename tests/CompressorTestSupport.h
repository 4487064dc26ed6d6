/*
 * Supplies the three things a compressor comparison needs: a way to push settings into the real
 * processor, a slow exact model to compare it with, and a repeatable input signal. The settings
 * read back from the processor are meant to be passed on to the model, so both run on the same
 * snapped values. In the model a filtered copy of the input drives level detection and two gain
 * envelopes, while the unfiltered input receives the gain, make-up, dry mix and bypass fade. Its
 * filter, envelopes and ramps persist between blocks, so prepare must come first and blocks must
 * follow in signal order.
 */
#pragma once

#include "plugins/compressor/Processor.h"

#include <cmath>
#include <random>
#include <vector>

namespace qv::test::compressor
{

/** Plain parameter values of the compressor, in the parameters' own units. */
struct Settings
{
    // Levels are in dB, times in ms, mix in percent and scHpf in Hz. The default of 20 Hz leaves
    // the model's filter off, since it switches on above 20.05.
    double threshold = -18.0, ratio = 4.0, attack = 10.0, release = 150.0, makeup = 0.0;
    bool autoMakeup = false;
    double mix = 100.0, scHpf = 20.0;
    bool bypass = false;
};

/** Sets every parameter of the processor and returns the values it actually holds afterwards
    (a parameter may snap a value to its grid). */
inline Settings applySettings (plugins::qvcompressor::Processor& processor, const Settings& s)
{
    auto& apvts = processor.getStateManager().apvts;
    auto set = [&apvts] (const char* id, double value) -> double
    {
        auto* parameter = apvts.getParameter (id);
        // The setter takes a normalised 0 to 1 position, so the value is converted first; reading
        // the raw value afterwards picks up snapping and float rounding.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
        return apvts.getRawParameterValue (id)->load();
    };

    Settings actual;
    actual.threshold = set ("threshold", s.threshold);
    actual.ratio = set ("ratio", s.ratio);
    actual.attack = set ("attack", s.attack);
    actual.release = set ("release", s.release);
    actual.makeup = set ("makeup", s.makeup);
    actual.autoMakeup = set ("autoMakeup", s.autoMakeup ? 1.0 : 0.0) > 0.5;
    actual.mix = set ("mix", s.mix);
    actual.scHpf = set ("scHpf", s.scHpf);
    actual.bypass = set ("bypass", s.bypass ? 1.0 : 0.0) > 0.5;
    return actual;
}

/** An independent model of the whole signal path in double precision, written straight from the
    formulas: one sample at a time, no tiles, no approximations. Parameters are read per block. */
class ReferenceCompressor
{
public:
    void prepare (double sampleRate, const Settings& s)
    {
        // The sample rate has to be stored first, because setFilter and coefficient both use it.
        fs = sampleRate;
        ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0;
        setFilter (s.scHpf);
        hpfWasOn = false;
        hpfMix = s.scHpf > 20.05 ? 1.0 : 0.0;
        fast = slow = peak = meanSquare = 0.0;
        peakAttack = coefficient (0.5);
        peakRelease = coefficient (50.0);
        rmsAttack = coefficient (5.0);
        rmsRelease = coefficient (200.0);
        const int rampSteps = (int) std::floor (fs * 0.03);
        makeupRamp = Ramp (rampSteps, makeupGain (s));
        mixRamp = Ramp (rampSteps, s.mix * 0.01);
        // Starts fully active whatever s.bypass says, so a bypass set from the outset still fades
        // in over 30 ms.
        bypassRamp = Ramp (rampSteps, 1.0);
    }

    /** Processes n samples of one or two channels in place; returns the block's deepest gain in dB. */
    double processBlock (double* left, double* right, int n, const Settings& s)
    {
        // The buffers are overwritten in place, so the untouched input is kept for both the dry
        // mix and the bypass fade.
        std::vector<double> copyLeft (left, left + n), copyRight;
        if (right != nullptr)
            copyRight.assign (right, right + n);

        const double t = s.threshold, rc = std::max (s.ratio, 1.0), w = 6.0;
        const double fastAttack = coefficient (s.attack), slowAttack = coefficient (s.attack);
        // The envelopes share one attack but release at half and three times the setting: 150 ms
        // gives 75 and 450 ms, while 10 ms gives 20 (raised from 5) and 30 ms.
        const double fastRelease = coefficient (limitRelease (s.release * 0.5));
        const double slowRelease = coefficient (limitRelease (s.release * 3.0));

        double e = 0.0;
        if (s.scHpf > 20.05)
        {
            // Old filter memory is cleared when the filter switches on, but not on frequency
            // changes while it runs. On switching off, the coefficients stay as they were so the
            // fade-out can finish with them.
            if (!hpfWasOn)
                ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0;
            setFilter (s.scHpf);
            e = 1.0;
        }
        hpfWasOn = s.scHpf > 20.05;

        makeupRamp.setTarget (makeupGain (s));
        mixRamp.setTarget (s.mix * 0.01);

        const double u = 1.0 / (fs * 0.01);
        double gMin = 0.0;

        for (int i = 0; i < n; ++i)
        {
            // Moves linearly towards e, taking 10 ms for the full range, 480 samples at 48 kHz.
            // The clamp makes it land exactly on 0 or 1, and at 0 the filter is no longer run.
            hpfMix = hpfMix < e ? std::min (hpfMix + u, e) : std::max (hpfMix - u, e);

            const double l = left[i];
            const double r = right != nullptr ? right[i] : l;
            double dl = l, dr = r;
            if (hpfMix > 0.0)
            {
                dl = l + hpfMix * (highPass (0, l) - l);
                // In mono dr repeats dl, so the mean square below equals that of the single
                // channel.
                dr = right != nullptr ? r + hpfMix * (highPass (1, r) - r) : dl;
            }

            // The louder channel sets one gain for both, which keeps the stereo image steady.
            const double a = std::max (std::abs (dl), std::abs (dr));
            const double x = a > 0.0 ? std::max (20.0 * std::log10 (a), -120.0) : -120.0;

            const double over = x - t, y = 1.0 / rc - 1.0;
            double d;
            // Soft knee 6 dB wide, centred on the threshold. At ratio 4, y is -0.75: 12 dB over
            // gives -9 dB, exactly at the threshold gives -0.5625 dB, and at 3 dB over both
            // formulas give -2.25 dB.
            if (2.0 * over <= -w)
                d = 0.0;
            else if (2.0 * over < w)
                d = y * (over + w / 2.0) * (over + w / 2.0) / (2.0 * w);
            else
                d = y * over;

            peak = follow (peak, a, a > peak ? peakAttack : peakRelease);
            meanSquare = follow (meanSquare, (dl * dl + dr * dr) / 2.0,
                                 (dl * dl + dr * dr) / 2.0 > meanSquare ? rmsAttack : rmsRelease);
            const double rms = meanSquare > 0.0 ? std::sqrt (meanSquare) : 0.0;
            // Peak over RMS measures how spiky the signal is: up to 1.5 the slow envelope is used
            // alone, from 4.5 the fast one, and 3 blends them equally. The lower bound on rms
            // prevents division by zero during silence.
            const double weight = std::clamp ((peak / std::max (rms, 1.0e-6) - 1.5) / 3.0, 0.0, 1.0);

            // Gain reduction is negative, so a falling value means more compression and takes the
            // attack coefficient.
            fast = follow (fast, d, d < fast ? fastAttack : fastRelease);
            slow = follow (slow, d, d < slow ? slowAttack : slowRelease);
            const double g = (1.0 - weight) * slow + weight * fast;
            gMin = std::min (gMin, g);

            const double mk = makeupRamp.next();
            const double gain = g > -100.0 ? std::pow (10.0, g * 0.05) : 0.0;
            const double mixAmount = mixRamp.next();

            left[i] = gain * mk * l * mixAmount + (1.0 - mixAmount) * copyLeft[(size_t) i];
            if (right != nullptr)
                right[i] = gain * mk * r * mixAmount + (1.0 - mixAmount) * copyRight[(size_t) i];
        }

        // The compressor has already run for this block, bypassed or not, so its envelopes stay
        // current for the return. Once the fade has ended, x is 0 and the output is the saved
        // input.
        bypassRamp.setTarget (s.bypass ? 0.0 : 1.0);
        if (bypassRamp.isRamping() || s.bypass)
        {
            for (int i = 0; i < n; ++i)
            {
                const double x = bypassRamp.next();
                left[i] = (1.0 - x) * copyLeft[(size_t) i] + x * left[i];
                if (right != nullptr)
                    right[i] = (1.0 - x) * copyRight[(size_t) i] + x * right[i];
            }
        }
        return gMin;
    }

private:
    /** A linear ramp that reaches a new target in a fixed number of steps. */
    struct Ramp
    {
        Ramp() = default;
        Ramp (int numSteps, double value)
            : steps (numSteps)
            , current (value)
            , target (value)
        {
        }

        void setTarget (double v)
        {
            // Called per block with a mostly unchanged value, which must not restart the ramp. A
            // new target during a ramp starts from the current value and takes the full number of
            // steps again.
            if (v == target)
                return;
            target = v;
            remaining = steps;
            increment = (target - current) / steps;
        }

        bool isRamping() const { return remaining > 0; }

        double next()
        {
            if (remaining <= 0)
                return target;
            --remaining;
            // The last step assigns the target itself, so accumulated rounding cannot leave the
            // ramp slightly off.
            current = remaining > 0 ? current + increment : target;
            return current;
        }

        int steps = 0, remaining = 0;
        double current = 0.0, target = 0.0, increment = 0.0;
    };

    static double limitRelease (double ms) { return ms < 20.0 ? 20.0 : std::min (ms, 2000.0); }
    // One-pole coefficient: after ms milliseconds the remaining distance to a constant input is
    // 1/e. Zero time gives 0, which makes follow jump straight to the input.
    double coefficient (double ms) const { return ms > 0.0 ? std::exp (-1.0 / (ms * 0.001 * fs)) : 0.0; }
    static double follow (double state, double x, double c) { return x + c * (state - x); }

    static double makeupGain (const Settings& s)
    {
        double m = s.makeup;
        // Gives back half the reduction a 0 dB signal would get above the knee. Threshold -18 and
        // ratio 4 add 6.75 dB to the manual make-up.
        if (s.autoMakeup)
            m -= (1.0 - 1.0 / std::max (s.ratio, 1.0)) * s.threshold * 0.5;
        return m > -100.0 ? std::pow (10.0, m * 0.05) : 0.0;
    }

    void setFilter (double hz)
    {
        // The upper limit keeps the tangent finite, as it grows without bound towards half the
        // sample rate.
        const double fc = hz < 5.0 ? 5.0 : std::min (hz, 0.49 * fs);
        const double g = std::tan (3.14159265358979323846 * fc / fs);
        k = 1.0 / 0.707;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    double highPass (int ch, double x)
    {
        // State-variable filter: t1 is the band-pass part and t2 the low-pass part, and
        // subtracting both leaves the high-pass. A call advances the channel's state, so it must
        // happen once per sample, and t2 has to be computed before ic1 is overwritten.
        const double t3 = x - ic2[ch];
        const double t1 = a1 * ic1[ch] + a2 * t3;
        const double t2 = ic2[ch] + a2 * ic1[ch] + a3 * t3;
        ic1[ch] = 2.0 * t1 - ic1[ch];
        ic2[ch] = 2.0 * t2 - ic2[ch];
        return x - k * t1 - t2;
    }

    double fs = 44100.0;
    double ic1[2]{}, ic2[2]{}, a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 0.0;
    bool hpfWasOn = false;
    double hpfMix = 0.0;
    double fast = 0.0, slow = 0.0, peak = 0.0, meanSquare = 0.0;
    double peakAttack = 0.0, peakRelease = 0.0, rmsAttack = 0.0, rmsRelease = 0.0;
    Ramp makeupRamp, mixRamp, bypassRamp;
};

/** A few seconds of varied material: sine bursts with hard onsets, noise at two levels, a logarithmic
    sweep, silence and a quiet tone. The right channel differs from the left. */
inline juce::AudioBuffer<float> makeMixedSignal (double sampleRate, double seconds, unsigned seed = 1)
{
    const int n = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, n);
    // A fixed seed repeats the same noise from run to run, provided the order of the draws below
    // is kept.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586;
    const int section = (int) (sampleRate * 0.4);

    double sweepPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Sections last 0.4 s and the seven kinds repeat after 2.8 s, so a 3 s signal ends with
        // 0.2 s of the first bursts.
        const int kind = (i / section) % 7;
        const double t = (double) (i % section) / sampleRate;
        const double tAbs = (double) i / sampleRate;
        double l = 0.0, r = 0.0;
        switch (kind)
        {
            case 0: // bursts: 30 ms on, 70 ms off
            case 4:
            {
                const bool on = std::fmod (t, 0.1) < 0.03;
                l = on ? 0.9 * std::sin (twoPi * 440.0 * tAbs) : 0.0;
                r = on ? 0.6 * std::sin (twoPi * 1250.0 * tAbs) : 0.0;
                break;
            }
            case 1:
                l = 0.5 * uniform (rng);
                r = 0.5 * uniform (rng);
                break;
            case 2:
            {
                // Rises from 20 Hz to 20 kHz within the section, passing about 632 Hz halfway. The
                // phase is summed sample by sample because the frequency keeps changing.
                const double f = 20.0 * std::pow (1000.0, t / 0.4);
                sweepPhase += twoPi * f / sampleRate;
                l = 0.7 * std::sin (sweepPhase);
                r = 0.35 * std::sin (sweepPhase + 0.5);
                break;
            }
            case 3: break; // silence
            case 5:
                l = 0.05 * uniform (rng);
                r = 0.02 * std::sin (twoPi * 60.0 * tAbs);
                break;
            default: l = r = 0.01 * std::sin (twoPi * 100.0 * tAbs); break;
        }
        buffer.setSample (0, i, (float) l);
        buffer.setSample (1, i, (float) r);
    }
    return buffer;
}

} // namespace qv::test::compressor
