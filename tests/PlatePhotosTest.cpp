#include "gui/porzellan/PlatePhotos.h"
#include "gui/porzellan/ImageFilters.h"
#include "gui/porzellan/Plate.h"

#include "PlateImages.h"

#include <gtest/gtest.h>

using qv::gui::porzellan::ImageFilters;
using qv::gui::porzellan::Plate;
using qv::gui::porzellan::PlatePhotos;

namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (auto y = 0; y < a.getHeight(); ++y)
        for (auto x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;

    return true;
}

} // namespace

TEST (PlatePhotos, PlatesOfTheSamePhotographsShareThemWhileAnyLives)
{
    const auto photo0 = qv::test::noiseImage (120, 90, 1), photo1 = qv::test::noiseImage (60, 45, 2),
               other = qv::test::noiseImage (120, 90, 3);

    auto first = PlatePhotos::acquire (photo0, photo1);
    auto second = PlatePhotos::acquire (photo0, photo1);
    EXPECT_EQ (first, second);
    EXPECT_NE (PlatePhotos::acquire (other, photo1), first);

    // Prepared once: software RGB, the lit photograph at the unlit one's size.
    EXPECT_EQ (first->getPlate1().getBounds(), photo0.getBounds());
    EXPECT_TRUE (samePixels (first->getPlate0(), photo0));

    // A scaled size is made once and handed out again.
    const auto scaled = first->scaledPlate0 (80, 60);
    EXPECT_EQ (second->scaledPlate0 (80, 60).getPixelData(), scaled.getPixelData());
    EXPECT_TRUE (samePixels (scaled, ImageFilters::resample (first->getPlate0(), 80, 60)));

    // The last holder lets them go.
    std::weak_ptr<PlatePhotos> watch = first;
    first.reset();
    EXPECT_FALSE (watch.expired());
    second.reset();
    EXPECT_TRUE (watch.expired());
}

TEST (PlatePhotos, ASecondPlateDrawsExactlyWhatAFreshOneDraws)
{
    const auto photo0 = qv::test::noiseImage (200, 160, 5), photo1 = qv::test::noiseImage (200, 160, 6);
    const juce::Rectangle<int> area (0, 0, 100, 80);

    // The first plate is lit elsewhere and has drawn at this size already; the second has a box lit
    // before its first paint, so its image starts from the shared scaled photograph.
    Plate first (photo0, photo1, {100.0f, 80.0f});
    first.setStateBox ("other", {70.0f, 50.0f, 10.0f, 10.0f});
    first.findStateBox ("other")->on = true;

    Plate second (photo0, photo1, {100.0f, 80.0f});
    second.setStateBox ("lamp", {20.0f, 20.0f, 30.0f, 20.0f});
    second.findStateBox ("lamp")->on = true;

    // A clock far past any live resize, so each size is built exactly at once.
    juce::uint32 now = 100000;
    first.setClock ([&now] { return now += 1000; });
    second.setClock ([&now] { return now += 1000; });

    for (const auto zoom : {1.5f, 0.75f})
    {
        SCOPED_TRACE (zoom);
        qv::test::paintPlate (first, area, zoom);
        const auto drawn = qv::test::paintPlate (second, area, zoom);
        EXPECT_TRUE (samePixels (
            drawn, ImageFilters::resample (second.getComposite(), drawn.getWidth(), drawn.getHeight())));
    }
}

TEST (PlatePhotos, SoftwareRgbPhotographsAreSharedOthersConverted)
{
    // A decoded photograph is already software RGB: the prepared image is the photograph itself.
    // Any other kind is drawn into a software RGB copy with the same pixels.
    const auto rgb = qv::test::noiseImage (40, 30, 8);
    auto argb = rgb.convertedToFormat (juce::Image::ARGB);
    const auto photos = PlatePhotos::acquire (rgb, argb);

    EXPECT_EQ (photos->getPlate0().getPixelData(), rgb.getPixelData());
    EXPECT_NE (photos->getPlate1().getPixelData(), argb.getPixelData());
    EXPECT_EQ (photos->getPlate1().getFormat(), juce::Image::RGB);
    EXPECT_TRUE (samePixels (photos->getPlate1(), rgb));
}
