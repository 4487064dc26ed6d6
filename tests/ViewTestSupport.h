#pragma once

#include "gui/porzellan/Front.h"
#include "gui/porzellan/WindowView.h"

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Helpers for the data window tests: the embedded layout, placing a view as the front panel does,
// rendering it at 100 % and reading its pixels, a click, and PNGs for looking at the result.
namespace viewtest
{
using qv::gui::porzellan::Front;

inline juce::String embeddedLayoutText()
{
    int size = 0;
    const auto* text = BinaryData::getNamedResource ("layout_json", size);
    return text != nullptr ? juce::String::fromUTF8 (text, size) : juce::String();
}

inline Front::Data embeddedLayout()
{
    return Front::Data::parse (embeddedLayoutText());
}

/** A layout with the embedded sizes and colours and one window given as JSON text. */
inline Front::Data layoutWithWindow (const juce::String& windowJson)
{
    auto layout = embeddedLayout();
    layout.windows.clear();
    const auto parsed =
        Front::Data::parse (R"({"design":[801,621],"base":[640,496],"windows":[)" + windowJson + "]}");
    layout.windows = parsed.windows;
    return layout;
}

/** The product control area the views live in: 640 x 396 base pixels from y 56. */
constexpr float bodyTop = 56.0f;

inline void placeInBody (qv::gui::porzellan::WindowView& view)
{
    view.place ({0.0f, bodyTop}, {0, 0, 640, 396});
}

/** The view painted alone into a transparent image of its own size (100 %). */
inline juce::Image render (juce::Component& view)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, view.getWidth()), juce::jmax (1, view.getHeight()),
                       true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.paintEntireComponent (g, true);
    return image;
}

/** Installs a recorder of the areas the component asks to repaint from now on (every repaint of a
    visible component passes its cached image, which the recorder stands in for) and returns them. */
inline juce::RectangleList<int>& recordRepaints (juce::Component& component)
{
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (juce::Component& c)
            : owner (c)
        {
        }

        void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return false;
        }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int> areas;
    };

    component.setVisible (true);
    auto* recorder = new Recorder (component);
    component.setCachedComponentImage (recorder);
    return recorder->areas;
}

/** How many pixels differ between two images of the same size; outside the areas only, when given. */
inline int changedPixels (const juce::Image& before, const juce::Image& after,
                          const juce::RectangleList<int>* outside = nullptr)
{
    int changed = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y) &&
                (outside == nullptr || !outside->containsPoint ({x, y})))
                ++changed;

    return changed;
}

/** The largest difference of one premultiplied channel between two colours: as pixels are
    stored, so that a faint pixel's colour alone says little. */
inline int pixelDifference (juce::Colour a, juce::Colour b)
{
    const auto p = a.getPixelARGB(), q = b.getPixelARGB();
    return std::max ({std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha())});
}

/** The largest pixelDifference between two images of the same size, outside the areas. */
inline int largestChangeOutside (const juce::Image& before, const juce::Image& after,
                                 const juce::RectangleList<int>& areas)
{
    int largest = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (!areas.containsPoint ({x, y}))
                largest =
                    std::max (largest, pixelDifference (before.getPixelAt (x, y), after.getPixelAt (x, y)));

    return largest;
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

/** True when the colour has the opaque colour's red, green and blue (within tolerance) and the alpha. */
inline ::testing::AssertionResult looksLike (juce::Colour actual, juce::Colour expected, int alpha,
                                             int tolerance = 3)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), alpha))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                         << expected.withAlpha ((juce::uint8) alpha).toDisplayString (true);
}

inline bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

/** The alpha-weighted mean x of the pixels in a row, or -1 for an empty row. */
inline float inkCentreX (const juce::Image& image, int y)
{
    double sum = 0.0, weight = 0.0;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto a = image.getPixelAt (x, y).getAlpha();
        sum += (x + 0.5) * a;
        weight += a;
    }

    return weight > 0.0 ? (float) (sum / weight) : -1.0f;
}

/** A left click in the middle of the component, delivered straight to its mouseDown. */
inline void click (juce::Component& component)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (source, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                  &component, now, centre, now, 1, false);
    component.mouseDown (event);
}

/** Where the pictures go: the test build folder (or the temporary folder). */
inline juce::File imageFolder()
{
    const auto tmp = juce::SystemStats::getEnvironmentVariable ("QV_TEST_TMP", {});
    const auto base = tmp.isNotEmpty() ? juce::File (tmp).getParentDirectory()
                                       : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = base.getChildFile ("view-images");
    folder.createDirectory();
    return folder;
}

/** The view over its part of the plate photograph, at scale times 100 %, as a PNG for inspection. */
inline void writePicture (const qv::gui::porzellan::WindowView& view, const Front::Data& layout,
                          const juce::String& name, float scale = 2.0f)
{
    static const juce::Image plate = []
    {
        int size = 0;
        const auto* jpeg = BinaryData::getNamedResource ("plate0_jpg", size);
        return jpeg != nullptr ? juce::ImageFileFormat::loadFrom (jpeg, (size_t) size) : juce::Image();
    }();

    const auto width = juce::roundToInt ((float) view.getWidth() * scale);
    const auto height = juce::roundToInt ((float) view.getHeight() * scale);

    if (width <= 0 || height <= 0)
        return;

    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (plate.isValid() && layout.base.x > 0.0f && layout.base.y > 0.0f)
        {
            const auto origin = view.getOrigin();
            g.drawImageTransformed (plate,
                                    juce::AffineTransform::scale (layout.base.x / (float) plate.getWidth(),
                                                                  layout.base.y / (float) plate.getHeight())
                                        .translated (-origin.x, -origin.y));
        }

        const_cast<qv::gui::porzellan::WindowView&> (view).paintEntireComponent (g, true);
    }

    juce::PNGImageFormat png;
    const auto file = imageFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        png.writeImageToStream (image, out);
}
} // namespace viewtest
