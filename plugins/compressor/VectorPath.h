#pragma once

namespace qv::plugins::qvcompressor
{

/** The two builds of the signal path's loops: the narrow one (SSE2, which every x86-64 processor has, or
    plain code elsewhere) and the wide one (AVX2 with fused multiply-adds). Their samples differ only by the
    rounding of the fused products and sums. The objects that run the loops take the path once, when they
    are made. */
enum class VectorPath
{
    narrow,
    wide
};

/** The path asked for if this build and processor run it, else the narrow one. */
VectorPath runnableVectorPath (VectorPath requested) noexcept;

/** The fastest path this processor runs. */
VectorPath bestVectorPath() noexcept;

} // namespace qv::plugins::qvcompressor
