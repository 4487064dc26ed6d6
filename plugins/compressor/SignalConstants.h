#pragma once

namespace qv::plugins::qvcompressor
{

/** A gain of this many dB or less is silence: its linear gain is 0. */
inline constexpr float silentGainDb = -100.0f;

/** The length of the makeup, mix and bypass ramps. */
inline constexpr double rampSeconds = 0.03;

} // namespace qv::plugins::qvcompressor
