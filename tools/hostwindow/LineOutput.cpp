/*
 * Turns fields into one tab-separated line and writes it under a lock.
 */
#include "LineOutput.h"

#include <cstdio>
#include <mutex>

namespace qv::hostwindow
{

void printLine (const juce::StringArray& fields)
{
    static std::mutex lock;
    // Line breaks inside a field become spaces, so one call stays one line.
    const auto line = fields.joinIntoString ("\t").replaceCharacters ("\r\n", "  ") + "\n";

    const std::lock_guard<std::mutex> guard (lock);
    std::fputs (line.toRawUTF8(), stdout);
    std::fflush (stdout);
}

juce::String decimal (double value, int places)
{
    return juce::String (value, places);
}

} // namespace qv::hostwindow
