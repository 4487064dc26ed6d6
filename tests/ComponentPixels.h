#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::test
{
/** Whether a component (with its children) leaves every pixel of its bounds fully transparent. */
inline bool drawsNothing (juce::Component& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace qv::test
