#pragma once

#include "RenderOptions.h"

namespace qv::tools
{

/** The --report file: a JSON object whose "files" array holds one record per input file, in the order
    the inputs were given (the README's "Offline renderer" section lists the fields). It replaces its
    target only when it is complete. */
struct RenderReport
{
    /** Refuses a report that could not be written or would overwrite an input, before anything renders. */
    static juce::Result check (const RenderOptions& options);

    static juce::Result write (const juce::File& file, const juce::Array<juce::var>& records);
};

} // namespace qv::tools
