#include "CompressorTestSupport.h"
#include "VectorPathTest.h"

#include <gtest/gtest.h>

using namespace qv::test::compressor;
using qv::plugins::qvcompressor::Processor;
using qv::plugins::qvcompressor::VectorPath;

namespace
{
/** The parameter moves made between host blocks, one every 8000 samples, in this order, repeating. */
std::vector<Settings> parameterSchedule()
{
    std::vector<Settings> steps;
    Settings s;
    steps.push_back (s);
    s.threshold = -30.0, s.ratio = 8.0, s.attack = 1.0, s.release = 50.0;
    steps.push_back (s);
    s.scHpf = 150.0, s.mix = 60.0;
    steps.push_back (s);
    s.autoMakeup = true, s.makeup = 3.0, s.scHpf = 400.0;
    steps.push_back (s);
    s.bypass = true;
    steps.push_back (s);
    s.bypass = false, s.ratio = 20.0, s.attack = 0.1, s.mix = 100.0;
    steps.push_back (s);
    s.scHpf = 20.0, s.release = 1000.0, s.attack = 60.0;
    steps.push_back (s);
    s.threshold = -45.0, s.mix = 0.0, s.autoMakeup = false, s.makeup = 12.0;
    steps.push_back (s);
    s.mix = 35.0, s.ratio = 1.0, s.scHpf = 90.0;
    steps.push_back (s);
    s.threshold = -10.0, s.ratio = 2.5, s.release = 10.0, s.makeup = 0.0, s.scHpf = 20.0;
    steps.push_back (s);
    // The attack between the fast envelope's release (20 ms) and the slow one's (60 ms).
    s.threshold = -30.0, s.attack = 30.0, s.release = 20.0;
    steps.push_back (s);
    return steps;
}

/** How far the plug-in strays from the model: the worst sample against the allowed error
    floor + relative × |reference|, and the worst gain error where the reference is above −60 dBFS. */
struct Deviation
{
    static constexpr double floor = 1.0e-5;     // −100 dBFS
    static constexpr double relative = 1.15e-3; // 0.01 dB

    double worstShare = 0.0; // largest |plug-in − reference| / (floor + relative × |reference|)
    int where = -1;
    double worstGainDb = 0.0;
};

struct Case
{
    double sampleRate;
    int preparedBlock, hostBlock, channels;
};

Deviation runAgainstReference (const Case& c, VectorPath path)
{
    constexpr int changeEvery = 8000;
    const auto schedule = parameterSchedule();
    const auto input = makeMixedSignal (c.sampleRate, 3.0, 7);
    const int n = input.getNumSamples();

    Processor processor (path);
    processor.setPlayConfigDetails (c.channels, c.channels, c.sampleRate, c.preparedBlock);
    auto settings = applySettings (processor, schedule[0]);
    processor.prepareToPlay (c.sampleRate, c.preparedBlock);

    ReferenceCompressor reference;
    reference.prepare (c.sampleRate, settings);

    std::vector<double> refLeft ((size_t) n), refRight ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        refLeft[(size_t) i] = input.getSample (0, i);
        refRight[(size_t) i] = input.getSample (1, i);
    }

    juce::AudioBuffer<float> output (c.channels, n);
    for (int ch = 0; ch < c.channels; ++ch)
        output.copyFrom (ch, 0, input, ch, 0, n);

    juce::MidiBuffer midi;
    int step = 0;
    for (int start = 0; start < n; start += c.hostBlock)
    {
        if (start > 0 && start % changeEvery == 0)
            settings = applySettings (processor, schedule[(size_t) (++step % (int) schedule.size())]);

        const int length = std::min (c.hostBlock, n - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), c.channels, start, length);
        processor.processBlock (view, midi);

        // The plug-in reads parameters once per chunk of at most the prepared size; so does the model.
        for (int chunk = start; chunk < start + length; chunk += c.preparedBlock)
        {
            const int chunkLength = std::min (c.preparedBlock, start + length - chunk);
            reference.processBlock (refLeft.data() + chunk,
                                    c.channels > 1 ? refRight.data() + chunk : nullptr, chunkLength,
                                    settings);
        }
    }

    Deviation d;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        const auto& ref = ch == 0 ? refLeft : refRight;
        for (int i = 0; i < n; ++i)
        {
            const double y = output.getSample (ch, i), r = ref[(size_t) i];
            const double share = std::abs (y - r) / (Deviation::floor + Deviation::relative * std::abs (r));
            if (!(share <= d.worstShare))
                d.worstShare = share, d.where = i;
            if (std::abs (r) > 1.0e-3)
                d.worstGainDb = std::max (d.worstGainDb, std::abs (20.0 * std::log10 (y / r)));
        }
    }
    return d;
}

class CompressorReference : public qv::test::OnEachVectorPath
{
};
} // namespace

// The plug-in runs in single precision with fast logarithm and exponential; the model in double
// precision with the library functions. Allowed: 0.01 dB of gain error plus 1e-5 (−100 dBFS) absolute.
// The single-precision envelopes account for most of it: a coefficient of a 2 s release at 96 kHz
// (1 − c ≈ 5e-6) is rounded to a float spacing of 6e-8, about 1 % of its time constant, and the state
// update stops moving once (1 − c)·|state − target| drops below half a float step. The fast log/exp
// add about 1e-6 relative. Measured here: below 0.002 dB; the level resolution of the ear is ~0.2 dB.
TEST_P (CompressorReference, matchesTheDoublePrecisionModel)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // Prepared and host block sizes: single frames; whole tiles; a tile of 36 frames (whole eights and
        // fours, then single frames); host blocks cut into chunks.
        for (const auto& blocks :
             {std::pair{1, 1}, std::pair{64, 64}, std::pair{100, 100}, std::pair{256, 1000}})
        {
            for (const int channels : {2, 1})
            {
                const Case c{rate, blocks.first, blocks.second, channels};
                const auto d = runAgainstReference (c, path());
                EXPECT_LE (d.worstShare, 1.0)
                    << "rate " << rate << ", prepared " << blocks.first << ", host block " << blocks.second
                    << ", channels " << channels << ": sample " << d.where;
                EXPECT_LE (d.worstGainDb, 0.01);
                std::printf (
                    "[ reference ] %-6s %6.0f Hz  block %4d/%4d  %d ch  worst %.2f of the tolerance, "
                    "gain error %.4f dB\n",
                    nameOf (path()).c_str(), rate, blocks.first, blocks.second, channels, d.worstShare,
                    d.worstGainDb);
            }
        }
    }
}

QV_ON_EACH_VECTOR_PATH (CompressorReference);
