// Number text and values at the edge of what the readers take: exponents no number type holds,
// limits whose arithmetic overflows, sizes so small that scaling by them does. Each case once made a
// reader overflow an int (undefined) or hand on a non-finite number.
#include "ScopedConfigHome.h"

#include "gui/EditorSettingsFiles.h"
#include "gui/Theme.h"
#include "gui/ValueChip.h"
#include "gui/porzellan/Front.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::gui::porzellan::LayoutJson;
using Data = qv::gui::porzellan::Front::Data;

namespace
{
// NUMBER sits unquoted and is replaced as text, so each spelling reaches the reader exactly as
// typed: "5e1" gives "seam_y":5e1. A value passed through a juce::var would lose the spelling
// under test.
const juce::String minimalLayout = R"({"design":[801,621],"base":[640,496],"seam_y":NUMBER})";

Data layoutWithSeam (const juce::String& number, juce::String& error)
{
    // A refused layout still yields a Data, so callers look at the error string first and at the
    // fields second.
    return Data::parse (minimalLayout.replace ("NUMBER", number), &error);
}
} // namespace

// The refusal goes by how the exponent is written, not by its value: "1.5e00000000000000001" is
// merely 15 and is refused as well, while the shorter "1e0001" further down is read.
TEST (ReaderLimits, layoutExponentsBeyondAnyNumberAreRefusedBeforeParsing)
{
    // The framework's JSON reader collects exponent digits in an int.
    for (const auto* number : {"1e99999999999", "1E+99999999999", "-1e-99999999999", "1.5e00000000000000001"})
    {
        // A new string for each spelling, so that a message left by one case can't satisfy the
        // next.
        juce::String error;
        const auto data = layoutWithSeam (number, error);
        EXPECT_EQ (error, "number too long") << number;
        // A refused number must leave the seam at zero, not at a half-read value.
        EXPECT_EQ (data.seamY, 0.0f) << number;
    }

    // Exponents a double can at least approach still read, limited to the float range.
    for (const auto& [number, expected] :
         std::initializer_list<std::pair<const char*, float>>{{"1e308", std::numeric_limits<float>::max()},
                                                              {"-1e-400", 0.0f},
                                                              {"5e1", 50.0f},
                                                              {"1e0001", 10.0f}})
    {
        // 1e308 fits a double but not a float, whose maximum is about 3.4e38, so it is held at
        // that maximum. -1e-400 is smaller than any double can show and becomes zero; the
        // comparison takes -0 and 0 as equal.
        juce::String error;
        const auto data = layoutWithSeam (number, error);
        EXPECT_TRUE (error.isEmpty()) << number << ": " << error;
        EXPECT_FLOAT_EQ (data.seamY, expected) << number;
    }

    // Exponent-like text inside strings is only text.
    EXPECT_TRUE (LayoutJson::reasonNotToParse (R"({"note":"1e99999999999"})").isEmpty());
}

TEST (ReaderLimits, layoutNumbersStayFiniteWhateverTheirArithmetic)
{
    // A NaN can't be limited to a range because it compares false with both ends, so the reader
    // returns the fallback given as its second argument.
    EXPECT_EQ (LayoutJson::readNumber (std::numeric_limits<double>::quiet_NaN(), 7.0f), 7.0f);

    // Both outer values lie past the largest float, about 3.4e38. The width must come out as
    // exactly that maximum; a plain conversion or subtraction would give infinity.
    const auto wide = LayoutJson::readRect (juce::Array<juce::var>{-3.5e38, 0.0, 3.5e38, 1.0});
    EXPECT_TRUE (std::isfinite (wide.getWidth()));
    EXPECT_EQ (wide.getWidth(), std::numeric_limits<float>::max());

    // Sizes so small that the design-to-base factor overflows a float.
    juce::String error;
    // As a float, 1e-45 rounds to the smallest value above zero, about 1.4e-45. 640 divided by
    // that is about 4.6e47, far beyond the float range.
    const auto tiny = Data::parse (R"({"design":[1e-45,1e-45],"base":[640,496]})", &error);
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (std::isfinite (tiny.meanScale()));
    const auto point = tiny.toBase (juce::Point<float> (400.0f, 300.0f));
    EXPECT_TRUE (std::isfinite (point.x) && std::isfinite (point.y));
    const auto rect = tiny.toBase (juce::Rectangle<float> (-400.0f, -300.0f, 800.0f, 600.0f));
    EXPECT_TRUE (std::isfinite (rect.getWidth()) && std::isfinite (rect.getHeight()));
    // Right and bottom are sums of position and size, and two finite floats can still add up to
    // infinity, so they are checked apart from the width and height.
    EXPECT_TRUE (std::isfinite (rect.getRight()) && std::isfinite (rect.getBottom()));
}

TEST (ReaderLimits, scaleFileExponentsBeyondAnyNumberFallBackToTheHostScale)
{
    qv::test::ScopedConfigHome home;
    const auto file = home.folder.getChildFile ("ui-scale.txt");

    // "1E+2147483648" is one past the largest 32-bit int. The last two do fit the exponent's int,
    // but give a scale that is absurdly large or zero, and have to end at the host's scale too.
    for (const auto* text : {"1e99999999999", "-1e-99999999999", "1E+2147483648", "1e308", "1e-400"})
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FLOAT_EQ (qv::gui::EditorSettingsFiles::initialScale (1.25f, file), 1.25f) << text;
    }

    // Exponents as such stay allowed. 1.5 differs from the host's 1.25, which shows that the file
    // was read and not skipped.
    ASSERT_TRUE (file.replaceWithText ("15e-1"));
    EXPECT_FLOAT_EQ (qv::gui::EditorSettingsFiles::initialScale (1.25f, file), 1.5f);
}

TEST (ReaderLimits, typedExponentsBeyondAnyNumberChangeNothing)
{
    qv::plugins::qvcompressor::Processor processor;
    qv::gui::Theme theme;
    // Dereferenced unchecked: the compressor must have a parameter with this ID.
    auto& threshold = *processor.getStateManager().apvts.getParameter ("threshold");

    for (const bool skinned : {false, true})
    {
        qv::gui::ValueChip chip (processor.getStateManager(), "threshold", theme, {});
        chip.setBounds (0, 0, 64, 20);
        if (skinned)
            chip.setSkin ({});

        // Takes the user's path: a press and release in the middle of the 64 x 20 chip opens its
        // text editor, the text goes in without a change message, and the commit hands it to the
        // chip's reader.
        const auto typeIn = [&chip] (const juce::String& text)
        {
            const juce::Point<float> centre (32.0f, 10.0f);
            const auto now = juce::Time::getCurrentTime();
            const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &chip, &chip, now, centre, now, 1, false);
            chip.mouseDown (click);
            chip.mouseUp (click);
            // Guards the dereference below. A failed ASSERT leaves this lambda only, so the
            // caller's check still runs.
            ASSERT_NE (chip.getEditor(), nullptr);
            chip.getEditor()->setText (text, false);
            chip.commitEditor (true);
        };

        // Halfway through the range, so a value pushed to either end by a misread exponent would
        // show.
        threshold.setValueNotifyingHost (0.5f);
        for (const auto* text :
             {"1e99999999999", "-1e-99999999999", "-5e2147483648 dB", "1E+00000000000000000002"})
        {
            typeIn (text);
            EXPECT_FLOAT_EQ (threshold.getValue(), 0.5f) << text << (skinned ? " skinned" : "");
        }

        // The counterpart: a readable exponent does change the parameter. getValue is normalised,
        // hence the conversion back to -12 before comparing.
        typeIn ("-1.2e1");
        EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (threshold.getValue()), -12.0f);
    }

    // Lets messages still queued run while the processor and theme exist.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}
