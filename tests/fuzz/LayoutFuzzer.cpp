// Layout description text through the parser, every lookup the editor makes, and the whole front panel
// with every control and window built from it.
#include "FrontRig.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    static auto& rig = *new qv::fuzz::FrontRig(); // one compressor and shell for the whole run
    using Data = qv::fuzz::FrontRig::Data;

    juce::String error;
    auto layout =
        Data::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), &error);

    for (const auto* id : {"curve", "gr", "meters", "nothing"})
        if (const auto* window = layout.window (id))
            for (const auto* path : {"grid", "history.len", "in.bar", "bar", "a.b.c"})
                Data::pathString (*window, path);

    for (const auto* id : {"auto", "mix", "nothing"})
        layout.footerItem (id);
    for (const auto* name : {"ink", "gold", "glass", "unknown"})
        layout.colour (name);
    for (const auto* name : {"value", "label", "preset", "unknown"})
        layout.font (name);

    layout.toBase (juce::Point<float> (1.0f, 2.0f));
    layout.toBase (juce::Rectangle<float> (0.0f, 0.0f, 801.0f, 621.0f));
    layout.meanScale();

    rig.build (std::move (layout));
    return 0;
}
