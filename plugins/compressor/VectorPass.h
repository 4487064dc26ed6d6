#pragma once

#include "FusedPath.h"

// Loops of the signal path that are written for the compiler to vectorise are built twice: for SSE2 (the
// narrow path) and, where the wide loops are built, for AVX2 with fused multiply-adds (the wide path), which
// fuses products and sums where the file allows it, so its samples differ from the narrow ones by rounding.
// The loop is a lambda marked QV_LOOP_BODY: its body is compiled into each of the two callers below with
// that caller's instruction set, and the owner's path picks one.
#define QV_LOOP_BODY __attribute__ ((always_inline))

namespace qv::plugins::qvcompressor
{

#if QV_FUSED_PATH
/** The loop built for the wide path. */
template<typename Loop>
QV_FMA_TARGET void runWideLoop (const Loop& loop) noexcept
{
    loop();
}
#endif

/** Runs the loop built for the wide path when `wide` (true only where the processor runs it), else the one
    built for the narrow path. */
template<typename Loop>
QV_LOOP_BODY inline void runOnPath (bool wide, const Loop& loop) noexcept
{
#if QV_FUSED_PATH
    if (wide)
    {
        runWideLoop (loop);
        return;
    }
#endif
    (void) wide;
    loop();
}

} // namespace qv::plugins::qvcompressor
