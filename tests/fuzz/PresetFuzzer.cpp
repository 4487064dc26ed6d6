// Preset file bytes into a user preset that is then loaded by name.
#include "FuzzEnvironment.h"

#include "plugins/compressor/Processor.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    // The processor is allocated once and never deleted, so each input is loaded over the
    // parameter values the previous one left behind.
    static auto& processor = *new qv::plugins::qvcompressor::Processor();
    auto& presets = processor.getPresetManager();

    const auto folder = presets.getPresetsFolder();
    folder.createDirectory();
    folder.getChildFile ("Fuzzed.qvpreset").replaceWithData (data, size);

    presets.loadPreset ("Fuzzed");

    // A NaN or infinite value aborts, which the fuzzer reports as a crash.
    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()))
            std::abort();
    return 0;
}
