#pragma once

#include <juce_core/juce_core.h>

namespace qv::hostwindow
{

/** Writes one line to standard output and flushes it, so a driving script sees it at once.
    Callable from any thread; lines never interleave. Fields are joined with tabs. */
void printLine (const juce::StringArray& fields);

/** Parameter values and levels are printed with a fixed number of decimals. */
juce::String decimal (double value, int places = 6);

} // namespace qv::hostwindow
