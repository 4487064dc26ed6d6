#include "BlockLevels.h"

#include <algorithm>
#include <cmath>

namespace qv::plugins::qvcompressor
{

BlockLevels BlockLevels::measure (const float* samples, int n) noexcept
{
    // Independent accumulators, so neither the maximum nor the sum waits on its previous step.
    float peaks[4] = {};
    double sums[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        for (int k = 0; k < 4; ++k)
        {
            const float x = samples[i + k];
            const float a = std::abs (x);
            peaks[k] = a > peaks[k] ? a : peaks[k];
            sums[k] += (double) x * (double) x;
        }
    }
    for (; i < n; ++i)
    {
        const float x = samples[i];
        const float a = std::abs (x);
        peaks[0] = a > peaks[0] ? a : peaks[0];
        sums[0] += (double) x * (double) x;
    }

    // Squares of finite floats cannot overflow a double: the sum is non-finite exactly when a sample was.
    const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    BlockLevels levels;
    levels.finite = std::isfinite (sum);
    levels.peak = std::max (std::max (peaks[0], peaks[1]), std::max (peaks[2], peaks[3]));
    levels.rms = n > 0 ? (float) std::sqrt (sum / (double) n) : 0.0f;
    return levels;
}

int BlockLevels::silenceNonFinite (float* samples, int n) noexcept
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite (samples[i]))
        {
            samples[i] = 0.0f;
            ++count;
        }
    }
    return count;
}

} // namespace qv::plugins::qvcompressor
