#pragma once

#include "gui/porzellan/FrontData.h"

namespace qv::platecheck
{

/** The values the editor's reader (FrontData) takes from a layout document, one per line in the form
    tools/platerender/layoutread.py prints the plate pipeline's: a dotted name, then the numbers with four
    decimals, rectangles as x0 y0 x1 y1. Every element's values are printed, also those the document leaves
    to the reader's defaults, so the pipeline's reading can be checked value by value. */
struct LayoutValues
{
    static juce::StringArray of (const gui::porzellan::FrontData& data);

    /** The embedded layout document, as the editor loads it. */
    static juce::String embeddedDocument();
};

} // namespace qv::platecheck
