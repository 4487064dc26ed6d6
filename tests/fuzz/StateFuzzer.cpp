// Host state bytes straight into the processor, as a host restoring a damaged project would.
#include "FuzzEnvironment.h"

#include "plugins/compressor/Processor.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    static auto& processor = *new qv::plugins::qvcompressor::Processor();

    processor.setStateInformation (data, (int) size);

    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()))
            std::abort();
    const auto scale = processor.getStateManager().getEditorScale();
    if (!std::isfinite (scale) || scale <= 0.0f)
        std::abort();

    // Whatever was accepted must save and load again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    return 0;
}
