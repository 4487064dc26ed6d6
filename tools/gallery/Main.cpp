// Renders the controls gallery: the sheet at 100 % above the same sheet at 200 %, into one PNG.
#include "GallerySheet.h"

#include "plugins/compressor/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// Takes the value in the parameter's own units and converts it to the 0 to 1 range that
// setValueNotifyingHost expects. An id that has no parameter is skipped without a message.
void setPlain (qv::core::StateManager& sm, const char* id, float value)
{
    if (auto* p = sm.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

int renderGallery (const juce::File& output)
{
    // Declared before the sheet and so destroyed after it, because the controls are built on this
    // processor's state.
    qv::plugins::qvcompressor::Processor processor;
    auto& sm = processor.getStateManager();
    setPlain (sm, "threshold", -24.0f);
    setPlain (sm, "ratio", 6.0f);
    setPlain (sm, "attack", 3.0f);
    setPlain (sm, "release", 400.0f);
    setPlain (sm, "makeup", 6.0f);
    setPlain (sm, "scHpf", 120.0f);
    setPlain (sm, "mix", 80.0f);
    setPlain (sm, "autoMakeup", 1.0f);
    setPlain (sm, "bypass", 0.0f);

    qv::tools::GallerySheet sheet (sm);
    const auto small = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f);
    const auto large = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);

    // The larger picture gives the width, and the heights add up with a 12 pixel gap: 660 x 350
    // and 1320 x 700 make a page of 1320 x 1062.
    juce::Image page (juce::Image::RGB, large.getWidth(), small.getHeight() + large.getHeight() + 12, true);
    {
        // The inner scope ends the Graphics before the page is encoded.
        juce::Graphics g (page);
        g.fillAll (juce::Colour (0xff9bccba));
        g.drawImageAt (small, 0, 0);
        g.drawImageAt (large, 0, small.getHeight() + 12);
        g.setColour (juce::Colour (0xff2f3542));
        g.setFont (20.0f);
        g.drawText ("100 %", small.getWidth() + 24, 16, 120, 24, juce::Justification::centredLeft);
        g.drawText ("200 % below", small.getWidth() + 24, 44, 160, 24, juce::Justification::centredLeft);
    }

    output.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (page, stream))
    {
        std::fprintf (stderr, "qv_gallery: cannot write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s (%d x %d)\n", output.getFullPathName().toRawUTF8(), page.getWidth(), page.getHeight());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // An absolute argument is taken as it is; a relative one is resolved against the working
    // directory.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (
        argc > 1 ? juce::String (argv[1]) : juce::String ("gallery/controls.png"));

    // The processor writes its diagnostics log into the application-data folder: keep it beside the picture.
    const auto config = output.getParentDirectory().getChildFile ("config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    // JUCE's GUI must be up for as long as the sheet exists; renderGallery's locals are gone
    // before this object is.
    juce::ScopedJuceInitialiser_GUI juce;
    return renderGallery (output);
}
