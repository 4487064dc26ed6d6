/*
 * Runs a thread that generates a block of test tone, passes it through the plug-in in place and
 * sleeps until the next block is due. While it runs, the thread alone works on the buffers, the
 * phase and the sample clock; the block count and the output peak are atomics, so that other
 * threads can read them. The plug-in is held by reference and must outlive the feeder, whose
 * destructor stops the thread.
 */
#include "SignalFeeder.h"

#include <cmath>

namespace qv::hostwindow
{

SignalFeeder::SignalFeeder (juce::AudioPluginInstance& p, double rate, int block)
    : juce::Thread ("qv-audio")
    , plugin (p)
    , sampleRate (rate)
    , blockSize (block)
{
    // processBlock reads its input from and writes its output to the same buffer, so the larger
    // channel count decides the size.
    const auto channels =
        juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    buffer.setSize (channels, blockSize);
    midi.ensureSize (256);
}

SignalFeeder::~SignalFeeder()
{
    stop();
}

void SignalFeeder::start()
{
    if (!isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void SignalFeeder::stop()
{
    stopThread (2000);
}

float SignalFeeder::takeOutputPeakDb()
{
    // A peak of 1.0 gives 0 dB; silence gives the floor of -120.
    return juce::Decibels::gainToDecibels (outputPeak.exchange (0.0f), -120.0f);
}

void SignalFeeder::fillBlock()
{
    const auto loud = juce::Decibels::decibelsToGain (-3.0);
    const auto quiet = juce::Decibels::decibelsToGain (-40.0);
    const auto step = juce::MathConstants<double>::twoPi * 997.0 / sampleRate;
    const auto halfSecond = (juce::int64) (sampleRate / 2);

    for (int i = 0; i < blockSize; ++i)
    {
        // At 48000 Hz halfSecond is 24000: samples 0 to 23999 are loud, 24000 to 47999 quiet.
        const auto gain = ((sampleClock + i) / halfSecond) % 2 == 0 ? loud : quiet;
        const auto sample = (float) (gain * std::sin (phase));
        phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, sample);
    }

    sampleClock += blockSize;
}

void SignalFeeder::run()
{
    const auto blockMs = 1000.0 * blockSize / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (!threadShouldExit())
    {
        fillBlock();
        midi.clear();
        plugin.processBlock (buffer, midi);

        const auto peak = buffer.getMagnitude (0, blockSize);
        // A failed exchange reloads seen, so a reset by takeOutputPeakDb in between is noticed and
        // this block's peak still counts.
        auto seen = outputPeak.load();
        while (peak > seen && !outputPeak.compare_exchange_weak (seen, peak))
        {
        }
        ++blocks;

        // Keep to real time: wait until the next block is due, as a sound card would.
        due += blockMs;
        // 512 samples at 48000 Hz last about 10.67 ms. A lag of up to 200 ms is made up by running
        // blocks without a wait.
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();
        if (wait > 1.0)
            juce::Thread::wait ((int) wait);
        else if (wait < -200.0)
            due = juce::Time::getMillisecondCounterHiRes(); // fell far behind: do not race to catch up
    }
}

} // namespace qv::hostwindow
