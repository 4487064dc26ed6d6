#include "CommandReader.h"

#include <juce_events/juce_events.h>

#include <poll.h>
#include <unistd.h>

namespace qv::hostwindow
{

CommandReader::CommandReader (std::function<void (const juce::String&)> handler)
    : juce::Thread ("qv-stdin")
    , onLine (std::move (handler))
{
    startThread();
}

CommandReader::~CommandReader()
{
    stopThread (2000);
}

void CommandReader::run()
{
    std::string pending;
    char chunk[512];

    while (!threadShouldExit())
    {
        // Poll with a timeout so the thread notices when the tool shuts down.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll (&input, 1, 100) <= 0)
            continue;

        const auto n = ::read (STDIN_FILENO, chunk, sizeof (chunk));
        if (n <= 0)
        {
            deliver ("quit");
            return;
        }

        pending.append (chunk, (size_t) n);
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            deliver (juce::String::fromUTF8 (pending.data(), (int) end).trim());
            pending.erase (0, end + 1);
        }
    }
}

void CommandReader::deliver (const juce::String& line)
{
    if (line.isEmpty())
        return;

    juce::MessageManager::callAsync ([handler = onLine, line] { handler (line); });
}

} // namespace qv::hostwindow
