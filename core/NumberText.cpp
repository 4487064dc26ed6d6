/*
 * Inspects only the exponent of a number's text, settles an oversized one itself and leaves the
 * rest to JUCE.
 */
#include "NumberText.h"

#include <cmath>
#include <limits>

namespace qv::core
{

double NumberText::toDouble (const juce::var& value)
{
    if (!value.isString())
        return (double) value;

    const auto text = value.toString().trim();
    const auto ePos = text.indexOfAnyOf ("eE");
    if (ePos >= 0)
    {
        auto exponent = text.substring (ePos + 1);
        const bool negative = exponent.startsWithChar ('-');
        if (exponent.startsWithChar ('-') || exponent.startsWithChar ('+'))
            exponent = exponent.substring (1);

        // Leading zeros are dropped so that only real size counts: "1e0005" keeps one digit and is
        // parsed normally, while "1e66666" keeps five and gives infinity, and "-1e-66666" gives
        // -0.0.
        const auto digits = exponent.initialSectionContainingOnly ("0123456789").trimCharactersAtStart ("0");
        constexpr int maxExponentDigits = 4; // far beyond any double, far below int overflow
        if (digits.length() > maxExponentDigits)
        {
            const bool negativeMantissa = text.startsWithChar ('-');
            if (negative)
                return negativeMantissa ? -0.0 : 0.0;
            return negativeMantissa ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
        }
    }

    return text.getDoubleValue();
}

} // namespace qv::core
