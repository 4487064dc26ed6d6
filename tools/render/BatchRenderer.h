#pragma once

#include "RenderOptions.h"

namespace qv::tools
{

/** Renders several input files into one output folder, in parallel on the machine's cores, each file
    with a processor of its own. Every file gets one line on stdout: its summary, or its one-line error
    (and its warnings on stderr); a total follows. A failing file never stops the others. With a report
    file, every file's record goes into it, the failed ones with their errors. */
struct BatchRenderer
{
    /** Returns the number of files that failed, plus one when the report cannot be written. */
    static int run (const RenderOptions& options, int threads = 0);
};

} // namespace qv::tools
