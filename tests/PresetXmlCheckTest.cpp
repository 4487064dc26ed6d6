/*
 * Feeds PresetXmlCheck::isPlainXml literal documents and expects a plain yes or no. One table
 * holds the XML it must let through; the other holds broken markup and also constructs it refuses
 * on purpose, such as DOCTYPE and CDATA. Inputs that a C string table cannot express, namely a
 * null pointer, a generated nesting and embedded NUL bytes, are checked separately after the
 * second table.
 */
#include "core/PresetXmlCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qv::core::PresetXmlCheck;

TEST (PresetXmlCheck, acceptsWhatPresetFilesLookLike)
{
    const char* accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS>\r\n  <PARAM id=\"threshold\" "
        "value=\"-18.0\"/>\r\n"
        "  <PARAM id=\"ratio\" value=\"4.0\"/>\r\n</PARAMS>\r\n",
        "<PARAMS/>",
        "<PARAMS><PARAM id='a &amp; b' value=\"&#49;&#x32;\"/></PARAMS>",
        "<!-- saved by hand --><PARAMS>\n<!-- a note -->\n<PARAM id=\"mix\" value=\"50\" /></PARAMS>\n<!-- "
        "end -->",
        "<Root>text &lt; more</Root>",
        "<PARAMS><PARAM id=\"Müller\" value=\"1\"/></PARAMS>", // non-ASCII in values is fine
    };
    // strlen leaves out the terminator, which matters because a NUL inside the given length is
    // itself a reason for refusal.
    for (const auto* text : accepted)
        EXPECT_TRUE (PresetXmlCheck::isPlainXml (text, std::strlen (text))) << text;
}

TEST (PresetXmlCheck, refusesMalformedOrForeignXml)
{
    const char* refused[] = {
        "",
        "just words",
        "<PARAMS>",
        "<PARAMS></PARAM>",
        "<PARAMS><PARAM id=\"x\" value=\"1\"></PARAMS>",
        "<PARAMS><PARAM id=x/></PARAMS>",
        "<PARAMS><PARAM id=\"x\" value=\"1\"/ ></PARAMS>",
        "<PARAMS><PARAM id=\"x<\" /></PARAMS>",
        "<PARAMS>&bogus;</PARAMS>",
        "<PARAMS>&#;</PARAMS>",
        "<A/><B/>",
        "<A/>trailing",
        "<!DOCTYPE x><A/>",
        "<A><![CDATA[x]]></A>",
        "<A><!-- unterminated </A>",
        "<?xml version=\"1.0\"",
        // The framework's reader steps past the end of these.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS>\r\n  <PARAM id=\"threse\" "
        "value=\"80.0\"/>\r\n"
        "  <PARAM1.0\" <?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n\x1cPARAMS>\r\n",
        "<?xmltype_info\"-8\"?>\r\n\r\n<PARAMS>\r\n MS>\r\n  <?xm~v enc\"UTF-8\"?>\rmeterFthRAMS e<",
    };
    for (const auto* text : refused)
        EXPECT_FALSE (PresetXmlCheck::isPlainXml (text, std::strlen (text))) << text;

    // A null pointer with length zero must give a plain false, without being read.
    EXPECT_FALSE (PresetXmlCheck::isPlainXml (nullptr, 0));

    std::string deep;
    // The <= yields maxDepth + 1 opening tags; a maxDepth of 3 would build four.
    for (int i = 0; i <= PresetXmlCheck::maxDepth; ++i)
        deep += "<a>";
    EXPECT_FALSE (PresetXmlCheck::isPlainXml (deep.c_str(), deep.size()));

    // NUL anywhere, even where the check skips ahead: the framework would read a truncated document.
    const std::string withNul[] = {std::string ("<A>x\0y</A>", 11), std::string ("<?xml v=\"\0\"?><A/>", 17),
                                   std::string ("<A><!-- \0 --></A>", 17)};
    // The length must come from size(): strlen would stop at the embedded NUL and hide it. For the
    // last string it would give 8 instead of 17.
    for (const auto& text : withNul)
        EXPECT_FALSE (PresetXmlCheck::isPlainXml (text.data(), text.size()));
}
