/*
 * Derives the slope from the ratio: 4 gives −0.75; NaN counts as 1.
 */
#include "GainComputer.h"

namespace qv::plugins::qvcompressor
{

void GainComputer::setRatio (float newRatio) noexcept
{
    ratio = newRatio > 1.0f ? newRatio : 1.0f;
    slope = 1.0f / ratio - 1.0f;
}

} // namespace qv::plugins::qvcompressor
