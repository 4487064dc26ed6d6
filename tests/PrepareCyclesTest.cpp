#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Hosts re-prepare at any time, with or without a release in between, at new rates and block sizes,
// while automation keeps moving every parameter.
TEST (PrepareCycles, reprepareWithAndWithoutReleaseUnderAutomation)
{
    qv::plugins::qvcompressor::Processor p;
    const auto& params = p.getParameters();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::MidiBuffer midi;
    int cycle = 0;

    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        for (const int block : {1, 32, 64, 256, 511, 1024, 4096})
        {
            if (cycle++ % 2 == 0)
                p.releaseResources();
            p.setPlayConfigDetails (2, 2, rate, block);
            p.prepareToPlay (rate, block);

            juce::AudioBuffer<float> buffer (2, block);
            for (int b = 0; b < juce::jmax (4, 8192 / block); ++b)
            {
                for (int i = 0; i < params.size() - 1; ++i)
                    params[i]->setValueNotifyingHost (unit (rng));
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, 0.9f * noise (rng));
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << rate << " " << block;
            }
        }
    }
}
