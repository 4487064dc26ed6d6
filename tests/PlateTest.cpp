/*
 * Tests the resampling, region copying and blurring of ImageFilters, then Plate, which shows one
 * photograph with rectangles of a second one switched on over it. Noise images make a misplaced or
 * stale pixel visible. The expected picture is mostly built separately: copy the lit rectangles
 * into the first photograph, resample that composite as a whole and ask for a difference of zero.
 * The plate tests set boxes, paint, and only then inspect the composite and the cached sizes. Many
 * of them also move a simulated clock, because a plate handles size changes in quick succession as
 * a live resize.
 */
#include "gui/porzellan/Plate.h"
#include "gui/porzellan/FrontData.h"
#include "gui/porzellan/ImageFilters.h"

#include "PlateImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using qv::gui::porzellan::FrontData;
using qv::gui::porzellan::ImageFilters;
using qv::gui::porzellan::Plate;

namespace
{
/** Largest difference of any colour channel inside the rectangle (the whole image when empty). */
int maxDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    // No channel can differ by more than 255, so 256 marks a size mismatch that fails even a
    // tolerant comparison.
    if (a.getBounds() != b.getBounds())
        return 256;

    if (area.isEmpty())
        area = a.getBounds();

    // A given area is not clipped, so it has to lie within the images.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int worst = 0;

    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        for (auto x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = da.getPixelColour (x, y), cb = db.getPixelColour (x, y);
            // Alpha is left out: images that differ only there count as equal.
            worst =
                std::max ({worst, std::abs (ca.getRed() - cb.getRed()),
                           std::abs (ca.getGreen() - cb.getGreen()), std::abs (ca.getBlue() - cb.getBlue())});
        }
    }

    return worst;
}

/** Largest difference outside the rectangle. */
int maxDifferenceOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> hole)
{
    // Both copies get the same cleared pixels in the hole, which therefore adds no difference.
    // They must be deep copies, since clearing a plain juce::Image copy would also change the
    // caller's image.
    auto copyA = a.createCopy(), copyB = b.createCopy();
    copyA.clear (hole);
    copyB.clear (hole);
    return maxDifference (copyA, copyB);
}

// The expected composite for a single lit box: plate0 with the pixels of box taken from plate1. It
// works on a deep copy, so the caller's plate0 stays usable as the unlit reference.
juce::Image withBox (const juce::Image& plate0, const juce::Image& plate1, juce::Rectangle<int> box)
{
    auto composite = plate0.createCopy();
    ImageFilters::copyRegion (plate1, composite, box);
    return composite;
}

/** A plate whose clock the test moves. */
struct SimulatedPlate
{
    SimulatedPlate (const juce::Image& p0, const juce::Image& p1, juce::Point<float> design)
        : plate (p0, p1, design)
    {
        // The clock captures this, so a SimulatedPlate must stay where it was constructed: a
        // copied or moved one would still read the old object's time.
        plate.setClock ([this] { return now; });
    }

    Plate plate;
    // Milliseconds. Members are initialised before the constructor body runs, so the value is set
    // by the time the clock that reads it is installed.
    juce::uint32 now = 100000;
};
} // namespace

TEST (ImageFilters, LanczosWeightsSumToOneWithinTheirSupport)
{
    struct Case
    {
        int source, dest;
    };

    // Covers shrinking, enlarging and sources smaller than the filter, down to one pixel, where
    // the taps are cut off at the borders and must still sum to one.
    for (const auto& c : {Case{1602, 1280}, Case{1602, 2560}, Case{1602, 640}, Case{1242, 1984}, Case{7, 3},
                          Case{3, 7}, Case{1, 4}, Case{4, 1}})
    {
        const auto scale = (double) c.source / c.dest;
        // Shrinking widens the filter by the scale, so that it averages all the pixels it covers,
        // while enlarging keeps its natural width. From 1602 to 640 the scale is about 2.503,
        // which allows at most 16 + 1 = 17 taps.
        const auto support = std::max (scale, 1.0);

        // The first and last pixels are where taps get cut off; the middle one normally has its
        // full set.
        for (const auto i : {0, c.dest / 2, c.dest - 1})
        {
            SCOPED_TRACE (juce::String (c.source) + " -> " + juce::String (c.dest) + " at " +
                          juce::String (i));
            const auto taps = ImageFilters::lanczosWeights (i, c.source, c.dest);
            const auto n = (int) taps.weights.size();
            ASSERT_GT (n, 0);
            EXPECT_GE (taps.first, 0);
            EXPECT_LE (taps.first + n, c.source);
            EXPECT_LE (n, (int) std::ceil (6.0 * support) + 1);

            double sum = 0.0;
            // Pixel centres lie at half positions. For 7 to 3 the scale is 2.333, so destination
            // pixel 0 is centred at 0.5 times that, 1.167 in source pixels.
            const auto centre = (i + 0.5) * scale;

            for (auto k = 0; k < n; ++k)
            {
                sum += taps.weights[(size_t) k];
                // The filter reaches three lobes to either side; one more pixel is allowed for
                // rounding to whole taps.
                EXPECT_LT (std::abs (taps.first + k + 0.5 - centre), 3.0 * support + 1.0);
            }

            EXPECT_NEAR (sum, 1.0, 1.0e-5);
        }
    }

    // An empty source or destination gives no taps at all, so callers must not count on a first
    // weight.
    EXPECT_TRUE (ImageFilters::lanczosWeights (0, 0, 10).weights.empty());
    EXPECT_TRUE (ImageFilters::lanczosWeights (0, 10, 0).weights.empty());
}

TEST (ImageFilters, EqualSizesGiveADeltaAndAnExactCopy)
{
    // At scale 1 destination pixel 5 is centred on source pixel 5, where the Lanczos kernel is
    // one. It is zero at every other whole distance, so any further taps carry next to no weight.
    const auto taps = ImageFilters::lanczosWeights (5, 12, 12);

    for (size_t k = 0; k < taps.weights.size(); ++k)
        EXPECT_NEAR (taps.weights[k], taps.first + (int) k == 5 ? 1.0f : 0.0f, 1.0e-6f);

    const auto image = qv::test::noiseImage (37, 23, 1);
    EXPECT_EQ (maxDifference (ImageFilters::resample (image, 37, 23), image), 0);
}

TEST (ImageFilters, ResamplingKeepsAFlatColourAtEverySize)
{
    juce::Image flat (juce::Image::RGB, 160, 124, false, juce::SoftwareImageType());
    flat.clear (flat.getBounds(), juce::Colour (0xFFB9E3D4));

    for (const auto size : {juce::Point<int> (128, 99), juce::Point<int> (320, 248),
                            juce::Point<int> (41, 31), juce::Point<int> (1, 1), juce::Point<int> (500, 3)})
    {
        // Weights that did not sum to one would shift the colour, most easily at extreme sizes
        // such as 1 x 1 or 500 x 3, so not even one level of difference is allowed.
        const auto scaled = ImageFilters::resample (flat, size.x, size.y);
        ASSERT_EQ (scaled.getWidth(), size.x);
        juce::Image expected (juce::Image::RGB, size.x, size.y, false, juce::SoftwareImageType());
        expected.clear (expected.getBounds(), juce::Colour (0xFFB9E3D4));
        EXPECT_EQ (maxDifference (scaled, expected), 0) << size.x << " x " << size.y;
    }

    // Sizes below one are raised to one, so resample always returns an image with at least one
    // pixel.
    EXPECT_EQ (ImageFilters::resample (flat, 0, -3).getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
}

TEST (ImageFilters, AnAreaResampledAloneMatchesTheFullResample)
{
    const auto source = qv::test::noiseImage (200, 150, 2);

    for (const auto size :
         {juce::Point<int> (160, 120), juce::Point<int> (400, 300), juce::Point<int> (93, 211)})
    {
        const auto full = ImageFilters::resample (source, size.x, size.y);
        auto partial = full.createCopy();
        const juce::Rectangle<int> area (size.x / 3, size.y / 4, size.x / 3, size.y / 2);
        // Red marks the area first, so a pixel that the partial pass misses stays red and shows in
        // the comparison.
        partial.clear (area, juce::Colours::red);
        ImageFilters::resampleInto (source, partial, area.expanded (0, 1000)); // clipped to the image rows
        EXPECT_EQ (maxDifference (partial, full), 0) << size.x << " x " << size.y;
    }
}

TEST (ImageFilters, AnAreaResampledIntoAnImageOfItsOwnMatchesTheFullResample)
{
    // The destination holds only part of the scaled image: its pixels are the full resample's
    // there, for areas inside it, crossing its edge, and large enough for two threads.
    const auto source = qv::test::noiseImage (900, 700, 3);
    const juce::Point<int> size (401, 333);
    const auto full = ImageFilters::resample (source, size.x, size.y);
    const juce::Point<int> origin (37, 51);

    for (const auto area : {juce::Rectangle<int> (40, 60, 30, 20), juce::Rectangle<int> (0, 0, 200, 300),
                            juce::Rectangle<int> (37, 51, 360, 282)})
    {
        // Stands for the part of the 401 x 333 image that starts at the origin (37, 51): columns
        // 37 to 396 and rows 51 to 332, which is the last row.
        juce::Image part (juce::Image::RGB, 360, 282, false, juce::SoftwareImageType());
        part.clear (part.getBounds(), juce::Colours::red);
        // A Patched with no second image and no patches is just the plain source. The area is
        // given in coordinates of the whole scaled image, not of part.
        ImageFilters::resampleInto (ImageFilters::Patched{source, {}, {}}, size, part, origin, area);

        // Still in whole-image coordinates; subtracting the origin gives the place in part. The
        // first area, at (40, 60), lands at (3, 9), while the second is cut to start at (37, 51).
        // Outside this rectangle part must stay red.
        const auto written = area.getIntersection (part.getBounds() + origin);
        juce::Image expected (juce::Image::RGB, 360, 282, false, juce::SoftwareImageType());
        expected.clear (expected.getBounds(), juce::Colours::red);
        // A clipped image shares its pixels with the image it was cut from, so copying into target
        // fills in expected.
        auto target = expected.getClippedImage (written - origin);
        ImageFilters::copyRegion (full.getClippedImage (written), target, target.getBounds());
        EXPECT_EQ (maxDifference (part, expected), 0) << area.toString();
    }
}

TEST (ImageFilters, ALargeAreaFilteredInTwoBandsMatchesNarrowStrips)
{
    // A large area is filtered in two bands on two threads, narrow strips in one pass each: every
    // row, the ones at the seam included, comes out the same, whatever the destination's format.
    const auto source = qv::test::noiseImage (900, 700, 4);

    for (const auto format : {juce::Image::RGB, juce::Image::ARGB})
    {
        juce::Image banded (format, 401, 333, true, juce::SoftwareImageType());
        ImageFilters::resampleInto (source, banded, banded.getBounds());

        juce::Image strips (format, 401, 333, true, juce::SoftwareImageType());

        // The last strip starts at row 320 and asks for 40 rows where only 13 are left, so it
        // relies on resampleInto clipping to the destination.
        for (auto y = 0; y < strips.getHeight(); y += 40)
            ImageFilters::resampleInto (source, strips, {0, y, 401, 40});

        EXPECT_EQ (maxDifference (banded, strips), 0) << (format == juce::Image::RGB ? "RGB" : "ARGB");
    }
}

TEST (ImageFilters, APatchedImageFiltersAsTheImageItDescribes)
{
    // Overlapping patches in order, an unlit one over a lit one among them, and one reaching past
    // the image: read in place, they give what the composite made by copying them in gives.
    const auto base = qv::test::noiseImage (120, 90, 11), lit = qv::test::noiseImage (120, 90, 12);
    // Later patches win where they overlap. Pixel (40, 25) is lit by the first and put back by the
    // second, so it ends unlit; (32, 25) is covered by the third as well and ends lit.
    ImageFilters::Patched patched{base,
                                  lit,
                                  {{{10, 10, 40, 30}, true},
                                   {{30, 20, 30, 30}, false},
                                   {{25, 15, 10, 50}, true},
                                   {{100, 70, 50, 50}, true}}};

    auto composite = base.createCopy();

    // The copies must run in list order, or the overlaps would come out differently from the
    // patched read.
    for (const auto& [rect, fromLit] : patched.patches)
        ImageFilters::copyRegion (fromLit ? lit : base, composite, rect);

    // The photograph's own size, a smaller and a larger one, so the exact-copy case is covered as
    // well as filtering both ways.
    for (const auto size :
         {juce::Point<int> (120, 90), juce::Point<int> (77, 58), juce::Point<int> (250, 190)})
    {
        juce::Image drawn (juce::Image::RGB, size.x, size.y, true, juce::SoftwareImageType());
        ImageFilters::resampleInto (patched, drawn, drawn.getBounds());
        EXPECT_EQ (maxDifference (drawn, ImageFilters::resample (composite, size.x, size.y)), 0)
            << size.x << " x " << size.y;
    }
}

TEST (ImageFilters, CopyRegionConvertsBetweenFormats)
{
    juce::Image argb (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    // Three different channel values, so that swapped channels would show after the conversion.
    argb.setPixelAt (1, 1, juce::Colour (0xFF102030));
    juce::Image rgb (juce::Image::RGB, 4, 4, true, juce::SoftwareImageType());
    // The rectangle reaches past the image on all sides and has to be clipped before any pixel is
    // touched.
    ImageFilters::copyRegion (argb, rgb, {-5, -5, 100, 100});
    EXPECT_EQ (rgb.getPixelAt (1, 1), juce::Colour (0xFF102030));

    juce::Image mask (juce::Image::SingleChannel, 4, 4, true, juce::SoftwareImageType());
    mask.setPixelAt (2, 2, juce::Colours::white);
    ImageFilters::copyRegion (mask, argb, {2, 2, 1, 1});
    EXPECT_EQ (argb.getPixelAt (2, 2), juce::Colours::white);
    EXPECT_EQ (argb.getPixelAt (1, 1), juce::Colour (0xFF102030)); // outside the rectangle
}

TEST (ImageFilters, GaussianBlurSpreadsAndFadesAtTheBorder)
{
    juce::Image mask (juce::Image::SingleChannel, 21, 21, true, juce::SoftwareImageType());
    mask.setPixelAt (10, 10, juce::Colours::white);

    auto untouched = mask.createCopy();
    // A sigma this far below one pixel leaves the dot at full strength.
    ImageFilters::gaussianBlur (untouched, 0.04f);
    EXPECT_EQ (untouched.getPixelAt (10, 10).getAlpha(), 255);

    ImageFilters::gaussianBlur (mask, 1.0f);
    const auto at = [&mask] (int x, int y) { return (int) mask.getPixelAt (x, y).getAlpha(); };
    // 255 times 0.1592 is about 40.6; the tolerance of 2 leaves room for rounding to whole levels.
    EXPECT_NEAR (at (10, 10), 255 * 0.1592, 2); // the peak of a unit Gaussian in two dimensions
    EXPECT_EQ (at (9, 10), at (11, 10));
    EXPECT_EQ (at (10, 9), at (9, 10));
    EXPECT_EQ (at (0, 0), 0);

    juce::Image full (juce::Image::SingleChannel, 9, 9, false, juce::SoftwareImageType());
    full.clear (full.getBounds(), juce::Colours::white);
    ImageFilters::gaussianBlur (full, 1.0f);
    // The centre is four sigmas from the nearest outside pixels, so the weight lost there rounds
    // away. A corner keeps about 0.7 of the weight along each axis, roughly half in all, well
    // below the limit of 0.8.
    EXPECT_EQ (full.getPixelAt (4, 4).getAlpha(), 255);
    EXPECT_LT (full.getPixelAt (0, 0).getAlpha(), 255 * 0.8); // outside counts as empty
}

TEST (Plate, StateBoxPixelRectanglesRoundHalvesToEven)
{
    struct Case
    {
        juce::Rectangle<float> design;
        juce::Rectangle<int> pixels;
    };

    // Plate 80 x 40 for a design of 40 x 20: two plate pixels per design pixel.
    const Case cases[] = {
        {{0.25f, 0.25f, 4.0f, 4.0f}, {0, 0, 8, 8}},     // 0.5 -> 0, 8.5 -> 8
        {{0.75f, 0.75f, 4.0f, 4.0f}, {2, 2, 8, 8}},     // 1.5 -> 2, 9.5 -> 10
        {{1.25f, 1.25f, 1.0f, 1.0f}, {2, 2, 2, 2}},     // 2.5 -> 2, 4.5 -> 4
        {{-3.0f, 18.0f, 6.0f, 9.0f}, {0, 36, 6, 4}},    // clamped to the plate
        {{30.0f, 10.0f, -2.0f, 2.0f}, {}},              // right edge left of the left edge: empty
        {{39.0f, 19.0f, 10.0f, 10.0f}, {78, 38, 2, 2}}, // ends at the plate's edge
    };

    Plate plate (qv::test::noiseImage (80, 40, 3), qv::test::noiseImage (80, 40, 4), {40.0f, 20.0f});

    for (const auto& c : cases)
    {
        // Each edge is rounded on its own and the size follows from the difference: 0.75 and 4.75
        // become 1.5 and 9.5, then 2 and 10, which makes a width of 8. Setting a name again
        // replaces its box, hence the count of one after the loop.
        plate.setStateBox ("box", c.design);
        EXPECT_EQ (plate.findStateBox ("box")->pixels, c.pixels) << c.design.toString();
    }

    EXPECT_EQ (plate.getStateBoxes().size(), 1u);

    // A design without width gives no scale from design units to pixels, so the box keeps an empty
    // rectangle.
    Plate noDesign (qv::test::noiseImage (100, 50, 3), qv::test::noiseImage (100, 50, 4), {0.0f, 20.0f});
    noDesign.setStateBox ("box", {1, 1, 5, 5});
    EXPECT_TRUE (noDesign.findStateBox ("box")->pixels.isEmpty());
    // An unknown name gives null, so the tests only dereference the result for names they have
    // set.
    EXPECT_EQ (noDesign.findStateBox ("other"), nullptr);
}

TEST (Plate, BoxesShowPlate1InsideAndPlate0OutsideAtEveryZoom)
{
    const auto plate0 = qv::test::noiseImage (200, 160, 5), plate1 = qv::test::noiseImage (200, 160, 6);
    SimulatedPlate p (plate0, plate1, {100.0f, 80.0f});
    p.plate.setStateBox ("lamp", {20.0f, 20.0f, 30.0f, 20.0f});
    p.plate.setStateBox ("other", {70.0f, 50.0f, 10.0f, 10.0f});
    // The photograph has two pixels per design unit, so 20, 20, 30, 20 becomes 40, 40, 60, 40.
    const juce::Rectangle<int> box (40, 40, 60, 40);
    ASSERT_EQ (p.plate.findStateBox ("lamp")->pixels, box);

    const auto lit = withBox (plate0, plate1, box);
    const juce::Rectangle<int> area (0, 0, 100, 80);

    // 2 is the photograph's own size (an exact copy); the others are filtered.
    for (const auto zoom : {2.0f, 1.5f, 4.0f, 0.75f, 2.5f})
    {
        SCOPED_TRACE (zoom);
        // A full second passes, so that the new zoom counts as a settled size and is built exactly
        // instead of being stretched from a cached one.
        p.now += 1000;
        EXPECT_EQ (maxDifference (qv::test::paintPlate (p.plate, area, zoom),
                                  ImageFilters::resample (plate0, juce::roundToInt (100 * zoom),
                                                          juce::roundToInt (80 * zoom))),
                   0);

        // Set before the paint, and the composite is read after it, so the checks see the picture
        // with the switch taken into account.
        p.plate.findStateBox ("lamp")->on = true;
        const auto on = qv::test::paintPlate (p.plate, area, zoom);
        EXPECT_EQ (maxDifference (p.plate.getComposite(), plate1, box), 0);
        EXPECT_EQ (maxDifferenceOutside (p.plate.getComposite(), plate0, box), 0);
        EXPECT_EQ (maxDifference (on, ImageFilters::resample (lit, on.getWidth(), on.getHeight())), 0);

        // At zoom 2 the output is 200 x 160, the photograph's own size, so the painted pixels can
        // be compared with the photographs directly.
        if (zoom == 2.0f)
        {
            EXPECT_EQ (maxDifference (on, plate1, box), 0);
            EXPECT_EQ (maxDifferenceOutside (on, plate0, box), 0);
        }

        // Switching off has to restore more than the box: filtering spreads a lit edge into the
        // pixels around it, and any trace left there would make the difference nonzero.
        p.plate.findStateBox ("lamp")->on = false;
        EXPECT_EQ (maxDifference (qv::test::paintPlate (p.plate, area, zoom),
                                  ImageFilters::resample (plate0, juce::roundToInt (100 * zoom),
                                                          juce::roundToInt (80 * zoom))),
                   0);
        EXPECT_EQ (maxDifference (p.plate.getComposite(), plate0), 0);
    }
}

TEST (Plate, PlatesSharingPhotographsEachShowTheirOwnLitBoxes)
{
    // Two plates of the same photographs share the scaled plate0; the lit boxes of one, close
    // enough to each other that their filtered surroundings overlap, switched in any order, show
    // exactly the filtered composite, in whole and in part, and never in the other plate.
    const auto plate0 = qv::test::noiseImage (200, 160, 13), plate1 = qv::test::noiseImage (200, 160, 14);
    SimulatedPlate lit (plate0, plate1, {100.0f, 80.0f}), dark (plate0, plate1, {100.0f, 80.0f});
    const juce::Rectangle<int> area (0, 0, 100, 80);

    for (auto* plate : {&lit.plate, &dark.plate})
    {
        plate->setStateBox ("lamp", {20.0f, 20.0f, 30.0f, 20.0f}); // pixels 40, 40, 60, 40
        // At zoom 1.5 the 200 pixels shrink to 150 and the filter reaches 3 times 1.333, or 4,
        // source pixels each way. Output pixels over the gap therefore mix both boxes, and
        // updating one box must not drop the other's share.
        plate->setStateBox ("near", {52.0f, 30.0f, 6.0f, 6.0f});   // 4 pixels right of the lamp
        plate->setStateBox ("far", {80.0f, 60.0f, 10.0f, 10.0f});
    }

    struct Step
    {
        bool lamp, near, far;
    };

    // The order matters: a neighbour joins, then the lamp goes out while its neighbour stays lit
    // and another box comes on. Each zoom ends with all three lit, so the next size begins with
    // two boxes going out.
    const Step steps[] = {{true, false, false}, {true, true, false},   {false, true, true},
                          {false, false, true}, {false, false, false}, {true, true, true}};

    for (const auto zoom : {1.5f, 0.75f, 1.25f})
    {
        SCOPED_TRACE (zoom);
        lit.now += 1000;
        dark.now += 1000;
        const auto w = juce::roundToInt (100 * zoom), h = juce::roundToInt (80 * zoom);

        for (const auto& step : steps)
        {
            SCOPED_TRACE (juce::String (step.lamp ? "L" : "-") + (step.near ? "N" : "-") +
                          (step.far ? "F" : "-"));
            // Rebuilt from plate0 at every step, so the expectation carries nothing over from
            // earlier switches as the plate's cache might.
            auto composite = plate0.createCopy();

            for (const auto& [name, on] :
                 {std::pair ("lamp", step.lamp), std::pair ("near", step.near), std::pair ("far", step.far)})
            {
                lit.plate.findStateBox (name)->on = on;

                if (on)
                    ImageFilters::copyRegion (plate1, composite, lit.plate.findStateBox (name)->pixels);
            }

            const auto expected = ImageFilters::resample (composite, w, h);
            const auto painted = qv::test::paintPlate (lit.plate, area, zoom);
            EXPECT_EQ (maxDifference (painted, expected), 0);
            // The cached image itself must hold the lit boxes, not just the painted result.
            EXPECT_EQ (maxDifference (lit.plate.getCachedImage (w, h), expected), 0);

            // A repaint of a small area across the lamp's edge draws the same pixels there.
            juce::Image partial (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
            {
                juce::Graphics g (partial);
                g.addTransform (juce::AffineTransform::scale (zoom));
                // In design units, because the transform is already set: columns 15 to 27 cross
                // the lamp's left edge at 20.
                g.reduceClipRegion (15, 15, 12, 30);
                lit.plate.paint (g, area);
            }
            // At zoom 1.5 the clip runs from 22.5 to 40.5 across, so its outermost pixels are only
            // partly covered. The comparison drops a rim of one pixel for that reason.
            const auto clip = (juce::Rectangle<float> (15, 15, 12, 30) * zoom).getSmallestIntegerContainer();
            EXPECT_EQ (maxDifference (partial, expected, clip.reduced (1)), 0);

            // Painted after every switch of the lit plate, so a box written into the shared scaled
            // photograph would show up here.
            EXPECT_EQ (maxDifference (qv::test::paintPlate (dark.plate, area, zoom),
                                      ImageFilters::resample (plate0, w, h)),
                       0);
        }
    }
}

TEST (Plate, PhotographsGivenWhenFirstNeededAreAskedForAtTheFirstPaintOnly)
{
    const auto plate0 = qv::test::noiseImage (200, 160, 15), plate1 = qv::test::noiseImage (200, 160, 16);
    int asked = 0;
    // The callback refers to local variables, so these have to outlive the plate; they do, being
    // declared before it.
    Plate later (
        [&]
        {
            ++asked;
            return std::pair (plate0, plate1);
        },
        {100.0f, 80.0f});
    Plate now (plate0, plate1, {100.0f, 80.0f});

    for (auto* plate : {&later, &now})
    {
        plate->setStateBox ("lamp", {20.0f, 20.0f, 30.0f, 20.0f});
        plate->findStateBox ("lamp")->on = true;
    }

    EXPECT_EQ (asked, 0);
    // Until the photographs are there the plate has no pixel size, so the box only has its design
    // rectangle. Its flag can be set all the same.
    EXPECT_TRUE (later.findStateBox ("lamp")->pixels.isEmpty());

    for (const auto zoom : {1.5f, 1.0f})
    {
        const juce::Rectangle<int> area (0, 0, 100, 80);
        // The plates are compared with each other and not with an exact resample, so the check
        // holds however the second size is produced, as long as both do the same.
        EXPECT_EQ (
            maxDifference (qv::test::paintPlate (later, area, zoom), qv::test::paintPlate (now, area, zoom)),
            0)
            << zoom;
    }

    EXPECT_EQ (asked, 1);
    // The rectangle is filled in once the photographs have arrived, without another call to
    // setStateBox.
    EXPECT_EQ (later.findStateBox ("lamp")->pixels, juce::Rectangle<int> (40, 40, 60, 40));
}

TEST (Plate, CacheKeepsTheTwoMostRecentlyUsedSizes)
{
    SimulatedPlate p (qv::test::noiseImage (200, 160, 7), qv::test::noiseImage (200, 160, 8),
                      {100.0f, 80.0f});
    const juce::Rectangle<int> area (0, 0, 100, 80);

    const auto paintAt = [&] (float zoom)
    {
        // Puts each size far enough from the last one to be built and cached at once; a stretched
        // paint would leave no entry for it.
        p.now += 1000;
        qv::test::paintPlate (p.plate, area, zoom);
    };

    paintAt (1.0f);
    paintAt (1.5f);
    // Holding this image keeps its pixel data alive, so a rebuilt one could not reuse the address
    // and pass the identity check below.
    const auto first = p.plate.getCachedImage (100, 80);
    paintAt (1.0f); // a hit: used again, not rebuilt
    EXPECT_EQ (p.plate.getCachedImage (100, 80).getPixelData(), first.getPixelData());
    paintAt (2.0f); // evicts 150 x 120, the least recently used
    EXPECT_TRUE (p.plate.getCachedImage (100, 80).isValid());
    EXPECT_FALSE (p.plate.getCachedImage (150, 120).isValid());
    EXPECT_TRUE (p.plate.getCachedImage (200, 160).isValid());
}

TEST (Plate, LiveResizeStretchesAndBuildsTheExactImageLater)
{
    SimulatedPlate p (qv::test::noiseImage (200, 160, 9), qv::test::noiseImage (200, 160, 10),
                      {100.0f, 80.0f});
    int repaints = 0;
    p.plate.onRepaint = [&repaints] { ++repaints; };

    qv::test::paintPlate (p.plate, {0, 0, 100, 80}, 1.0f); // first paint: built at once
    EXPECT_TRUE (p.plate.getCachedImage (100, 80).isValid());
    // Nothing is pending after an exact build, so no timer may be left running.
    EXPECT_FALSE (p.plate.isTimerRunning());

    p.now += 100;
    qv::test::paintPlate (p.plate, {0, 0, 110, 88}, 1.0f);
    // This paint, at 100200, is the last change of size, and the ticks below count from it.
    p.now += 100;
    qv::test::paintPlate (p.plate, {0, 0, 120, 96}, 1.0f); // last size change
    EXPECT_FALSE (p.plate.getCachedImage (120, 96).isValid());
    EXPECT_EQ (p.plate.getPendingSize(), juce::Point<int> (120, 96));
    EXPECT_TRUE (p.plate.isTimerRunning());
    // The first wait is a little longer than the 240 ms a size needs to settle, so one tick is
    // normally enough.
    EXPECT_EQ (p.plate.getTimerInterval(), 260);

    struct Tick
    {
        juce::uint32 sinceChange;
        bool built;
    };

    // The threshold is inclusive: at 100439, after 239 ms, the size is still pending, and at
    // 100440 it is built.
    for (const auto& tick : {Tick{239, false}, Tick{240, true}})
    {
        p.now = 100200 + tick.sinceChange;
        // Called directly, so the test depends on the simulated time alone and never waits for a
        // real timer.
        p.plate.timerCallback();
        EXPECT_EQ (p.plate.getCachedImage (120, 96).isValid(), tick.built) << tick.sinceChange;
        // The early tick must not ask for a repaint; the build asks for exactly one, so that the
        // exact image replaces the stretched one.
        EXPECT_EQ (repaints, tick.built ? 1 : 0);
        EXPECT_EQ (p.plate.isTimerRunning(), !tick.built);

        if (!tick.built)
        {
            // An early tick starts the timer again with a shorter interval, so the build follows
            // soon after the size settles.
            EXPECT_EQ (p.plate.getTimerInterval(), 120);
        }
    }

    // A width of zero means that no size is waiting to be built.
    EXPECT_EQ (p.plate.getPendingSize().x, 0);
    EXPECT_EQ (maxDifference (qv::test::paintPlate (p.plate, {0, 0, 120, 96}, 1.0f),
                              p.plate.getCachedImage (120, 96)),
               0);

    // A settled size that is not cached yet is built at once.
    p.now += 1000;
    qv::test::paintPlate (p.plate, {0, 0, 130, 104}, 1.0f);
    p.now += 1000;
    // The cache goes by output pixels, not design size: the same area at 2x needs its own 260 x
    // 208 image.
    qv::test::paintPlate (p.plate, {0, 0, 130, 104}, 2.0f);
    EXPECT_TRUE (p.plate.getCachedImage (260, 208).isValid());
}

TEST (Plate, MissingPhotographsFallBackToAFlatFill)
{
    Plate none ({}, {}, {100.0f, 80.0f});
    none.setStateBox ("lamp", {10, 10, 10, 10});
    EXPECT_TRUE (none.findStateBox ("lamp")->pixels.isEmpty());
    // Switched on although there is nothing to show, which must not disturb the fill.
    none.findStateBox ("lamp")->on = true;
    const auto flat = qv::test::paintPlate (none, {0, 0, 100, 80}, 1.5f);
    EXPECT_EQ (flat.getPixelAt (0, 0), juce::Colour (Plate::fallbackColour));
    EXPECT_EQ (flat.getPixelAt (149, 119), juce::Colour (Plate::fallbackColour));

    // Without plate1 the boxes are never applied.
    const auto plate0 = qv::test::noiseImage (200, 160, 11);
    Plate half (plate0, {}, {100.0f, 80.0f});
    half.setStateBox ("lamp", {10, 10, 10, 10});
    half.findStateBox ("lamp")->on = true;
    // At zoom 2 the output has the photograph's size, so the paint must equal plate0 exactly even
    // with the lamp on.
    EXPECT_EQ (maxDifference (qv::test::paintPlate (half, {0, 0, 100, 80}, 2.0f), plate0), 0);
    // on is what the caller asked for and applied is what the plate has done, so the two can
    // differ.
    EXPECT_FALSE (half.findStateBox ("lamp")->applied);

    // A plate1 of another size is resampled to plate0's.
    const auto small1 = qv::test::noiseImage (100, 80, 12);
    Plate mixed (plate0, small1, {100.0f, 80.0f});
    mixed.setStateBox ("lamp", {10, 10, 10, 10});
    mixed.findStateBox ("lamp")->on = true;
    qv::test::paintPlate (mixed, {0, 0, 100, 80}, 1.0f);
    // The box is measured in plate0's pixels, two per design unit, so 10 becomes 20; in the
    // smaller photograph it would have been 10.
    const juce::Rectangle<int> box (20, 20, 20, 20);
    EXPECT_EQ (maxDifference (mixed.getComposite(), ImageFilters::resample (small1, 200, 160), box), 0);
}

TEST (Plate, EmbeddedPhotographsAndStateBoxes)
{
    FrontData data;
    // Stops here if loading failed, since everything below needs the photographs and the element
    // boxes.
    ASSERT_TRUE (data.loadError.isEmpty()) << data.loadError;
    Plate plate (data.plate0, data.plate1, data.design);

    struct Case
    {
        // Refers into data, which therefore has to outlive the cases.
        const FrontData::ElementSpec& element;
        juce::Rectangle<int> pixels;
    };

    const Case cases[] = {
        {data.a, {1072, 32, 56, 56}},
        {data.b, {1128, 32, 56, 56}},
        {data.undo, {1224, 40, 56, 48}},
        {data.redo, {1280, 40, 56, 48}},
        {data.help, {1416, 32, 56, 56}},
        {data.power, {64, 1144, 40, 48}},
        {data.footerItems[0], {712, 1136, 184, 64}},
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.element.hasStateBox) << c.element.id;
        plate.setStateBox (c.element.id, c.element.stateBox);
        EXPECT_EQ (plate.findStateBox (c.element.id)->pixels, c.pixels) << c.element.id;
    }

    // Each name has to be an id registered in the loop above, because findStateBox returns null
    // for any other and the result is used unchecked.
    for (const auto* lit : {"a", "power", "autoMakeup"})
        plate.findStateBox (lit)->on = true;

    const auto image = qv::test::paintPlate (plate, {0, 0, 640, 496}, 1.0f);
    // The two boxes share an edge, 1072 + 56 = 1128. Lighting the first must fill it up to that
    // column without spilling into its unlit neighbour.
    EXPECT_EQ (maxDifference (plate.getComposite(), data.plate1, {1072, 32, 56, 56}), 0);
    EXPECT_EQ (maxDifference (plate.getComposite(), data.plate0, {1128, 32, 56, 56}), 0);

    const auto file = juce::File (juce::SystemStats::getEnvironmentVariable ("QV_TEST_TMP", "/tmp"))
                          .getChildFile ("plate_100.png");
    file.getParentDirectory().createDirectory();
    // juce::FileOutputStream appends to an existing file, so an old picture has to go first or the
    // new one would land behind it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}
