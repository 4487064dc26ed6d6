/*
 * Walks a serialised value tree without building it and reports whether each read the framework
 * would make stays inside the data. Cursor does the bounds-checked reads, while checkTree and
 * checkVar follow the nesting: type name, properties, then child trees. They share one cursor, so
 * each must consume exactly its own bytes before the next starts. The first failed read ends the
 * walk with false.
 */
#include "ValueTreeStreamCheck.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace qv::core
{

namespace
{
/** A bounds-checked cursor that mirrors the reads of the value-tree stream format. */
class Cursor
{
public:
    Cursor (const void* data, size_t size)
        : bytes (static_cast<const uint8_t*> (data))
        , end (size)
    {
    }

    // Cannot wrap around, because every read checks its length before advancing and pos therefore
    // never passes end.
    size_t remaining() const noexcept { return end - pos; }

    bool readByte (uint8_t& out) noexcept
    {
        if (pos >= end)
            return false;
        out = bytes[pos++];
        return true;
    }

    bool skip (size_t n) noexcept
    {
        // Comparing with what is left, rather than testing pos + n against end, avoids overflow
        // for a huge n.
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    /** The compressed-int encoding: a size byte (bit 7 = negative), then up to 4 little-endian bytes. */
    bool readCompressedInt (int64_t& out) noexcept
    {
        uint8_t sizeByte = 0;
        if (!readByte (sizeByte))
            return false;
        // The low seven bits give the byte count. For example, 02 2C 01 in hex is two bytes, 0x2C
        // + 0x01 * 256 = 300; with a first byte of 82 it is -300.
        const int n = sizeByte & 0x7f;
        if (n > 4 || (size_t) n > remaining())
            return false;
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= (uint32_t) bytes[pos++] << (8 * i);
        // Widened before negating, since the smallest 32-bit value has no positive counterpart in
        // 32 bits.
        out = (sizeByte & 0x80) ? -(int64_t) (int32_t) value : (int64_t) (int32_t) value;
        return true;
    }

    /** A zero-terminated string; false if the terminator is missing. Empty strings are reported. */
    bool readString (bool& isEmpty) noexcept
    {
        const auto* start = bytes + pos;
        const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));
        if (zero == nullptr)
            return false;
        isEmpty = (zero == start);
        const auto length = (size_t) (zero - start);
        if (!isUtf8 (start, length))
            return false;
        pos += length + 1;
        return true;
    }

    /** A string value's payload: its bytes (up to an optional terminator) must be UTF-8. */
    bool skipText (size_t n) noexcept
    {
        if (n > remaining())
            return false;
        const auto* start = bytes + pos;
        const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, n));
        if (!isUtf8 (start, zero != nullptr ? (size_t) (zero - start) : n))
            return false;
        pos += n;
        return true;
    }

    /** Text that is not UTF-8 would let the framework's string steps run past the end of the text. */
    static bool isUtf8 (const uint8_t* text, size_t length) noexcept
    {
        // The length limit comes first because isValidString takes an int, and the cast must not
        // change the value.
        return length < (size_t) std::numeric_limits<int>::max() &&
               juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (text), (int) length);
    }

private:
    const uint8_t* bytes;
    size_t end;
    size_t pos = 0;
};

enum VarMarker : uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

bool checkVar (Cursor& in, int depth)
{
    if (depth > ValueTreeStreamCheck::maxDepth)
        return false;

    int64_t numBytes = 0;
    if (!in.readCompressedInt (numBytes))
        return false;
    // Zero is an empty value with no marker byte behind it; a negative size is refused.
    if (numBytes <= 0)
        return numBytes == 0;

    uint8_t marker = 0;
    if (!in.readByte (marker))
        return false;

    // Fixed-size kinds advance by their marker's width, whatever numBytes says. Strings, binary
    // data and unknown markers use numBytes - 1, as the marker is already consumed: "abc" with its
    // terminator has numBytes 5 and skips 4.
    switch (marker)
    {
        case markerInt: return in.skip (4);
        case markerInt64: return in.skip (8);
        case markerDouble: return in.skip (8);
        case markerBoolTrue:
        case markerBoolFalse: return true;
        case markerArray:
        {
            int64_t count = 0;
            // Every element takes at least its size byte, so a count above the remaining bytes
            // cannot be met and is refused before looping.
            if (!in.readCompressedInt (count) || count < 0 || (size_t) count > in.remaining())
                return false;
            for (int64_t i = 0; i < count; ++i)
                if (!checkVar (in, depth + 1))
                    return false;
            return true;
        }
        case markerString: return in.skipText ((size_t) (numBytes - 1));
        case markerBinary:
        default: return in.skip ((size_t) (numBytes - 1));
    }
}

bool checkTree (Cursor& in, int depth)
{
    // Depth bounds the recursion and so the stack. Trees, property values and array elements share
    // the one limit, each nested step adding 1.
    if (depth > ValueTreeStreamCheck::maxDepth)
        return false;

    bool emptyType = false;
    if (!in.readString (emptyType) || emptyType)
        return false;

    int64_t numProps = 0;
    if (!in.readCompressedInt (numProps) || numProps < 0 || (size_t) numProps > in.remaining())
        return false;

    for (int64_t i = 0; i < numProps; ++i)
    {
        bool emptyName = false;
        if (!in.readString (emptyName) || emptyName || !checkVar (in, depth + 1))
            return false;
    }

    int64_t numChildren = 0;
    // Children are counted like properties: each needs at least one byte, so an oversized count
    // fails here.
    if (!in.readCompressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > in.remaining())
        return false;

    for (int64_t i = 0; i < numChildren; ++i)
        if (!checkTree (in, depth + 1))
            return false;

    return true;
}
} // namespace

bool ValueTreeStreamCheck::isSafeToRead (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    Cursor in (data, numBytes);
    // Only the root tree is walked; bytes behind it do not affect the answer.
    return checkTree (in, 0);
}

} // namespace qv::core
