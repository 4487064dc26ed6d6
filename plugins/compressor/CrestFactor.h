#pragma once

namespace qv::plugins::qvcompressor
{

/** How far the release leans on the fast gain envelope, from the detector's peak and RMS readings:
    0 up to a crest factor of 1.5 (dense material, slow release), 1 from 4.5 on (sharp transients,
    fast release), linear in between. */
struct CrestFactor
{
    static inline float fastReleaseWeight (float peak, float rms) noexcept
    {
        // (peak / r − 1.5) / 3 with one division: divisions are the slow part of the block loops.
        const float r = rms > 1.0e-6f ? rms : 1.0e-6f;
        const float w = (peak - 1.5f * r) / (3.0f * r);
        // Written so that a NaN (from a detector that overflowed) gives 0, not NaN.
        return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;
    }
};

} // namespace qv::plugins::qvcompressor
