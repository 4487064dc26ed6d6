#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qv::hostwindow
{

/** Plays the part of a host's audio thread: feeds a test signal through the plug-in's processBlock
    in real time, block by block, so meters and gain-reduction displays move. The signal is a
    997 Hz sine that alternates every half second between a loud (-3 dBFS) and a quiet (-40 dBFS)
    phase, so a compressor keeps reducing and releasing. Nothing is allocated while running. */
class SignalFeeder : private juce::Thread
{
public:
    SignalFeeder (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);
    ~SignalFeeder() override;

    void start();
    void stop();
    bool isRunning() const { return isThreadRunning(); }

    /** Blocks processed so far and the output's peak level (dBFS) since the last call. */
    juce::int64 getBlocksProcessed() const { return blocks.load(); }
    float takeOutputPeakDb();

private:
    void run() override;
    void fillBlock();

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
    juce::int64 sampleClock = 0;
    std::atomic<juce::int64> blocks{0};
    std::atomic<float> outputPeak{0.0f};
};

} // namespace qv::hostwindow
