#include "VectorPath.h"

#include "FusedPath.h"

namespace qv::plugins::qvcompressor
{

VectorPath runnableVectorPath (VectorPath requested) noexcept
{
#if QV_FUSED_PATH
    if (requested == VectorPath::wide && processorHasFusedPath)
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
