#pragma once

#include <juce_core/juce_core.h>

namespace qv::test
{

/** The message part of each line of a diagnostics log ("hh:mm:ss.mmm [t  123] message"). */
inline juce::StringArray messagesOf (const juce::File& log)
{
    juce::StringArray messages;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.isNotEmpty())
            messages.add (line.fromFirstOccurrenceOf ("] ", false, false));
    return messages;
}

} // namespace qv::test
