// The renderer as a user runs it: the tool is started with a command line in a scratch folder and its
// files, its output and its exit code are checked. Parameter value parsing is tested directly.

#include "RenderRun.h"
#include "plugins/compressor/Processor.h"
#include "tools/render/ParameterText.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using qv::tools::ParameterText;

namespace
{
// A test takes this folder once and passes it to each render call, so that files it writes by
// relative name are found by the tool and later runs see the results of earlier ones.
juce::File scratchFolder()
{
    return qv::test::renderScratchFolder();
}

// Blocks until the tool has ended. The tool runs with `folder` as its working directory, so
// relative names in `args` resolve there, and each argument is single-quoted, so "Drums - Punch"
// arrives as one word. Output is captured in out.txt and err.txt, which the next run in the same
// folder overwrites; the returned struct keeps its own copy.
qv::test::RenderRun render (const juce::File& folder, const juce::StringArray& args)
{
    return qv::test::runRender (folder, args);
}

/** Writes a 32-bit float stereo WAV of `samples` frames of a quiet sine, with `poison` put in. */
void writeWav (const juce::File& file, int samples, std::initializer_list<std::pair<int, float>> poison = {})
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (0.05f * (float) i));
    // Done after the sine, which would otherwise overwrite these samples. Only channel 0 is
    // touched, so the number of entries is also the number of bad samples in the file. Each index
    // must be below `samples`.
    for (const auto& [index, value] : poison)
        buffer.setSample (0, index, value);
    qv::test::writeFloatWav (file, buffer, 48000.0);
}

/** The number after `label` on the summary line that starts with it, e.g. "out" -> "peak -7.1 dBFS". */
double peakOnLine (const juce::String& out, const juce::String& label)
{
    // The space after the label keeps "in" from matching a longer word such as "input". The number
    // is read up to the first character that cannot belong to it, so "-7.1 dBFS" gives -7.1.
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.startsWith (label + " "))
            return line.fromFirstOccurrenceOf ("peak ", false, false).getDoubleValue();
    // NaN fails every near, less and greater check, so a missing summary line fails the test
    // instead of passing as a level.
    return std::numeric_limits<double>::quiet_NaN();
}
} // namespace

// Turns both ends of each parameter's range into the texts a user might type and expects the
// parser to give back exactly the same float.
TEST (RenderParameterText, everyMinimumAndMaximumIsAcceptedInEveryUnitForm)
{
    qv::plugins::qvcompressor::Processor processor;

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        // On/off parameters are left out, as they take words instead of a number with a unit; the
        // next test covers "on" for one of them.
        if (parameter == nullptr || dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            continue;

        const auto range = parameter->getNormalisableRange();
        const auto unit = ParameterText::unitOf (*parameter);
        // With an empty unit the forms below would all be the bare number, give or take a space,
        // and the test would check nothing about units.
        ASSERT_TRUE (unit.isNotEmpty()) << parameter->paramID;

        for (const float plain : {range.start, range.end})
        {
            // As a user types the limits: the shortest decimal text, with and without the unit.
            const auto number = juce::String (plain);
            juce::StringArray forms{number, number + unit, number + " " + unit,
                                    number + " " + unit.toUpperCase()};
            // The larger unit must be scaled back: 0.1 ms is typed as "0.000100 s". Six decimals
            // keep steps of 0.001 ms, or 0.001 Hz in the kHz form.
            if (unit == "ms")
                forms.add (juce::String (plain / 1000.0, 6) + " s");
            if (unit == "Hz")
                forms.add (juce::String (plain / 1000.0, 6) + "kHz");

            for (const auto& form : forms)
            {
                // A start value that is not expected as a result, so a parser reporting success
                // without writing `value` is caught by the comparison below.
                float value = -12345.0f;
                const auto result = ParameterText::toPlainValue (*parameter, form, value);
                EXPECT_TRUE (result.wasOk())
                    << parameter->paramID << " \"" << form << "\": " << result.getErrorMessage();
                // Exact equality is intended: a limit that came back slightly off, for instance
                // after scaling from seconds, would lie inside or outside the range instead of on
                // its end.
                EXPECT_EQ (value, plain) << parameter->paramID << " \"" << form << "\"";
            }
        }
    }
}

TEST (RenderParameterText, valuesOutsideTheRangeOrInAnotherUnitAreRefused)
{
    qv::plugins::qvcompressor::Processor processor;
    auto& apvts = processor.getStateManager().apvts;

    // The rows sit close to the edges: attack starts at 0.1, so 0.0999999 is pulled up to it while
    // 0.09 is an error. Words and ratios become plain numbers, "off" for scHpf giving 20 and "4:1"
    // giving 4. The literal with the minus sign is split because a hex escape takes in all hex
    // digits that follow, and would swallow the 24.
    const struct
    {
        const char* id;
        const char* text;
        bool accepted;
        // Compared only when `accepted` is true; the 0.0f in refused rows is filler.
        float expected;
    } cases[] = {
        {"attack", "0.1", true, 0.1f},
        {"attack", "0.0999999", true, 0.1f}, // within a hair: clamped
        {"attack", "0.09", false, 0.0f},
        {"attack", "100.5", false, 0.0f},
        {"attack", "10 dB", false, 0.0f},
        {"threshold",
         "\xe2\x88\x92"
         "24 dB",
         true, -24.0f}, // the minus sign the plug-in shows
        {"threshold", "-60dB", true, -60.0f},
        {"ratio", "4:1", true, 4.0f},
        {"ratio", "20.0:1", true, 20.0f},
        {"mix", "50%", true, 50.0f},
        {"scHpf", "off", true, 20.0f},
        {"scHpf", "0.5 kHz", true, 500.0f},
        {"scHpf", "nan", false, 0.0f},
        {"release", "inf", false, 0.0f},
        {"release", "", false, 0.0f},
        {"autoMakeup", "on", true, 1.0f},
        {"autoMakeup", "maybe", false, 0.0f},
    };

    for (const auto& c : cases)
    {
        float value = -12345.0f;
        // Decoding as UTF-8 is needed for the row whose minus sign is a three-byte character.
        const auto result =
            ParameterText::toPlainValue (*apvts.getParameter (c.id), juce::String::fromUTF8 (c.text), value);
        EXPECT_EQ (result.wasOk(), c.accepted)
            << c.id << " \"" << c.text << "\" " << result.getErrorMessage();
        // A refusal must name the parameter id, so a user who set several values can tell which
        // one was wrong.
        if (c.accepted)
            EXPECT_FLOAT_EQ (value, c.expected) << c.id << " \"" << c.text << "\"";
        else
            EXPECT_TRUE (result.getErrorMessage().contains (c.id)) << result.getErrorMessage();
    }
}

// The single file name is the output: no input exists in the folder, so the tool makes its own
// demo signal and also saves it as demo-input.wav.
TEST (Render, theDemoIsMasteredWithHeadroomAndThePunchPresetDoesNotClip)
{
    const auto folder = scratchFolder();
    const auto run = render (folder, {"demo.wav", "--preset", "Drums - Punch"});
    ASSERT_EQ (run.exitCode, 0) << run.out << run.err;

    EXPECT_NEAR (peakOnLine (run.out, "in"), -7.0, 0.1) << run.out;
    EXPECT_LE (peakOnLine (run.out, "out"), 0.0) << run.out;
    EXPECT_FALSE (run.err.contains ("warning")) << run.err;
    EXPECT_TRUE (folder.getChildFile ("demo.wav").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("demo-input.wav").existsAsFile());

    // A preset's own extreme value is accepted on the command line too.
    const auto fastest =
        render (folder, {"demo.wav", "--preset", "Drums - Room Crush", "--set", "attack=0.1"});
    EXPECT_EQ (fastest.exitCode, 0) << fastest.err;
    EXPECT_TRUE (fastest.out.contains ("attack 0.10 ms")) << fastest.out;
}

// The demo input peaks near -7 dBFS, below the 0 dB threshold, so 24 dB of makeup would lift it to
// about +17 dBFS if nothing were compressed.
TEST (Render, anOutputAboveFullScaleIsWarnedAboutWithItsExcess)
{
    const auto folder = scratchFolder();
    const auto run = render (folder, {"loud.wav", "--set", "makeup=24", "--set", "threshold=0"});
    ASSERT_EQ (run.exitCode, 0) << run.out << run.err;

    const auto peak = peakOnLine (run.out, "out");
    // Stops here unless the peak is positive, since the expected text puts a plus sign in front of
    // it.
    ASSERT_GT (peak, 0.0) << run.out;
    // The same number appears twice because full scale is 0 dBFS, so the peak is also the excess.
    EXPECT_TRUE (run.err.contains ("warning: loud.wav peaks at +" + juce::String (peak, 1) + " dBFS, " +
                                   juce::String (peak, 1) + " dB above full scale"))
        << run.err;
}

TEST (Render, nonFiniteInputSamplesAreCountedInsteadOfSpoilingTheLevels)
{
    const auto folder = scratchFolder();
    const auto inf = std::numeric_limits<float>::infinity();
    writeWav (folder.getChildFile ("poisoned.wav"), 4800,
              {{100, std::numeric_limits<float>::quiet_NaN()}, {200, inf}, {300, -inf}});

    const auto run = render (folder, {"poisoned.wav", "out.wav"});
    ASSERT_EQ (run.exitCode, 0) << run.out << run.err;

    // The leading line break ties the match to a line that begins with "in ", and the cut at the
    // next break keeps the output line's text out of the checks.
    const auto inLine =
        run.out.fromFirstOccurrenceOf ("\nin ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (inLine.contains ("3 non-finite samples")) << inLine;
    EXPECT_FALSE (inLine.contains ("-inf")) << inLine;
    // The sine's amplitude of 0.25 is about -12.04 dBFS. The three bad samples must not shift this
    // peak.
    EXPECT_NEAR (peakOnLine (run.out, "in"), 20.0 * std::log10 (0.25), 0.1) << run.out;
}

TEST (Render, presetsAreFoundByUserNameAndByPath)
{
    const auto folder = scratchFolder();
    const auto xml = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS><PARAM id=\"ratio\" "
                                   "value=\"7\"/><PARAM id=\"threshold\" value=\"-33\"/></PARAMS>");
    // runRender sets the tool's configuration home to `config` in the test folder, so a preset
    // stored here is found by its name alone, without the extension.
    const auto userFolder = folder.getChildFile ("config/Qv Audio/QvCompressor/Presets");
    ASSERT_TRUE (userFolder.createDirectory().wasOk());
    ASSERT_TRUE (userFolder.getChildFile ("My Crush.qvpreset").replaceWithText (xml));
    ASSERT_TRUE (folder.getChildFile ("elsewhere.qvpreset").replaceWithText (xml));

    // One preset through three lookups: by user name, by file name in the working directory and by
    // explicit relative path. The values -33 and 7 in the summary show that the preset was really
    // applied.
    for (const auto* preset : {"My Crush", "elsewhere.qvpreset", "./elsewhere.qvpreset"})
    {
        const auto run = render (folder, {"out.wav", "--preset", preset});
        EXPECT_EQ (run.exitCode, 0) << preset << ": " << run.err;
        EXPECT_TRUE (run.out.contains ("threshold -33.0 dB")) << preset << ": " << run.out;
        EXPECT_TRUE (run.out.contains ("ratio 7.0:1")) << preset << ": " << run.out;
    }

    const auto listed = render (folder, {"--list-presets"});
    EXPECT_TRUE (listed.out.contains ("My Crush (user preset)")) << listed.out;

    for (const auto* missing : {"No Such Preset", "missing.qvpreset"})
    {
        const auto run = render (folder, {"out.wav", "--preset", missing});
        EXPECT_EQ (run.exitCode, 1) << missing;
        EXPECT_TRUE (run.err.startsWith ("qv_render: error: ")) << run.err;
    }
}

// The unreadable and the missing input stand between good ones, so b.wav and c.wav show that the
// run carries on after each failure. The exit code is still 1 when some files succeed.
TEST (Render, severalInputsRenderIntoAFolderAndABadOneStopsNothing)
{
    const auto folder = scratchFolder();
    for (const auto* name : {"a.wav", "b.wav", "c.wav"})
        writeWav (folder.getChildFile (name), 9600);
    folder.getChildFile ("bad.wav").replaceWithText ("this is no audio");

    const auto run = render (folder, {"a.wav", "bad.wav", "b.wav", "missing.flac", "c.wav", "-o", "out/",
                                      "--preset", "Drums - Glue"});
    EXPECT_EQ (run.exitCode, 1) << run.out << run.err;

    const auto lines = juce::StringArray::fromLines (run.out.trimEnd());
    // One line for each of the five inputs plus the total. Trimming the end first keeps a final
    // line break from counting as another line.
    ASSERT_EQ (lines.size(), 6) << run.out;
    for (const auto* name : {"a.wav", "b.wav", "c.wav"})
    {
        EXPECT_TRUE (folder.getChildFile ("out").getChildFile (name).existsAsFile()) << name;
        // Counts matches instead of checking positions, so the files may be reported in any order,
        // but each exactly once.
        int found = 0;
        for (const auto& l : lines)
            found += l.startsWith (juce::String (name) + " -> ") && l.contains ("max GR") ? 1 : 0;
        EXPECT_EQ (found, 1) << name << "\n" << run.out;
    }
    for (const auto* name : {"bad.wav: error: ", "missing.flac: error: "})
    {
        int found = 0;
        for (const auto& l : lines)
            found += l.startsWith (name) ? 1 : 0;
        EXPECT_EQ (found, 1) << name << "\n" << run.out;
    }
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("total: 5 files, 3 rendered, 2 failed"))
        << lines[lines.size() - 1];
    EXPECT_FALSE (folder.getChildFile ("out/bad.wav").exists());

    // Two inputs that would write one output: the second is refused, the first is kept.
    folder.getChildFile ("sub").createDirectory();
    writeWav (folder.getChildFile ("sub/a.wav"), 100);
    // Only the file name is carried into the output folder, so both inputs map to clash/a.wav.
    const auto clash = render (folder, {"a.wav", "sub/a.wav", "-o", "clash"});
    EXPECT_EQ (clash.exitCode, 1);
    EXPECT_TRUE (clash.out.contains (
        "a.wav: error: its output " + folder.getChildFile ("clash/a.wav").getFullPathName() +
        " is already written for " + folder.getChildFile ("a.wav").getFullPathName()))
        << clash.out;
}

TEST (Render, aHeaderClaimingAnUnknownSampleSizeIsRefusedInsteadOfReadForever)
{
    // An AIFF header alone, claiming two frames of samples so large (a negative 16-bit size read as
    // unsigned) that the reader's buffer never holds one frame: reading it would never end.
    const auto folder = scratchFolder();
    juce::MemoryOutputStream aiff;
    aiff.write ("FORM", 4);
    // The size counts what follows it: 4 bytes of form type, 8 of chunk header and 18 of chunk
    // body. The body is 2 + 4 + 2 + 10 bytes, written field by field below.
    aiff.writeIntBigEndian (4 + 8 + 18);
    aiff.write ("AIFFCOMM", 8);
    aiff.writeIntBigEndian (18);
    aiff.writeShortBigEndian (1);     // channels
    aiff.writeIntBigEndian (2);       // frames
    // Stored as 16 bits, -1000 reads back as 64536 when taken as unsigned.
    aiff.writeShortBigEndian (-1000); // bits per sample
    const unsigned char rate44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    aiff.write (rate44100, sizeof (rate44100));
    ASSERT_TRUE (
        folder.getChildFile ("huge-frames.aiff").replaceWithData (aiff.getData(), aiff.getDataSize()));

    // There is no time limit on the run, so a tool that kept reading would hang the test here
    // instead of failing it.
    const auto run = render (folder, {"huge-frames.aiff", "out.wav"});
    EXPECT_NE (run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE (run.err.contains ("unsupported sample size of")) << run.err;
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}

TEST (Render, commandLineErrors)
{
    const auto folder = scratchFolder();
    // Only a.wav exists. Rows naming other inputs still expect the message about the arguments,
    // not one about a missing file.
    writeWav (folder.getChildFile ("a.wav"), 100);
    const struct
    {
        juce::StringArray args;
        // A part of the error text, enough to show that the run failed for the intended reason and
        // not for another.
        const char* message;
    } cases[] = {
        {{"a.wav", "b.wav", "c.wav"}, "several input files need an output folder"},
        {{"-o", "dir/"}, "a folder output needs input files"},
        {{"a.wav", "a.wav", "-o", "dir/", "--plot", "p.png"}, "--plot works with one input file"},
        {{"out.wav", "--set", "attack=0.01"}, "is outside"},
        {{"out.wav", "--match-loudness", "--target-lufs", "-16"}, "exclude each other"},
        {{"out.wav", "--target-lufs", "loud"}, "--target-lufs expects a loudness from -70 to 0 LUFS"},
        {{"out.wav", "--target-lufs", "-80"}, "--target-lufs expects a loudness from -70 to 0 LUFS"},
        {{"out.wav", "--report", "report.txt"}, "the report must be a .json file"},
        {{"out.wav", "--report", "missing/report.json"}, "folder for the report does not exist"},
        {{"r.json", "out.wav", "--report", "r.json"}, "the report would overwrite an input"},
    };

    for (const auto& c : cases)
    {
        const auto run = render (folder, c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.err.contains (c.message)) << c.args.joinIntoString (" ") << ": " << run.err;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto config =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qv_render_tests");
    config.createDirectory();
    // Set before JUCE starts and before any test creates a Processor in this process, so settings
    // are looked up here and not in the user's own folder. Runs of the tool get a separate home
    // from runRender.
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    // Must live until the tests have finished, as the processors created in them rely on JUCE's
    // message system.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
