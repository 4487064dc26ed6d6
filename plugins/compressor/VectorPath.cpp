/*
 * Settles which path the loops run on: wide needs both a build that contains it and a processor
 * that supports it.
 */
#include "VectorPath.h"

#include "plugins/compressor/kernel/Simd.h"

namespace qv::plugins::qvcompressor
{

VectorPath runnableVectorPath (VectorPath requested) noexcept
{
#if QV_WIDE_PATH
    if (requested == VectorPath::wide && processorHasWidePath)
        return VectorPath::wide;
#endif
    (void) requested;
    return VectorPath::narrow;
}

VectorPath bestVectorPath() noexcept
{
    return runnableVectorPath (VectorPath::wide);
}

} // namespace qv::plugins::qvcompressor
