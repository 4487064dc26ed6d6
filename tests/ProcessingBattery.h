#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <random>

namespace qv::test
{

/** The processing battery a demanding host runs, shared by the in-process and the hosted tests:
    44.1 to 192 kHz, blocks from 1 to 4096 samples, re-prepares alternating with and without a release,
    every parameter but the last (bypass) jumping to a random value every 32 samples (once per block
    where blocks are longer), and near-denormal input every fourth block.
    `prepare` prepares the processor for a rate and block size the way the caller's host does.
    Returns a description of the first output sample that was NaN, infinite or denormal, or an empty
    string when every sample was clean. */
inline juce::String runProcessingBattery (juce::AudioProcessor& p,
                                          const std::function<void (double, int)>& prepare)
{
    const auto& params = p.getParameters();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::MidiBuffer midi;
    int cycle = 0;

    auto isClean = [] (float x)
    { return std::isfinite (x) && (x == 0.0f || std::fpclassify (x) == FP_NORMAL); };

    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (const int block : {1, 32, 64, 256, 511, 1024, 4096})
        {
            if (cycle++ % 2 == 0)
                p.releaseResources();
            prepare (rate, block);

            juce::AudioBuffer<float> buffer (2, block);
            int samplesSinceChange = 32;
            for (int b = 0; b < juce::jmax (4, 8192 / block); ++b)
            {
                samplesSinceChange += block;
                if (samplesSinceChange >= 32)
                {
                    samplesSinceChange = 0;
                    for (int i = 0; i < params.size() - 1; ++i)
                        params[i]->setValueNotifyingHost (unit (rng));
                }

                const float level = (b % 4 == 3) ? 1.0e-30f : 0.9f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, level * noise (rng));
                p.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        if (!isClean (buffer.getSample (ch, i)))
                            return "rate " + juce::String (rate) + " block " + juce::String (block) +
                                   " value " + juce::String (buffer.getSample (ch, i));
            }
        }
    }
    return {};
}

} // namespace qv::test
