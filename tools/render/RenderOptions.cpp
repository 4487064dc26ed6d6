/*
 * Turns the command line into a RenderOptions and supplies the help text. One pass over the
 * arguments fills in the options and collects the words that are no option. What those words mean
 * is settled only after that pass, because -o may come last and turns them from "input output"
 * into inputs only. The first mistake ends parsing with a one-line message.
 */
#include "RenderOptions.h"

namespace qv::tools
{

juce::String RenderOptions::usage()
{
    return "usage: qv_render [input] output [options]\n"
           "       qv_render input... -o folder/ [options]\n"
           "\n"
           "  Runs the compressor over audio files (WAV, AIFF, FLAC, Ogg) at their own sample rate and "
           "writes\n"
           "  32-bit float WAVs. Without an input file a built-in demo signal is rendered and written next "
           "to\n"
           "  the output as <output>-input.wav. Several inputs are rendered in parallel into the folder "
           "given\n"
           "  with -o, each as <input name>.wav; a file that fails does not stop the others.\n"
           "\n"
           "  -o, --output PATH  the output file, or the folder for several inputs\n"
           "  --preset PRESET    start from a factory or user preset by name, or from a .qvpreset file\n"
           "  --set id=value     set a parameter in its own unit, e.g. --set threshold=-24dB --set "
           "attack=0.1ms\n"
           "                     --set autoMakeup=on (times also in s, frequencies in kHz)\n"
           "  --block N          block size handed to the processor (1 ... 65536, default 512)\n"
           "  --plot FILE        write a PNG of input level, output level and gain reduction over time\n"
           "                     and the short-term loudness of input and output (one input only)\n"
           "  --match-loudness   scale the output by a constant gain to the input's integrated loudness\n"
           "  --target-lufs X    scale the output by a constant gain to X LUFS integrated (-70 ... 0)\n"
           "  --report FILE      write the figures of every input file to FILE as JSON (.json)\n"
           "  --list-presets     print the factory and user preset names\n"
           "  --version          print the version\n";
}

juce::File RenderOptions::outputFor (const juce::File& inputFile) const
{
    // Only the name without its extension counts: "takes/kick.flac" becomes "kick.wav" in the
    // output folder, and so does "kick.aiff" from another folder.
    return output.getChildFile (inputFile.getFileNameWithoutExtension() + ".wav");
}

namespace
{
juce::File fileFromArgument (const juce::String& text)
{
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is, so both forms can be typed.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

/** A loudness in LUFS as typed: "-16", "-16 LUFS", also with the minus sign of typeset text. */
juce::Result parseLufs (juce::String text, double& lufs)
{
    // Kept as typed for the error message, since text is rewritten below.
    const auto typed = text;
    text = text.trim().replace (juce::CharPointer_UTF8 ("\xe2\x88\x92"), "-");
    if (text.endsWithIgnoreCase ("LUFS"))
        text = text.dropLastCharacters (4).trim();
    // One sign at most is taken off, so "--16" still holds a "-" and fails the digit check below.
    const auto unsignedPart =
        text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    // getDoubleValue ignores whatever follows a leading number, so the form is checked first. The
    // two point searches agree when there is one point or none (both give -1): "1.5" and "16"
    // pass, "1.2.3" and "." do not.
    const bool numeric = unsignedPart.containsOnly (".0123456789") &&
                         unsignedPart.containsAnyOf ("0123456789") &&
                         unsignedPart.indexOfChar ('.') == unsignedPart.lastIndexOfChar ('.');
    // A forgotten minus sign is caught here: "16" lies above 0 and is refused.
    if (!numeric || text.getDoubleValue() < -70.0 || text.getDoubleValue() > 0.0)
        return juce::Result::fail ("--target-lufs expects a loudness from -70 to 0 LUFS, got \"" + typed +
                                   "\"");
    lufs = text.getDoubleValue();
    return juce::Result::ok();
}
} // namespace

// Writes straight into options, so after a failure they may be partly filled. A repeated option
// replaces its earlier value, except --set, which appends.
juce::Result RenderOptions::parse (const juce::StringArray& args, RenderOptions& options)
{
    // Also receives a lone "-", which is not treated as an option.
    juce::StringArray positional;
    juce::File explicitOutput;
    bool namesAFolder = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Steps the loop index, so the value is not looked at again as an argument. The next
        // argument is taken whatever it looks like, which lets "--target-lufs -16" through
        // although "-16" starts with a dash. A missing value is thrown as a string and becomes the
        // failure in the catch below.
        auto value = [&] (const char* name) -> juce::String
        {
            if (i + 1 >= args.size())
                throw juce::String (name) + " needs a value";
            return args[++i];
        };

        try
        {
            if (arg == "--help" || arg == "-h")
                options.showHelp = true;
            else if (arg == "--list-presets")
                options.listPresets = true;
            else if (arg == "--version")
                options.showVersion = true;
            else if (arg == "--preset")
                options.preset = value ("--preset");
            else if (arg == "--set")
            {
                const auto setting = value ("--set");
                // The first "=" splits the setting. "=5" is refused for its empty id, while
                // "threshold=" passes here with an empty value and is left to the parameter
                // lookup.
                if (!setting.contains ("=") ||
                    setting.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                    return juce::Result::fail ("--set expects id=value, got \"" + setting + "\"");
                options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                               setting.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (arg == "--block")
            {
                const auto text = value ("--block").trim();
                // The length limit comes before getIntValue, so a long row of digits cannot
                // overflow the int: "000512" gives 512, while seven digits are refused.
                if (!text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6 ||
                    text.getIntValue() < 1 || text.getIntValue() > 65536)
                    return juce::Result::fail ("--block expects a whole number from 1 to 65536, got \"" +
                                               text + "\"");
                options.blockSize = text.getIntValue();
            }
            else if (arg == "-o" || arg == "--output")
            {
                const auto path = value ("-o");
                explicitOutput = fileFromArgument (path);
                // The typed text is tested because juce::File drops a trailing separator. An
                // existing folder counts as one without the separator.
                namesAFolder =
                    path.endsWithChar ('/') || path.endsWithChar ('\\') || explicitOutput.isDirectory();
            }
            else if (arg == "--plot")
                options.plot = fileFromArgument (value ("--plot"));
            else if (arg == "--report")
            {
                const auto path = value ("--report");
                options.report = fileFromArgument (path);
                if (!options.report.hasFileExtension ("json"))
                    return juce::Result::fail ("the report must be a .json file: " + path);
            }
            else if (arg == "--match-loudness")
                options.matchLoudness = true;
            else if (arg == "--target-lufs")
            {
                double lufs = 0.0;
                if (auto r = parseLufs (value ("--target-lufs"), lufs); r.failed())
                    return r;
                options.targetLufs = lufs;
            }
            else if (arg.startsWith ("-") && arg.length() > 1)
                return juce::Result::fail ("unknown option \"" + arg + "\" (see --help)");
            else
                positional.add (arg);
        }
        catch (const juce::String& message)
        {
            return juce::Result::fail (message);
        }
    }

    // These need no file names, so the checks below are skipped. An unknown option beside them has
    // already failed above.
    if (options.showHelp || options.listPresets || options.showVersion)
        return juce::Result::ok();

    if (options.matchLoudness && options.targetLufs.has_value())
        return juce::Result::fail ("--match-loudness and --target-lufs exclude each other: give one");

    if (explicitOutput != juce::File())
    {
        for (const auto& name : positional)
            options.inputs.add (fileFromArgument (name));
        options.output = explicitOutput;
        // Two or more inputs make the output a folder even without a trailing slash; one input
        // with "-o out.wav" stays a one-file job.
        options.outputIsFolder = namesAFolder || options.inputs.size() > 1;
        if (options.outputIsFolder && options.inputs.isEmpty())
            return juce::Result::fail ("a folder output needs input files (see --help)");
        if (options.outputIsFolder && options.plot != juce::File())
            return juce::Result::fail ("--plot works with one input file and an output file");
        return juce::Result::ok();
    }

    // Without -o the last word is the output and a word before it the input; a single word leaves
    // inputs empty, which selects the demo signal.
    if (positional.isEmpty())
        return juce::Result::fail ("missing output file (see --help)");
    if (positional.size() > 2)
        return juce::Result::fail ("several input files need an output folder: -o folder/ (see --help)");

    options.output = fileFromArgument (positional[positional.size() - 1]);
    if (positional.size() == 2)
        options.inputs.add (fileFromArgument (positional[0]));

    return juce::Result::ok();
}

} // namespace qv::tools
