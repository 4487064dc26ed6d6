/*
 * Renders a fixed 640 by 340 unit sheet of text rows and two shadowed boxes into an in-memory
 * image, then saves it as a PNG. The entry point checks its arguments, starts JUCE, and draws
 * through a scaled graphics context, so the drawing code works in unscaled units. Encoding starts
 * only after that context is gone. The exit code is 0 on success, 1 if the file can't be written
 * and 2 for missing arguments.
 */
#include "gui/GrainTexture.h"
#include "gui/Theme.h"
#include "gui/Translations.h"
#include "gui/qv_Typography.h"
#include "gui/shadow/DropShadow.h"
#include "gui/shadow/InnerShadow.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

// A sample sheet of the editor's text faces and shadows, for looking at the embedded typefaces and
// the shadow kit outside a host.

namespace
{
using namespace qv::gui;

// The sample box starts 4 units higher and is 8 taller than the label box, so both centre on y +
// 11 and the two texts line up.
void drawSampleLine (juce::Graphics& g, const juce::String& label, const juce::Font& font,
                     const juce::String& text, int y, const Theme& theme)
{
    g.setColour (theme.textMuted);
    g.setFont (bodyFont (11.5f));
    g.drawText (label, 24, y, 150, 22, juce::Justification::centredLeft);
    g.setColour (theme.text);
    g.setFont (font);
    g.drawText (text, 180, y - 4, 440, 30, juce::Justification::centredLeft);
}

void drawSheet (juce::Graphics& g, const Theme& theme)
{
    g.fillAll (theme.background);

    GrainTexture grain;
    grain.draw (g, {0, 0, 640, 40}, 0.15f, 17);

    const auto typefaces = acquireTypefaceCache(); // one cache for the whole sheet

    drawSampleLine (
        g, "displayFont 18", displayFont (18.0f),
        juce::String::fromUTF8 ("qvcompressor  \xc2\xb7  v" JucePlugin_VersionString "  \xc2\xb7  vst3"), 52,
        theme);
    drawSampleLine (g, "bodyFont 14", bodyFont (14.0f),
                    i18n::translate (i18n::Lang::german, "ratio: kompressionsverhaeltnis 1:1 bis 20:1"), 88,
                    theme);
    drawSampleLine (
        g, "bodyFont 14", bodyFont (14.0f),
        i18n::translate (i18n::Lang::turkish, "threshold: ab hier wird komprimiert, -60 bis 0 dB"), 118,
        theme);
    // The literal is split after the minus sign because a hex escape takes every hex digit that
    // follows, so the 18 would otherwise become part of it.
    drawSampleLine (g, "mediumFont 14", mediumFont (14.0f),
                    juce::String::fromUTF8 ("\xe2\x88\x92"
                                            "18.0 dB   4.0:1   12.5 ms   mix 100 %"),
                    148, theme);
    drawSampleLine (g, "fontForWeight 400", fontForWeight (400, 12.5f), "default  |  0.0 dB  |  1234567890",
                    178, theme);
    drawSampleLine (g, "fontForWeight 500", fontForWeight (500, 12.5f), "default  |  0.0 dB  |  1234567890",
                    204, theme);

    // A value-chip-like box with the theme's drop shadow, and a well with an inner shadow.
    juce::Path chip;
    // The radius is half the height of 64, which makes the ends full semicircles.
    chip.addRoundedRectangle (juce::Rectangle<float> (40, 250, 220, 64), 32.0f);
    DropShadow chipShadow (theme.shadows[4].colour, theme.shadows[4].radius, theme.shadows[4].offset);
    // The shadow goes down before the fill, so the chip body covers whatever falls beneath it.
    chipShadow.render (g, chip);
    g.setColour (theme.controlBackground);
    g.fillPath (chip);
    g.setColour (theme.controlOutline);
    g.strokePath (chip, juce::PathStrokeType (1.0f));
    g.setColour (theme.chipText);
    g.setFont (mediumFont (16.0f));
    g.drawText ("mix 100 %", chip.getBounds(), juce::Justification::centred);

    juce::Path well;
    well.addRoundedRectangle (juce::Rectangle<float> (320, 250, 260, 64), 14.0f);
    g.setColour (theme.surfaceLight);
    g.fillPath (well);
    InnerShadow wellShadow (theme.shadowBase.withAlpha (0.45f), 8, {0, 3});
    // Here the order is reversed: a later fill would paint over the inner shadow.
    wellShadow.render (g, well);
    g.setColour (theme.textMuted);
    g.setFont (displayFont (15.0f));
    g.drawText ("inner shadow", well.getBounds(), juce::Justification::centred);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: typesample <output.png> [scale]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceEnvironment;
    // Text that isn't a number parses as 0 and is clamped to 0.25; 20 becomes 8, giving 5120 by
    // 2720 pixels.
    const auto scale = argc > 2 ? juce::jlimit (0.25f, 8.0f, (float) std::atof (argv[2])) : 2.0f;
    const Theme theme;

    juce::Image sheet (juce::Image::ARGB, juce::roundToInt (640 * scale), juce::roundToInt (340 * scale),
                       true, juce::SoftwareImageType());
    {
        // The inner scope destroys the context, completing its drawing before the pixels are read.
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawSheet (g, theme);
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // A JUCE file stream appends to an existing file, so old bytes would otherwise precede the new
    // PNG.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;

    if (!stream.openedOk() || !png.writeImageToStream (sheet, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}
