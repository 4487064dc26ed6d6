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
           "                     (one input only)\n"
           "  --list-presets     print the factory and user preset names\n";
}

juce::File RenderOptions::outputFor (const juce::File& inputFile) const
{
    return output.getChildFile (inputFile.getFileNameWithoutExtension() + ".wav");
}

namespace
{
juce::File fileFromArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}
} // namespace

juce::Result RenderOptions::parse (const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray positional;
    juce::File explicitOutput;
    bool namesAFolder = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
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
            else if (arg == "--preset")
                options.preset = value ("--preset");
            else if (arg == "--set")
            {
                const auto setting = value ("--set");
                if (!setting.contains ("=") ||
                    setting.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                    return juce::Result::fail ("--set expects id=value, got \"" + setting + "\"");
                options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                               setting.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (arg == "--block")
            {
                const auto text = value ("--block").trim();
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
                namesAFolder =
                    path.endsWithChar ('/') || path.endsWithChar ('\\') || explicitOutput.isDirectory();
            }
            else if (arg == "--plot")
                options.plot = fileFromArgument (value ("--plot"));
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

    if (options.showHelp || options.listPresets)
        return juce::Result::ok();

    if (explicitOutput != juce::File())
    {
        for (const auto& name : positional)
            options.inputs.add (fileFromArgument (name));
        options.output = explicitOutput;
        options.outputIsFolder = namesAFolder || options.inputs.size() > 1;
        if (options.outputIsFolder && options.inputs.isEmpty())
            return juce::Result::fail ("a folder output needs input files (see --help)");
        if (options.outputIsFolder && options.plot != juce::File())
            return juce::Result::fail ("--plot works with one input file and an output file");
        return juce::Result::ok();
    }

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
