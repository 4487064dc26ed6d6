#pragma once

#include <cstddef>

namespace qv::core
{

/** Tells whether preset-file text is plain, well-formed XML of the kind savePreset writes: an optional
    declaration, comments, nested elements with quoted attributes, text and the standard entities.
    The framework's XML reader can step past the end of its text on some malformed documents, so a
    preset file reaches it only when this check passes. Declarations inside the document, DOCTYPE,
    CDATA and non-ASCII names are not part of a preset file and are refused. */
class PresetXmlCheck
{
public:
    static bool isPlainXml (const char* text, size_t length);

    static constexpr int maxDepth = 32;
};

} // namespace qv::core
