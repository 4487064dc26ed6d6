/*
 * Decides whether a text is plain, well-formed XML in one forward pass, without building a tree.
 * The main loop moves a single cursor from one piece of markup to the next, and the attribute
 * reader continues on that same cursor by reference. Names of elements still open sit on a stack,
 * so an end tag is compared with the innermost one. The first step that fails ends the whole
 * check, so nothing ever backs up or recovers.
 */
#include "PresetXmlCheck.h"

#include <cstring>
#include <string>
#include <vector>

namespace qv::core
{

namespace
{
/** A cursor over the text with the few steps an XML well-formedness check needs. */
class Scanner
{
public:
    Scanner (const char* text, size_t length)
        : s (text)
        , end (length)
    {
    }

    bool atEnd() const noexcept { return pos >= end; }
    // Reads as NUL beyond the end, so callers can compare characters without a bounds test of
    // their own.
    char peek (size_t ahead = 0) const noexcept { return pos + ahead < end ? s[pos + ahead] : '\0'; }
    bool startsWith (const char* token) const noexcept
    {
        const auto n = std::strlen (token);
        // The subtraction is unsigned and relies on pos never passing end; callers skip only
        // characters they have already matched.
        return end - pos >= n && std::memcmp (s + pos, token, n) == 0;
    }

    void skip (size_t n) noexcept { pos += n; }

    void skipSpace() noexcept
    {
        while (!atEnd() && isSpace (peek()))
            ++pos;
    }

    /** Moves past `token`; false if it never comes. */
    bool skipPast (const char* token) noexcept
    {
        const auto n = std::strlen (token);
        for (; pos + n <= end; ++pos)
            if (std::memcmp (s + pos, token, n) == 0)
            {
                pos += n;
                return true;
            }
        return false;
    }

    bool readName (std::string& name)
    {
        const auto start = pos;
        if (atEnd() || !isNameStart (peek()))
            return false;
        while (!atEnd() && isNameChar (peek()))
            ++pos;
        name.assign (s + start, pos - start);
        return true;
    }

    /** An entity after '&': a standard name or a character number, then ';'. */
    bool readEntity()
    {
        // The semicolon is part of each token, so "&ampx;" matches none of them.
        static const char* const names[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
        for (const auto* n : names)
            if (startsWith (n))
            {
                skip (std::strlen (n));
                return true;
            }

        if (peek() != '#')
            return false;
        skip (1);
        const bool hex = peek() == 'x';
        if (hex)
            skip (1);
        int digits = 0;
        // "&#x41;" takes two digits here; a ninth digit stays unread, fails the semicolon test
        // below and refuses the text.
        while (!atEnd() && digits < 8 && (isDigit (peek()) || (hex && isHexLetter (peek()))))
        {
            skip (1);
            ++digits;
        }
        if (digits == 0 || peek() != ';')
            return false;
        skip (1);
        return true;
    }

    /** Character data up to the next '<' (or a quote when inside an attribute value). */
    bool readCharacters (char stopQuote)
    {
        while (!atEnd())
        {
            const char c = peek();
            if (c == '<' || (stopQuote != 0 && c == stopQuote))
                return true;
            skip (1);
            if (c == '&' && !readEntity())
                return false;
            if (c == '\0')
                return false;
        }
        // Running out of text is fine between tags, but inside an attribute value it means the
        // closing quote is missing.
        return stopQuote == 0;
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isHexLetter (char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    // Names are ASCII only; other UTF-8 characters pass in text and attribute values but not in
    // element or attribute names.
    static bool isNameStart (char c) { return isLetter (c) || c == '_' || c == ':'; }
    static bool isNameChar (char c) { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    // Not owned: the text must outlive the scanner.
    const char* s;
    size_t end;
    size_t pos = 0;
};

bool readAttributes (Scanner& in)
{
    for (;;)
    {
        in.skipSpace();
        const char c = in.peek();
        // Success leaves the cursor on '>' or '/', and the caller checks how the tag closes.
        if (c == '>' || c == '/' || in.atEnd())
            return !in.atEnd();

        std::string name;
        if (!in.readName (name))
            return false;
        in.skipSpace();
        if (in.peek() != '=')
            return false;
        in.skip (1);
        in.skipSpace();
        const char quote = in.peek();
        if (quote != '"' && quote != '\'')
            return false;
        in.skip (1);
        // Reading also stops at '<', so the second test refuses a value such as "a<b".
        if (!in.readCharacters (quote) || in.peek() != quote)
            return false;
        in.skip (1);
    }
}
} // namespace

bool PresetXmlCheck::isPlainXml (const char* text, size_t length)
{
    // The framework reads the text only up to its first NUL, so a NUL anywhere (even inside a comment
    // or the declaration, which are skipped here) would leave it a different, broken document.
    if (text == nullptr || std::memchr (text, 0, length) != nullptr)
        return false;

    Scanner in (text, length);
    in.skipSpace();
    if (in.startsWith ("<?xml") && !in.skipPast ("?>"))
        return false;

    std::vector<std::string> open;
    bool rootSeen = false;

    // For <P><V id="a"/></P>, P is pushed, V closes itself and is never pushed, </P> pops P, and
    // the end is reached with an empty stack: accepted.
    for (;;)
    {
        if (open.empty())
            in.skipSpace();
        else if (!in.readCharacters (0))
            return false;

        if (in.atEnd())
            return rootSeen && open.empty();

        // Here the text stands at '<'.
        if (in.startsWith ("<!--"))
        {
            // Skipping the opener first keeps its dashes from counting towards the closing "-->",
            // so "<!-->" is still an open comment.
            in.skip (4);
            if (!in.skipPast ("-->"))
                return false;
            continue;
        }

        if (in.peek() != '<')
            return false; // text outside the root element

        if (in.peek (1) == '/')
        {
            in.skip (2);
            std::string name;
            if (open.empty() || !in.readName (name) || name != open.back())
                return false;
            in.skipSpace();
            if (in.peek() != '>')
                return false;
            in.skip (1);
            open.pop_back();
            continue;
        }

        if (open.empty() && rootSeen)
            return false; // a second root element
        in.skip (1);

        std::string name;
        // A DOCTYPE, a CDATA section or a later processing instruction fails here, since '!' and
        // '?' cannot start a name.
        if (!in.readName (name) || !readAttributes (in))
            return false;

        if (in.startsWith ("/>"))
            in.skip (2);
        else
        {
            if (in.peek() != '>')
                return false;
            in.skip (1);
            // Tested before the push, so the stack never exceeds maxDepth; self-closing elements
            // do not count.
            if ((int) open.size() >= maxDepth)
                return false;
            open.push_back (name);
        }
        rootSeen = true;
    }
}

} // namespace qv::core
