#pragma once

namespace qv::plugins::qvcompressor
{

/** The ids of the compressor's eight parameters, as hosts, host projects and preset files know them.
    Changing one breaks every saved project and preset that uses it. */
namespace ParameterIds
{
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* makeup = "makeup";
inline constexpr const char* autoMakeup = "autoMakeup";
inline constexpr const char* mix = "mix";
inline constexpr const char* scHpf = "scHpf";
} // namespace ParameterIds

} // namespace qv::plugins::qvcompressor
