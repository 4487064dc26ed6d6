// Bytes as text typed into a value chip and confirmed, for every parameter, in a plain chip and in a
// skinned one (which reads minus signs, decimal commas and a kilo suffix first).
#include "FuzzEnvironment.h"

#include "gui/Theme.h"
#include "gui/ValueChip.h"
#include "plugins/compressor/Processor.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
struct Chips
{
    qv::plugins::qvcompressor::Processor processor;
    qv::gui::Theme theme;
    std::vector<std::unique_ptr<qv::gui::ValueChip>> chips;

    Chips()
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto& id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).paramID;
            for (const bool skinned : {false, true})
            {
                auto chip = std::make_unique<qv::gui::ValueChip> (processor.getStateManager(), id, theme, "");
                chip->setBounds (0, 0, 64, 20);
                if (skinned)
                    chip->setSkin ({});
                chips.push_back (std::move (chip));
            }
        }
    }
};

/** A click in the middle of the chip: down and up without moving opens its text editor. */
void click (qv::gui::ValueChip& chip)
{
    const juce::Point<float> centre (32.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &chip,
                                  &chip, now, centre, now, 1, false);
    chip.mouseDown (event);
    chip.mouseUp (event);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    static auto& setup = *new Chips();

    // Typed text comes from the keyboard and is always proper Unicode.
    if (!juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;
    const auto typed = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    for (auto& chip : setup.chips)
    {
        click (*chip);
        if (auto* editor = chip->getEditor())
        {
            editor->setText (typed, false);
            chip->commitEditor (true);
        }
    }

    for (auto* parameter : setup.processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (!std::isfinite (value) || value < 0.0f || value > 1.0f)
            std::abort();
    }

    // The closed editors are deleted on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return 0;
}
