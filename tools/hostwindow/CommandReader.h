#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qv::hostwindow
{

/** Reads standard input line by line on its own thread and hands each line to the message
    thread. End of input counts as the line "quit", so the tool never outlives its driver. */
class CommandReader : private juce::Thread
{
public:
    explicit CommandReader (std::function<void (const juce::String&)> onLine);
    ~CommandReader() override;

private:
    void run() override;
    void deliver (const juce::String& line);

    std::function<void (const juce::String&)> onLine;
};

} // namespace qv::hostwindow
