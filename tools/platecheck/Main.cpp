// qv_platecheck: checks that the two plate photographs fit the panel layout.
//
//   qv_platecheck --layout assets/layout.json --plate0 assets/plate0.jpg --plate1 assets/plate1.jpg
//                 [--overlay overlay.png] [--composite composite.png] [--max-diff 4] [--min-lit 16]
//                 [--max-edge 12]
//
// Fails (exit code 1) when a photograph is missing, is not a baseline JPEG, is not exactly twice
// the layout's design size, when the photographs differ by more than --max-diff outside the state
// boxes, when a state box does not change by at least --min-lit between them, or when it changes
// by more than --max-edge on its outermost pixels (the swap would show a seam there).
//
//   qv_platecheck --print-layout
//
// Prints the values the editor's reader takes from the embedded layout document, one per line, for the
// comparison with the plate pipeline's own reading (tools/platerender/layoutread.py).

#include "LayoutValues.h"
#include "OverlayPainter.h"
#include "PlateComparison.h"
#include "PlateLayout.h"

#include <iostream>

namespace
{
using namespace qv::platecheck;

/** The start-of-frame marker of a JPEG file (0xc0 baseline, 0xc2 progressive ...), or -1. */
int frameMarker (const juce::MemoryBlock& bytes)
{
    auto* p = static_cast<const uint8_t*> (bytes.getData());
    auto n = bytes.getSize();
    // A JPEG file opens with the start-of-image marker ff d8. The size check comes first so that
    // these bytes can be read.
    if (n < 4 || p[0] != 0xff || p[1] != 0xd8)
        return -1;
    size_t i = 2;
    // Each step reads a two-byte marker and a two-byte length, so four bytes must remain.
    while (i + 4 <= n)
    {
        if (p[i] != 0xff)
            return -1;
        auto marker = p[i + 1];
        // Extra ff bytes may pad the space before a marker. Moving on by one byte makes the next
        // ff the possible start of the marker.
        if (marker == 0xff)
        {
            ++i;
            continue;
        }
        // The length is stored with its high byte first and includes its own two bytes but not the
        // marker. Bytes 00 10 give 16, so a segment at offset 2 is followed by the next one at 2 +
        // 2 + 16 = 20.
        auto length = (size_t) ((p[i + 2] << 8) | p[i + 3]);
        // The range c0 to cf holds the frame markers, except for c4 (Huffman tables), c8
        // (reserved) and cc (arithmetic coding conditioning).
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker;
        // Compressed image data follows the start of scan and cannot be walked as segments; a
        // frame header has to come before it.
        if (marker == 0xda)
            return -1;
        i += 2 + length;
    }
    return -1;
}

// One photograph as loaded; the image stays invalid until decoding succeeds, which run relies on
// before drawing the overlay.
struct Plate
{
    juce::File file;
    juce::Image image;
    int marker = -1;
};

// Returns false only when there is no image to work with. A file that decodes but is not baseline
// adds a failure and still returns true, so its size and pixels are checked in the same run.
bool loadPlate (const juce::String& path, Plate& plate, juce::StringArray& failures)
{
    plate.file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    // The raw bytes are kept in memory because they serve twice: the decoder yields only pixels,
    // so the frame marker has to be read from the file's own data.
    juce::MemoryBlock bytes;
    if (!plate.file.loadFileAsData (bytes))
    {
        failures.add ("cannot read " + plate.file.getFullPathName());
        return false;
    }
    plate.marker = frameMarker (bytes);
    plate.image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    if (!plate.image.isValid())
    {
        failures.add ("cannot decode " + plate.file.getFileName());
        return false;
    }
    std::cout << plate.file.getFileName() << ": " << plate.image.getWidth() << " x "
              << plate.image.getHeight() << ", " << bytes.getSize() << " bytes, "
              << (plate.marker == 0xc0
                      ? "baseline"
                      : "not baseline (frame marker " + juce::String::toHexString (plate.marker) + ")")
              << "\n";
    if (plate.marker != 0xc0)
        failures.add (plate.file.getFileName() + " is not a baseline JPEG");
    return true;
}

bool writePng (const juce::Image& image, const juce::String& path)
{
    auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    file.getParentDirectory().createDirectory();
    // FileOutputStream starts writing at the end of an existing file, so an old picture has to be
    // removed first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    auto ok = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    return ok;
}

/** The value of "--name value" or "--name=value", or the fallback when the option is absent. */
juce::String option (const juce::StringArray& args, const juce::String& name,
                     const juce::String& fallback = {})
{
    for (auto i = 0; i < args.size(); ++i)
    {
        // The first occurrence wins. A bare name as the last argument has no value after it and
        // ends in the fallback.
        if (args[i] == name && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith (name + "="))
            return args[i].fromFirstOccurrenceOf ("=", false, false);
    }
    return fallback;
}

// Takes the embedded document, not the file given by --layout, and returns the exit code: 1 when
// parsing reports an error, in which case no values are printed.
int printLayout()
{
    juce::String error;
    const auto data = qv::gui::porzellan::FrontData::parse (LayoutValues::embeddedDocument(), &error);
    if (error.isNotEmpty())
    {
        std::cout << "FAILED: layout: " << error << "\n";
        return 1;
    }
    for (const auto& line : LayoutValues::of (data))
        std::cout << line << "\n";
    return 0;
}

// Returns the exit code. An unreadable layout ends the run at once because the later steps need
// it; problems with the photographs are collected in failures, so that one run reports them
// together.
int run (const juce::StringArray& args)
{
    if (args.contains ("--print-layout"))
        return printLayout();

    juce::StringArray failures;

    PlateLayout layout;
    juce::String error;
    if (!layout.load (juce::File::getCurrentWorkingDirectory().getChildFile (
                          option (args, "--layout", "assets/layout.json")),
                      error))
    {
        std::cout << "FAILED: " << error << "\n";
        return 1;
    }
    std::cout << "layout: design " << layout.design.x << " x " << layout.design.y << ", "
              << layout.stateBoxes.size() << " state boxes, " << layout.knobs.size() << " knobs, "
              << layout.windowRects.size() << " window rectangles, " << layout.textAnchors.size()
              << " text anchors\n";

    Plate p0, p1;
    auto loaded = loadPlate (option (args, "--plate0", "assets/plate0.jpg"), p0, failures);
    // The call stands to the left of && on purpose: with loaded first, a failed plate 0 would skip
    // loading plate 1, and its own problems and the overlay would be lost.
    loaded = loadPlate (option (args, "--plate1", "assets/plate1.jpg"), p1, failures) && loaded;

    if (loaded)
    {
        // A design of 600 x 400 requires photographs of 1200 x 800; rounding settles fractional
        // design sizes.
        auto expectW = juce::roundToInt (layout.design.x * 2),
             expectH = juce::roundToInt (layout.design.y * 2);
        for (auto* p : {&p0, &p1})
            if (p->image.getWidth() != expectW || p->image.getHeight() != expectH)
                failures.add (p->file.getFileName() + " is " + juce::String (p->image.getWidth()) + " x " +
                              juce::String (p->image.getHeight()) + ", expected " + juce::String (expectW) +
                              " x " + juce::String (expectH));
    }

    // Pixels can only be paired when both images have the same size. Two plates that share a wrong
    // size are still compared; if the sizes differ, at least one has already failed the check
    // above.
    if (loaded && p0.image.getBounds() == p1.image.getBounds())
    {
        // The limits themselves still pass: with the defaults, a difference of 4 outside the
        // boxes, a change of 16 inside one and a change of 12 at its edge are accepted, while 5,
        // 15 and 13 fail.
        auto maxDiff = option (args, "--max-diff", "4").getIntValue();
        auto minLit = option (args, "--min-lit", "16").getIntValue();
        auto maxEdge = option (args, "--max-edge", "12").getIntValue();
        PlateComparison cmp (layout, p0.image, p1.image);
        std::cout << "largest difference outside the state boxes: " << cmp.maxOutside << " (bound " << maxDiff
                  << "), " << cmp.differingOutside << " of " << cmp.pixelsOutside << " pixels differ";
        if (cmp.maxOutside > 0)
            std::cout << ", worst at " << cmp.worstPixel.x << "," << cmp.worstPixel.y;
        std::cout << "\n";
        if (cmp.maxOutside > maxDiff)
            failures.add ("plates differ by " + juce::String (cmp.maxOutside) + " outside the state boxes");

        for (auto& b : cmp.boxes)
        {
            std::cout << "  state box " << b.name << " " << b.pixels.toString() << ": largest change "
                      << b.maxDifference << ", at its edge " << b.edgeDifference << "\n";
            // At most one failure is recorded per box, the most basic first: the pixel values say
            // nothing about an empty box, and the edge matters only once the box changes enough.
            if (b.pixels.isEmpty())
                failures.add ("state box " + b.name + " is empty");
            else if (b.maxDifference < minLit)
                failures.add ("state box " + b.name + " hardly changes (" + juce::String (b.maxDifference) +
                              ")");
            else if (b.edgeDifference > maxEdge)
                failures.add ("state box " + b.name + " would show a seam (" +
                              juce::String (b.edgeDifference) + " at its edge)");
        }

        // The composite needs the boxes found by the comparison, so it is written only when the
        // plates could be compared.
        auto compositePath = option (args, "--composite");
        if (compositePath.isNotEmpty())
            writePng (PlateComparison::composite (p0.image, p1.image, cmp.boxes), compositePath);
    }

    // Drawn on plate 1 alone and outside the comparison, so the overlay is available even when
    // plate 0 is missing or a check has failed, which is when it helps to look at it.
    auto overlayPath = option (args, "--overlay");
    if (p1.image.isValid() && overlayPath.isNotEmpty())
        writePng (OverlayPainter (layout).paint (p1.image), overlayPath);

    if (failures.isEmpty())
    {
        std::cout << "plate check passed\n";
        return 0;
    }
    for (auto& f : failures)
        std::cout << "FAILED: " << f << "\n";
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Index 0 is the program's own name and is left out.
    for (auto i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
