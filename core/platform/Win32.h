#pragma once

// The Windows headers, without their min/max macros and the rarely used parts, for the platform
// layer's Windows implementations.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
