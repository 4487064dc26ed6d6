#pragma once

#include "gui/EditorShell.h"
#include "gui/porzellan/Front.h"

#include <atomic>

namespace qv::plugins::qvcompressor
{

class Processor;

/** The compressor's window: the editor shell dressed as the porcelain front panel, with the six
    knobs, the auto-makeup switch, the mix value and the curve, gain-reduction and meter windows.
    Everything it shows is read from the processor by the front panel's frame clock, which sleeps
    while the processor renders no blocks and nothing moves. */
class Editor : public gui::EditorShell
{
public:
    explicit Editor (Processor& processor);
    ~Editor() override;

    gui::porzellan::Front& getFront() noexcept { return front; }

private:
    /** The parameter's atomic raw value, or a constant 0 when the processor has no such parameter. */
    static const std::atomic<float>* rawValueOrZero (Processor& processor, const juce::String& id);

    gui::porzellan::Front front;
    const std::atomic<float>* thresholdValue = nullptr;
    const std::atomic<float>* ratioValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace qv::plugins::qvcompressor
