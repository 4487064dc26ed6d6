// Loudness as the renderer measures it, on signals whose loudness follows from the definitions: a
// 1 kHz sine on both channels has a K-weighted loudness in LUFS equal to its peak level in dBFS, so
// sequences of such tones have integrated loudness and loudness range that can be worked out by hand.
// Then the renderer's level matching, its summary, its plot and its JSON report, run as a user does.

#include "RenderRun.h"
#include "tools/render/LevelPlot.h"
#include "tools/render/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

using qv::tools::LoudnessMeter;

namespace
{
constexpr double notChecked = std::numeric_limits<double>::quiet_NaN();

struct Tone
{
    double dbfs, seconds;
};

/** A continuous stereo sine of `hz`, whose peak level steps through the tones' levels, made block by
    block from one table of a whole number of cycles, so minutes of it cost little. */
class ToneSequence
{
public:
    /** A fade-in (raised cosine) keeps a sudden start from ringing above the tone's peak once the
        samples are reconstructed. */
    ToneSequence (double sampleRate, double hz = 1000.0, double phaseDegrees = 0.0,
                  double fadeInSeconds = 0.0)
        : rate (sampleRate)
        , fadeFrames ((juce::int64) std::llround (fadeInSeconds * sampleRate))
    {
        const auto rateHz = (long) sampleRate, toneHz = (long) hz;
        cycle.resize ((size_t) (rateHz / std::gcd (rateHz, toneHz)));
        for (size_t i = 0; i < cycle.size(); ++i)
            cycle[i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi *
                                         (hz * (double) i / sampleRate + phaseDegrees / 360.0));
    }

    /** Hands the signal on in blocks of up to 4800 frames. */
    template<typename Consumer>
    void play (const std::vector<Tone>& tones, Consumer&& consume)
    {
        juce::AudioBuffer<float> block (2, 4800);
        for (const auto& tone : tones)
        {
            const auto gain = (float) std::pow (10.0, tone.dbfs / 20.0);
            for (auto left = (juce::int64) std::llround (tone.seconds * rate); left > 0;)
            {
                const int n = (int) std::min ((juce::int64) block.getNumSamples(), left);
                for (int i = 0; i < n; ++i)
                    block.setSample (0, i,
                                     gain * fade (position + i) *
                                         cycle[(size_t) ((position + i) % (juce::int64) cycle.size())]);
                block.copyFrom (1, 0, block, 0, 0, n);
                consume (block, n);
                position += n;
                left -= n;
            }
        }
    }

    /** The whole signal in one buffer, for writing a file. */
    juce::AudioBuffer<float> render (const std::vector<Tone>& tones)
    {
        double seconds = 0.0;
        for (const auto& t : tones)
            seconds += t.seconds;
        juce::AudioBuffer<float> all (2, (int) std::llround (seconds * rate));
        int at = 0;
        play (tones,
              [&] (const juce::AudioBuffer<float>& block, int n)
              {
                  for (int ch = 0; ch < 2; ++ch)
                      all.copyFrom (ch, at, block, ch, 0, n);
                  at += n;
              });
        return all;
    }

private:
    float fade (juce::int64 frame) const
    {
        if (frame >= fadeFrames)
            return 1.0f;
        return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) frame /
                                              (double) fadeFrames));
    }

    double rate;
    juce::int64 fadeFrames;
    std::vector<float> cycle;
    juce::int64 position = 0;
};

struct KnownLoudness
{
    const char* name;
    double sampleRate;
    std::vector<Tone> tones;
    double integratedLufs; // published value, +-0.1 LU
    double rangeLu;        // published value, +-1 LU
};

void PrintTo (const KnownLoudness& c, std::ostream* os)
{
    *os << c.name;
}

class LoudnessOfKnownSignals : public ::testing::TestWithParam<KnownLoudness>
{
};

/** Measures a file as the renderer does; the integrated loudness of the whole file. */
double integratedLoudnessOf (const juce::File& file)
{
    double rate = 0.0;
    const auto audio = qv::test::readAudio (file, rate);
    if (audio.getNumSamples() == 0)
        return notChecked;
    LoudnessMeter meter (audio.getNumChannels(), rate, LoudnessMeter::Scope::integrated);
    meter.add (audio, audio.getNumSamples());
    return meter.integratedLufs();
}

/** The number in `text` right before `unit`, searching from `after`, e.g. ("in  -23.0 LUFS", "LUFS"). */
double numberBefore (const juce::String& text, const juce::String& unit, const juce::String& after = {})
{
    const auto from = after.isEmpty() ? text : text.fromFirstOccurrenceOf (after, false, false);
    const auto head = from.upToFirstOccurrenceOf (" " + unit, false, false).trimEnd();
    if (head == from)
        return notChecked;
    return head.fromLastOccurrenceOf (" ", false, false).getDoubleValue();
}

/** The summary line `below` lines under the first one that starts with `label`. */
juce::String summaryLine (const juce::String& out, const juce::String& label, int below = 0)
{
    const auto lines = juce::StringArray::fromLines (out);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith (label + " "))
            return lines[i + below];
    return {};
}

void writeTones (const juce::File& file, double sampleRate, const std::vector<Tone>& tones)
{
    qv::test::writeFloatWav (file, ToneSequence (sampleRate).render (tones), sampleRate);
}
} // namespace

// The published values of the EBU's loudness test signals that are plain tone sequences: the
// single tones, the relative gate (the -36 dB parts fall more than 10 LU below the -23 dB part), the
// absolute gate (-72 dB lies under -70 LUFS), the power mean (20 s / 20.1 s / 20 s at -26 / -20 /
// -26 dB average to -23 LUFS, where a mean of decibels would give -24), and the loudness range of
// 20 s tones at two or five levels.
TEST_P (LoudnessOfKnownSignals, matchThePublishedValues)
{
    const auto& c = GetParam();
    LoudnessMeter meter (2, c.sampleRate, LoudnessMeter::Scope::everything);
    ToneSequence (c.sampleRate)
        .play (c.tones, [&] (const juce::AudioBuffer<float>& block, int n) { meter.add (block, n); });

    if (!std::isnan (c.integratedLufs))
    {
        EXPECT_NEAR (meter.integratedLufs(), c.integratedLufs, 0.1);
    }
    if (!std::isnan (c.rangeLu))
    {
        EXPECT_NEAR (meter.rangeLu(), c.rangeLu, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Render, LoudnessOfKnownSignals,
    ::testing::Values (
        KnownLoudness{"sine_minus23_44k1", 44100.0, {{-23.0, 20.0}}, -23.0, notChecked},
        KnownLoudness{"sine_minus23_48k", 48000.0, {{-23.0, 20.0}}, -23.0, notChecked},
        KnownLoudness{"sine_minus33_48k", 48000.0, {{-33.0, 20.0}}, -33.0, notChecked},
        KnownLoudness{
            "relativeGate", 48000.0, {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0, notChecked},
        KnownLoudness{"absoluteGate",
                      48000.0,
                      {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}},
                      -23.0,
                      notChecked},
        KnownLoudness{"powerMean", 48000.0, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0, notChecked},
        KnownLoudness{"range10", 48000.0, {{-20.0, 20.0}, {-30.0, 20.0}}, notChecked, 10.0},
        KnownLoudness{"range5", 48000.0, {{-20.0, 20.0}, {-15.0, 20.0}}, notChecked, 5.0},
        KnownLoudness{"range20", 48000.0, {{-40.0, 20.0}, {-20.0, 20.0}}, notChecked, 20.0},
        KnownLoudness{"range15",
                      48000.0,
                      {{-50.0, 20.0}, {-35.0, 20.0}, {-20.0, 20.0}, {-35.0, 20.0}, {-50.0, 20.0}},
                      notChecked,
                      15.0}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RenderLoudness, theTruePeakFindsThePeakBetweenTheSamples)
{
    // Sines at a quarter, sixth and eighth of 48 kHz with a peak of 0.5 (-6.02 dBFS), phased so that no
    // sample lands on a crest: the sample peak lies below, the true peak must find -6.02 dBTP
    // (the accepted error is +0.2 / -0.4 dB). They fade in over 10 ms, as a sudden start would ring
    // above the peak.
    const struct
    {
        double hz, phaseDegrees, samplePeakDbfs;
    } cases[] = {{12000.0, 45.0, -9.03}, {8000.0, 60.0, -7.27}, {6000.0, 67.5, -6.71}};

    for (const auto& c : cases)
    {
        LoudnessMeter meter (2, 48000.0, LoudnessMeter::Scope::everything);
        float samplePeak = 0.0f;
        ToneSequence (48000.0, c.hz, c.phaseDegrees, 0.01)
            .play ({{-6.0206, 1.0}},
                   [&] (const juce::AudioBuffer<float>& block, int n)
                   {
                       samplePeak = std::max (samplePeak, block.getMagnitude (0, n));
                       meter.add (block, n);
                   });

        EXPECT_NEAR (20.0 * std::log10 (samplePeak), c.samplePeakDbfs, 0.01) << c.hz << " Hz";
        EXPECT_GE (meter.truePeakDbtp(), -6.02 - 0.4) << c.hz << " Hz";
        EXPECT_LE (meter.truePeakDbtp(), -6.02 + 0.2) << c.hz << " Hz";
    }
}

TEST (RenderLoudness, theSummaryGivesLoudnessRangeAndTruePeakOfInputAndOutput)
{
    const auto folder = qv::test::renderScratchFolder();
    writeTones (folder.getChildFile ("tone.wav"), 44100.0, {{-23.0, 4.0}});

    const auto run = qv::test::runRender (folder, {"tone.wav", "out.wav"});
    ASSERT_EQ (run.exitCode, 0) << run.out << run.err;

    const auto in = summaryLine (run.out, "loudness");
    EXPECT_TRUE (in.startsWith ("loudness  in  ")) << run.out;
    EXPECT_NEAR (numberBefore (in, "LUFS"), -23.0, 0.1) << in;
    EXPECT_NEAR (numberBefore (in, "LU", "range"), 0.0, 0.1) << in; // one steady level
    EXPECT_NEAR (numberBefore (in, "dBTP"), -23.0, 0.1) << in;

    // The output's figures are those of the file written.
    const auto out = summaryLine (run.out, "loudness", 1);
    EXPECT_TRUE (out.startsWith ("          out ")) << run.out;
    EXPECT_NEAR (numberBefore (out, "LUFS"), integratedLoudnessOf (folder.getChildFile ("out.wav")), 0.06)
        << out;
    EXPECT_FALSE (run.out.contains ("\ngain ")) << "no gain line without level matching";
}

TEST (RenderLoudness, levelMatchingBringsTheOutputToTheWantedLoudness)
{
    const auto folder = qv::test::renderScratchFolder();
    writeTones (folder.getChildFile ("quiet.wav"), 44100.0, {{-30.0, 2.0}, {-36.0, 3.0}});
    const auto demoInputLoudness = [&]
    { return integratedLoudnessOf (folder.getChildFile ("demo-input.wav")); };

    const struct
    {
        juce::StringArray args, levelArgs;
        const char* output;
        std::function<double()> wantedLufs;
    } cases[] = {
        {{"demo.wav", "--preset", "Drums - Punch"}, {"--match-loudness"}, "demo.wav", demoInputLoudness},
        {{"quiet.wav", "quiet-out.wav", "--set", "threshold=-40"},
         {"--target-lufs", "-16"},
         "quiet-out.wav",
         [] { return -16.0; }},
        // The minus sign of typeset text, as in a delivery spec pasted into the shell.
        {{"demo.wav", "--preset", "Drums - Punch"},
         {"--target-lufs", juce::String::fromUTF8 ("\xe2\x88\x92"
                                                   "18 LUFS")},
         "demo.wav",
         [] { return -18.0; }},
    };

    for (const auto& c : cases)
    {
        const auto before = qv::test::runRender (folder, c.args);
        ASSERT_EQ (before.exitCode, 0) << before.err;
        const double loudnessBefore = integratedLoudnessOf (folder.getChildFile (c.output));

        auto args = c.args;
        args.addArray (c.levelArgs);
        const auto label = args.joinIntoString (" ");
        const auto run = qv::test::runRender (folder, args);
        ASSERT_EQ (run.exitCode, 0) << label << run.err;
        EXPECT_FALSE (run.err.contains ("warning")) << label << run.err;

        const auto wanted = c.wantedLufs();
        const auto measured = integratedLoudnessOf (folder.getChildFile (c.output));
        EXPECT_NEAR (measured, wanted, 0.1) << label;
        EXPECT_NEAR (numberBefore (summaryLine (run.out, "loudness", 1), "LUFS"), wanted, 0.1) << label;

        // The gain printed is the one applied: the difference it made to the output.
        const auto gainLine = summaryLine (run.out, "gain");
        EXPECT_NEAR (numberBefore (gainLine, "dB"), measured - loudnessBefore, 0.02) << gainLine;
    }
}

TEST (RenderLoudness, withoutAMeasurableLoudnessNothingIsScaledAndTheReasonIsGiven)
{
    const auto folder = qv::test::renderScratchFolder();
    writeTones (folder.getChildFile ("silent.wav"), 48000.0,
                {{-std::numeric_limits<double>::infinity(), 2.0}});
    writeTones (folder.getChildFile ("short.wav"), 48000.0, {{-20.0, 0.3}});

    const struct
    {
        juce::StringArray levelArgs;
        const char* input;
        const char* reason;
    } cases[] = {
        {{"--target-lufs", "-16"}, "silent.wav", "the input is silent or too quiet to measure its loudness"},
        {{"--match-loudness"}, "silent.wav", "the input is silent or too quiet to measure its loudness"},
        {{"--match-loudness"}, "short.wav", "the input is too short to measure its loudness (0.30 s"},
    };

    for (const auto& c : cases)
    {
        const auto plain = qv::test::runRender (folder, {c.input, "plain.wav"});
        auto args = juce::StringArray{c.input, "matched.wav"};
        args.addArray (c.levelArgs);
        const auto run = qv::test::runRender (folder, args);
        const auto label = args.joinIntoString (" ");

        ASSERT_EQ (run.exitCode, 0) << label << run.err;
        EXPECT_TRUE (
            run.err.contains ("warning: matched.wav has no loudness gain: " + juce::String (c.reason)))
            << label << run.err;
        EXPECT_TRUE (summaryLine (run.out, "gain").startsWith ("gain      none (" + juce::String (c.reason)))
            << label << run.out;

        juce::MemoryBlock plainBytes, matchedBytes;
        ASSERT_TRUE (folder.getChildFile ("plain.wav").loadFileAsData (plainBytes));
        ASSERT_TRUE (folder.getChildFile ("matched.wav").loadFileAsData (matchedBytes));
        EXPECT_TRUE (plainBytes == matchedBytes) << label << ": the output must be left as rendered";
    }
}

TEST (RenderLoudness, aGainThatPushesTheTruePeakOverZeroIsWarnedAboutAndTheFileStillWritten)
{
    const auto folder = qv::test::renderScratchFolder();
    const auto run =
        qv::test::runRender (folder, {"demo.wav", "--preset", "Drums - Punch", "--target-lufs", "-6"});
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto truePeak = numberBefore (summaryLine (run.out, "loudness", 1), "dBTP");
    ASSERT_GT (truePeak, 0.0) << run.out;
    EXPECT_TRUE (run.err.contains ("warning: with the loudness gain of +")) << run.err;
    EXPECT_TRUE (run.err.contains (" the true peak of demo.wav is +" + juce::String (truePeak, 1)))
        << run.err;
    EXPECT_TRUE (run.err.contains (" dBTP, above 0 dBTP")) << run.err;
    EXPECT_NEAR (integratedLoudnessOf (folder.getChildFile ("demo.wav")), -6.0, 0.1);
}

TEST (RenderLoudness, thePlotDrawsTheShortTermLoudnessOfInputAndOutput)
{
    // The output brought far below the input, so the two lines stay apart.
    const auto folder = qv::test::renderScratchFolder();
    const auto run = qv::test::runRender (
        folder, {"demo.wav", "--preset", "Drums - Punch", "--target-lufs", "-40", "--plot", "plot.png"});
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("plot.png"));
    ASSERT_TRUE (image.isValid());

    // Below the legend: how many columns each line crosses, and where it lies in the middle column.
    auto trace = [&image] (juce::Colour colour, int& columns, int& middleY)
    {
        columns = 0;
        middleY = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 30; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) == colour)
                {
                    ++columns;
                    if (x == image.getWidth() / 2)
                        middleY = y;
                    break;
                }
    };
    int inputColumns = 0, inputY = 0, outputColumns = 0, outputY = 0;
    trace (qv::tools::LevelPlot::inputLoudnessColour, inputColumns, inputY);
    trace (qv::tools::LevelPlot::outputLoudnessColour, outputColumns, outputY);

    EXPECT_GT (inputColumns, image.getWidth() / 2);
    EXPECT_GT (outputColumns, image.getWidth() / 2);
    EXPECT_GT (inputY, 0);
    EXPECT_GT (outputY, inputY + 20) << "the quieter output's line lies lower";
}

TEST (RenderLoudness, theReportHoldsEveryFieldForEveryFileInBatchModeToo)
{
    const auto folder = qv::test::renderScratchFolder();
    writeTones (folder.getChildFile ("a.wav"), 48000.0, {{-30.0, 4.0}});
    writeTones (folder.getChildFile ("b.wav"), 44100.0, {{-20.0, 2.0}, {-26.0, 2.0}});
    folder.getChildFile ("bad.wav").replaceWithText ("this is no audio");

    const auto batch =
        qv::test::runRender (folder, {"a.wav", "bad.wav", "b.wav", "-o", "out/", "--preset", "Drums - Glue",
                                      "--target-lufs", "-16", "--report", "batch.json"});
    EXPECT_EQ (batch.exitCode, 1) << batch.out << batch.err;
    const auto single =
        qv::test::runRender (folder, {"demo.wav", "--match-loudness", "--report", "demo.json"});
    ASSERT_EQ (single.exitCode, 0) << single.err;

    const juce::StringArray recordFields{
        "name",          "inputFile",  "outputFile", "preset", "settings", "blockSize",
        "sampleRate",    "channels",   "seconds",    "input",  "output",   "maxGainReductionDb",
        "levelMatching", "targetLufs", "gainDb",     "errors", "warnings"};
    const juce::StringArray sideFields{"integratedLufs", "loudnessRangeLu", "truePeakDbtp",
                                       "peakDbfs",       "rmsDbfs",         "nonFiniteSamples"};
    const juce::StringArray parameters{"threshold", "ratio",      "attack", "release",
                                       "makeup",    "autoMakeup", "mix",    "scHpf"};

    auto recordsIn = [&] (const char* name)
    {
        const auto parsed = juce::JSON::parse (folder.getChildFile (name).loadFileAsString());
        EXPECT_TRUE (parsed["files"].isArray()) << name;
        return parsed["files"];
    };
    auto checkRendered = [&] (const juce::var& record)
    {
        const auto name = record["name"].toString();
        for (const auto& field : recordFields)
            EXPECT_TRUE (record.hasProperty (field)) << name << " lacks " << field;
        for (const auto* side : {"input", "output"})
            for (const auto& field : sideFields)
                EXPECT_TRUE (record[side].hasProperty (field) &&
                             !record[side][juce::Identifier (field)].isVoid())
                    << name << " lacks " << side << "." << field;
        for (const auto& id : parameters)
            EXPECT_TRUE (record["settings"].hasProperty (id)) << name << " lacks settings." << id;
        EXPECT_EQ (record["errors"].size(), 0) << name;
        EXPECT_TRUE (juce::File (record["outputFile"].toString()).existsAsFile()) << name;
    };

    // Batch: every input in the order given, the bad one with its error, the others at the target.
    const auto records = recordsIn ("batch.json");
    ASSERT_EQ (records.size(), 3);
    EXPECT_EQ (records[0]["name"].toString(), "a.wav");
    EXPECT_EQ (records[1]["name"].toString(), "bad.wav");
    EXPECT_EQ (records[2]["name"].toString(), "b.wav");
    for (const auto& record : {records[0], records[2]})
    {
        checkRendered (record);
        EXPECT_EQ (record["preset"].toString(), "Drums - Glue");
        EXPECT_EQ ((double) record["settings"]["threshold"], -16.0);
        EXPECT_EQ (record["levelMatching"].toString(), "target");
        EXPECT_EQ ((double) record["targetLufs"], -16.0);
        EXPECT_NEAR ((double) record["output"]["integratedLufs"], -16.0, 0.1) << record["name"].toString();
        EXPECT_NEAR (integratedLoudnessOf (juce::File (record["outputFile"].toString())), -16.0, 0.1);
    }
    EXPECT_EQ ((double) records[0]["sampleRate"], 48000.0);
    EXPECT_EQ ((double) records[2]["sampleRate"], 44100.0);
    EXPECT_NEAR ((double) records[0]["input"]["integratedLufs"], -30.0, 0.1);
    EXPECT_NEAR ((double) records[0]["input"]["peakDbfs"], -30.0, 0.1);

    const auto& bad = records[1];
    for (const auto& field : recordFields)
        EXPECT_TRUE (bad.hasProperty (field)) << "bad.wav lacks " << field;
    ASSERT_EQ (bad["errors"].size(), 1);
    EXPECT_TRUE (batch.out.contains ("bad.wav: error: " + bad["errors"][0].toString())) << batch.out;
    EXPECT_TRUE (bad["output"].isVoid());

    // One file: the demo, matched to its own input.
    const auto demo = recordsIn ("demo.json");
    ASSERT_EQ (demo.size(), 1);
    checkRendered (demo[0]);
    EXPECT_EQ (demo[0]["name"].toString(), "demo");
    EXPECT_TRUE (demo[0]["preset"].isVoid());
    EXPECT_EQ (demo[0]["levelMatching"].toString(), "input");
    EXPECT_TRUE (demo[0]["targetLufs"].isVoid());
    EXPECT_NEAR ((double) demo[0]["output"]["integratedLufs"], (double) demo[0]["input"]["integratedLufs"],
                 0.1);
    EXPECT_NEAR ((double) demo[0]["gainDb"], numberBefore (summaryLine (single.out, "gain"), "dB"), 0.01);
}
