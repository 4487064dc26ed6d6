#pragma once

#include <cstddef>

namespace qv::core
{

/** Walks bytes in the binary value-tree stream format without building anything, and tells whether
    reading them with juce::ValueTree::readFromStream is safe: every count and length fits in the bytes
    that are actually there, nesting stays shallow and every text is UTF-8. Hostile or random bytes could otherwise make the
    reader reserve gigabytes, loop for billions of empty entries or recurse until the stack ends. */
class ValueTreeStreamCheck
{
public:
    static bool isSafeToRead (const void* data, size_t numBytes);

    static constexpr int maxDepth = 64;
};

} // namespace qv::core
