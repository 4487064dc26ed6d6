#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qv::fuzz
{

/** Documents with one numeric field replaced by an extreme value: the layout description as JSON text
    and the host state as a binary value tree. The value-level test walks every field with every value;
    the seed maker writes a sample of the same documents for the fuzzers to start from. */
struct FieldExtremes
{
    //==============================================================================
    /** JSON tokens put in place of a number: signed zero, the smallest float, the float and double
        limits, the int and int64 limits, integer runs too long to read, text the parser may take for a
        number, nothing at all, a string and containers. */
    static const std::vector<juce::String>& jsonValues()
    {
        static const std::vector<juce::String> values{"0",
                                                      "-0",
                                                      "1e-45",
                                                      "-1e-45",
                                                      "3.5e38",
                                                      "-3.5e38",
                                                      "1e308",
                                                      "-1e308",
                                                      "1e309",
                                                      "-1e-400",
                                                      "2147483648",
                                                      "-2147483649",
                                                      "9.2233720368547758e18",
                                                      "-9.2233720368547758e18",
                                                      "9223372036854775807",
                                                      "-9223372036854775808",
                                                      "123456789012345678901234567890",
                                                      "NaN",
                                                      "-Infinity",
                                                      "\"NaN\"",
                                                      "",
                                                      "\"text\"",
                                                      "[]",
                                                      "[1e308, -1e308, 1e-45, 0]",
                                                      "{}",
                                                      "null",
                                                      "true"};
        return values;
    }

    /** Where each number of the JSON text stands (outside strings): start and length in characters. */
    static std::vector<juce::Range<int>> jsonNumbers (const juce::String& text)
    {
        std::vector<juce::Range<int>> numbers;
        bool inString = false, escaped = false;

        for (int i = 0; i < text.length(); ++i)
        {
            const auto c = text[i];

            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
            {
                inString = true;
                continue;
            }

            if (c == '-' || (c >= '0' && c <= '9'))
            {
                int end = i + 1;
                while (end < text.length() && juce::String ("0123456789.eE+-").containsChar (text[end]))
                    ++end;
                numbers.push_back ({i, end});
                i = end - 1;
            }
        }

        return numbers;
    }

    static juce::String withJsonValue (const juce::String& text, juce::Range<int> number,
                                       const juce::String& value)
    {
        return text.substring (0, number.getStart()) + value + text.substring (number.getEnd());
    }

    //==============================================================================
    /** Values stored in place of a number in a binary value tree: the same extremes as numbers of each
        stored kind, non-finite doubles, texts, an array, a bool and a block of bytes. */
    static std::vector<juce::var> treeValues()
    {
        const auto nan = std::numeric_limits<double>::quiet_NaN();
        const auto inf = std::numeric_limits<double>::infinity();
        juce::Array<juce::var> array{1.0e308, -1.0e-45, "x"};

        return {0.0,
                -0.0,
                1.0e-45,
                -1.0e-45,
                3.5e38,
                -3.5e38,
                1.0e308,
                -1.0e308,
                2147483648.0,
                -2147483649.0,
                std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(),
                (juce::int64) std::numeric_limits<juce::int64>::max(),
                (juce::int64) std::numeric_limits<juce::int64>::min(),
                9.2233720368547758e18,
                -9.2233720368547758e18,
                nan,
                inf,
                -inf,
                "NaN",
                "1e99999999999",
                "-1e-99999999999",
                "1e308",
                "123456789012345678901234567890123456789",
                "",
                "text",
                juce::var (array),
                true,
                juce::var (juce::MemoryBlock ("\x01\x02\x03", 3))};
    }

    /** A numeric property of the tree or of one of its children; child -1 is the tree itself. */
    struct TreeField
    {
        int child;
        juce::Identifier name;
    };

    static std::vector<TreeField> treeNumbers (const juce::ValueTree& tree)
    {
        std::vector<TreeField> fields;
        const auto collect = [&fields] (const juce::ValueTree& t, int child)
        {
            for (int i = 0; i < t.getNumProperties(); ++i)
            {
                const auto name = t.getPropertyName (i);
                const auto& value = t.getProperty (name);
                if (value.isInt() || value.isInt64() || value.isDouble())
                    fields.push_back ({child, name});
            }
        };

        collect (tree, -1);
        for (int i = 0; i < tree.getNumChildren(); ++i)
            collect (tree.getChild (i), i);
        return fields;
    }

    static juce::MemoryBlock withTreeValue (const juce::ValueTree& tree, const TreeField& field,
                                            const juce::var& value)
    {
        auto copy = tree.createCopy();
        auto target = field.child < 0 ? copy : copy.getChild (field.child);
        target.setProperty (field.name, value, nullptr);

        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        copy.writeToStream (out);
        out.flush();
        bytes.setSize (out.getDataSize());
        return bytes;
    }
};

} // namespace qv::fuzz
