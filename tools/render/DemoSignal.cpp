#include "DemoSignal.h"

#include <cmath>

namespace qv::tools
{

juce::AudioBuffer<float> DemoSignal::create()
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double beat = 0.5; // 120 beats per minute
    const int n = (int) (sampleRate * seconds);

    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();
    juce::Random random (2024);

    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const int beatIndex = (int) (t / beat);
        const double inBeat = t - beatIndex * beat;
        const double inEighth = std::fmod (t, beat * 0.5);

        // Kick on every beat: a falling sine with a fast decay.
        const double kickPhase = twoPi * (50.0 * inBeat + 90.0 * 0.03 * (1.0 - std::exp (-inBeat / 0.03)));
        const double kick = 0.95 * std::exp (-inBeat / 0.12) * std::sin (kickPhase);

        // Snare on the off-beats of each bar: noise and a body tone.
        const double snareTime = std::fmod (t + beat, 2.0 * beat);
        const double noise = random.nextFloat() * 2.0 - 1.0;
        const double snare = snareTime < 0.25 ? std::exp (-snareTime / 0.05) *
                                                    (0.5 * noise + 0.3 * std::sin (twoPi * 190.0 * t))
                                              : 0.0;

        // Closed hi-hat on every eighth.
        const double hat = 0.12 * std::exp (-inEighth / 0.012) * (random.nextFloat() * 2.0 - 1.0);

        // A sustained chord that swells from quiet to loud over the length of the demo.
        const double swell = 0.05 + 0.25 * (t / seconds);
        const double chord = swell * (std::sin (twoPi * 110.0 * t) + 0.6 * std::sin (twoPi * 164.8 * t) +
                                      0.4 * std::sin (twoPi * 220.5 * t));

        buffer.setSample (0, i, (float) (kick + 0.9 * snare + hat + chord));
        buffer.setSample (1, i, (float) (kick + 0.7 * snare + 0.6 * hat + 0.9 * chord));
    }

    // Levelled like a mastered mix with headroom: the loudest sample peaks at peakDb.
    const auto peak = buffer.getMagnitude (0, n);
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain ((float) peakDb) / peak);

    return buffer;
}

} // namespace qv::tools
