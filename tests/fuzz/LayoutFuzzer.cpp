// Layout description text through the parser and every lookup the editor makes.
#include "FuzzEnvironment.h"

#include "gui/porzellan/Front.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qv::fuzz::initialiseOnce();
    using Data = qv::gui::porzellan::Front::Data;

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
    return 0;
}
