#pragma once

#include "VectorPath.h"

namespace qv::plugins::qvcompressor
{

/** Peak and RMS of one channel's block for the level meters, and whether every sample was finite. */
struct BlockLevels
{
    float peak = 0.0f; // largest absolute sample
    float rms = 0.0f;  // root of the mean square, summed in double precision
    bool finite = true;

    /** One streaming pass over n > 0 samples, with the loop of the given path where the processor runs it
        (else the narrow one). A NaN or an infinity makes `finite` false; peak and rms are then not
        meaningful. */
    static BlockLevels measure (const float* samples, int n, VectorPath path = bestVectorPath()) noexcept;

    /** Replaces every NaN and infinity by 0; returns how many were replaced. */
    static int silenceNonFinite (float* samples, int n) noexcept;
};

} // namespace qv::plugins::qvcompressor
