// Forced into the Windows build's JUCE code. libjpeg's Windows configuration declares its `boolean`
// type (unsigned char) only when <windows.h> has not declared one already; JUCE includes libjpeg
// inside its own namespace after <windows.h> and, with GCC, names the namespace's own `boolean`.
// Declaring that same type up front gives the name in both orders and leaves the ABI as it is.
#pragma once

#ifdef __cplusplus
namespace juce
{
namespace jpeglibNamespace
{
typedef unsigned char boolean;
}
} // namespace juce
#endif
