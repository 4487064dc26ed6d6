#include "CommandReader.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace qv::hostwindow
{

namespace
{
/** Reads what standard input has within about 100 ms: the number of bytes read, 0 when nothing
    came, -1 at the end of the input. */
int readSome (char* buffer, int size)
{
#if JUCE_WINDOWS
    // A pipe is polled for waiting bytes; any other input (a console, a file) is read directly.
    auto* input = GetStdHandle (STD_INPUT_HANDLE);
    DWORD waiting = 0;
    if (PeekNamedPipe (input, nullptr, 0, nullptr, &waiting, nullptr))
    {
        if (waiting == 0)
        {
            Sleep (100);
            return 0;
        }
    }
    else if (GetLastError() == ERROR_BROKEN_PIPE)
        return -1;

    DWORD got = 0;
    if (!ReadFile (input, buffer, (DWORD) size, &got, nullptr) || got == 0)
        return -1;
    return (int) got;
#else
    // Poll with a timeout so the thread notices when the tool shuts down.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll (&input, 1, 100) <= 0)
        return 0;

    const auto n = ::read (STDIN_FILENO, buffer, (size_t) size);
    return n <= 0 ? -1 : (int) n;
#endif
}
} // namespace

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
        const auto n = readSome (chunk, (int) sizeof (chunk));
        if (n == 0)
            continue;

        if (n < 0)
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
