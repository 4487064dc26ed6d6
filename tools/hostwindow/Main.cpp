// qv_hostwindow: shows a plug-in's editor in a real window and reports what happens to it.
//
//   qv_hostwindow --format vst3 --plugin path/To.vst3 --name QvCompressor [--title qv-hostwindow]
//   qv_hostwindow --format lv2  --plugin path/To.lv2  --uri https://...  [--title qv-hostwindow]
//                 [--rate 48000] [--block 512] [--signal]
//
// Standard output, one tab-separated line per event:
//   ready    <instance> <X window id> <x> <y> <width> <height>    editor on screen (also "geometry")
//   size     <instance> <width> <height>                          the editor changed its size
//   param    <instance> <index> <id> <name> <value 0..1> <text>   a parameter changed
//   gesture  <instance> <index> begin|end
//   audio    <instance> on|off <blocks processed> <output peak dBFS since last asked>
//   closed   <instance>; signal <instance> on|off; end <instance>; pong; error ...; bye
//
// Commands on standard input, one per line (instance 1 unless stated):
//   set <index|id|name> <value 0..1>    state    geometry    ping
//   open    close    reopen    size <width> <height>    signal on|off
//   add     (a further instance with its own window)     remove (the last added one)
//   quit    (also at the end of the input)

#include "CommandReader.h"
#include "HostedPlugin.h"
#include "LineOutput.h"
#include "PluginLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace qv::hostwindow
{

/** Command-line options as "--name value" or "--name=value". */
struct Options
{
    explicit Options (juce::StringArray a)
        : args (std::move (a))
    {
    }

    bool has (const juce::String& name) const
    {
        for (const auto& arg : args)
            if (arg == name || arg.startsWith (name + "="))
                return true;
        return false;
    }

    juce::String value (const juce::String& name, const juce::String& fallback = {}) const
    {
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i].startsWith (name + "="))
                return args[i].fromFirstOccurrenceOf ("=", false, false);
            if (args[i] == name && i + 1 < args.size())
                return args[i + 1];
        }
        return fallback;
    }

    juce::StringArray args;
};

class HostWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "qv_hostwindow"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const Options args (getCommandLineParameterArray());

        PluginChoice choice;
        choice.format = args.value ("--format", "vst3").toLowerCase();
        choice.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args.value ("--plugin"));
        choice.name = args.value ("--name");
        choice.uri = args.value ("--uri");
        choice.sampleRate = juce::jlimit (8000.0, 384000.0, args.value ("--rate", "48000").getDoubleValue());
        choice.blockSize = juce::jlimit (16, 8192, args.value ("--block", "512").getIntValue());
        title = args.value ("--title", "qv-hostwindow");
        sampleRate = choice.sampleRate;
        blockSize = choice.blockSize;

        loader = std::make_unique<PluginLoader> (choice);
        if (!addInstance())
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        if (args.has ("--signal"))
            plugins.front()->setSignal (true);

        reader = std::make_unique<CommandReader> ([this] (const juce::String& line) { handle (line); });
    }

    void shutdown() override
    {
        reader.reset();
        while (!plugins.empty())
            plugins.pop_back();
        loader.reset();
        printLine ({"bye"});
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    bool addInstance()
    {
        juce::String error;
        auto instance = loader->createInstance (error);
        if (instance == nullptr)
        {
            printLine ({"error", "cannot load the plug-in: " + error});
            return false;
        }

        const auto number = (int) plugins.size() + 1;
        const auto windowTitle = number == 1 ? title : title + " " + juce::String (number);
        plugins.push_back (std::make_unique<HostedPlugin> (std::move (instance), number, windowTitle,
                                                           sampleRate, blockSize));
        plugins.back()->openEditor();
        return true;
    }

    void handle (const juce::String& line)
    {
        auto words = juce::StringArray::fromTokens (line, " \t", "\"");
        words.removeEmptyStrings();
        const auto command = words[0].toLowerCase();
        auto& first = *plugins.front();

        if (command == "quit")
            quit();
        else if (command == "ping")
            printLine ({"pong"});
        else if (command == "set" && words.size() == 3)
            setParameter (first, words[1].unquoted(), words[2]);
        else if (command == "state")
            first.printState();
        else if (command == "geometry")
            first.printGeometry();
        else if (command == "open")
            first.openEditor();
        else if (command == "close")
            first.closeEditor();
        else if (command == "reopen")
        {
            first.closeEditor();
            first.openEditor();
        }
        else if (command == "size" && words.size() == 3)
            first.resizeEditor (words[1].getIntValue(), words[2].getIntValue());
        else if (command == "signal" && (words[1] == "on" || words[1] == "off"))
            first.setSignal (words[1] == "on");
        else if (command == "add")
            addInstance();
        else if (command == "remove")
        {
            if (plugins.size() > 1)
                plugins.pop_back();
            else
                printLine ({"error", "the first instance stays; use quit"});
        }
        else
            printLine ({"error", "unknown command: " + line});
    }

    static void setParameter (HostedPlugin& plugin, const juce::String& key, const juce::String& value)
    {
        auto* parameter = plugin.findParameter (key);
        if (parameter == nullptr || !value.containsOnly ("0123456789.eE+-"))
        {
            printLine ({"error", "cannot set " + key + " to " + value});
            return;
        }
        plugin.setParameter (*parameter, value.getFloatValue());
    }

    juce::String title;
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::unique_ptr<PluginLoader> loader;
    std::vector<std::unique_ptr<HostedPlugin>> plugins;
    std::unique_ptr<CommandReader> reader;
};

} // namespace qv::hostwindow

START_JUCE_APPLICATION (qv::hostwindow::HostWindowApplication)
