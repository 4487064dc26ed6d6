/*
 * These tests check that the embedded font files load, that the font helpers hand out those faces
 * and that the shared typeface cache is built and released as intended. The cache lives as long as
 * somebody holds the pointer from acquireTypefaceCache(), so tests that compare typeface pointers
 * keep one for their whole run. Its medium face is filled in by the first call that needs it. The
 * last test covers FontOptions, which builds a font from chained settings.
 */
#include "gui/FontOptions.h"
#include "gui/qv_Typography.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv::gui;

namespace
{
/** How many pixels a text covers, as a measure of stroke weight. */
int inkOf (const juce::Font& font, const juce::String& text)
{
    // The image starts transparent and is of the software type, so its pixels are plain memory
    // whatever the platform's native image type is.
    juce::Image image (juce::Image::ARGB, 400, 60, true, juce::SoftwareImageType());
    {
        // The inner block ends the graphics context before the pixels are read, so all drawing has
        // reached the image.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 44);
    }

    // Alpha values from 0 to 255 are summed, so a half-covered edge pixel counts about half. The
    // largest possible sum, 400 * 60 * 255 = 6,120,000, fits an int.
    int ink = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getAlpha();
    return ink;
}
} // namespace

TEST (Typography, EmbeddedFileNameMatching)
{
    struct Case
    {
        const char* original;
        const char* wanted;
        bool matches;
    };

    // The whole last part of the path must match, with either kind of slash and in the same case.
    // A mere "ends with" test would accept "MyInter.ttf", and an empty wanted name would match
    // everything.
    const Case cases[] = {
        {"Inter.ttf", "Inter.ttf", true},
        {"assets/fonts/Inter.ttf", "Inter.ttf", true},
        {"C:\\fonts\\Inter.ttf", "Inter.ttf", true},
        {"MyInter.ttf", "Inter.ttf", false},
        {"inter.ttf", "Inter.ttf", false},
        {"Inter.ttf", "", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (isEmbeddedFileNamed (c.original, c.wanted), c.matches) << c.original << " / " << c.wanted;
}

TEST (Typography, EveryEmbeddedFaceLoads)
{
    // Each name is asked for alone, so a missing file cannot hide behind the next name in a list.
    for (auto* file : {"CoFoSans.ttf", "CoFoSans-Medium.ttf", "HankenGrotesk.ttf", "Inter.ttf"})
        EXPECT_NE (loadEmbeddedTypeface ({file}), nullptr) << file;

    EXPECT_EQ (loadEmbeddedTypeface ({"Missing.ttf", ""}), nullptr);

    // The first name found wins; missing or empty names before it are skipped.
    const auto inter = loadEmbeddedTypeface ({"", "Missing.ttf", "Inter.ttf", "HankenGrotesk.ttf"});
    ASSERT_NE (inter, nullptr);
    // The family name, or on Windows (GDI) the full face name "Inter Regular".
    EXPECT_TRUE (inter->getName() == "Inter" || inter->getName() == "Inter Regular") << inter->getName();
}

TEST (Typography, FontsUseTheEmbeddedFaces)
{
    // Holding the cache keeps its faces alive, so the pointer comparisons below refer to one and
    // the same cache.
    const auto cache = acquireTypefaceCache();
    ASSERT_NE (cache->display, nullptr);
    ASSERT_NE (cache->body, nullptr);
    EXPECT_NE (cache->display.get(), cache->body.get()); // two objects even from one file

    const auto display = displayFont (14.0f);
    const auto body = bodyFont (12.0f);
    EXPECT_EQ (display.getTypefacePtr().get(), cache->display.get());
    EXPECT_EQ (body.getTypefacePtr().get(), cache->body.get());
    EXPECT_FLOAT_EQ (display.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (body.getHeight(), 12.0f);

    // This call has to come before the check of cache->medium, because it is what loads that face.
    const auto medium = mediumFont (20.0f);
    ASSERT_NE (cache->medium, nullptr);
    EXPECT_EQ (medium.getTypefacePtr().get(), cache->medium.get());
    EXPECT_GT (inkOf (medium, "mix 100 %"), inkOf (bodyFont (20.0f), "mix 100 %")); // a real, heavier weight

    // The switch lies at exactly 500: 499 still gives the body face and 500 the medium one. No
    // weight between them is synthesised.
    EXPECT_EQ (fontForWeight (400, 11.0f).getTypefacePtr().get(), cache->body.get());
    EXPECT_EQ (fontForWeight (499, 11.0f).getTypefacePtr().get(), cache->body.get());
    EXPECT_EQ (fontForWeight (500, 11.0f).getTypefacePtr().get(), cache->medium.get());
    EXPECT_EQ (fontForWeight (700, 11.0f).getTypefacePtr().get(), cache->medium.get());
}

TEST (Typography, CacheIsSharedWhileHeldAndRebuiltAfterRelease)
{
    auto first = acquireTypefaceCache();
    // The counter runs on across caches, and other tests in the process raise it too, so
    // differences are compared and not totals.
    const auto buildsBefore = TypefaceCache::getNumBuilds();
    auto second = acquireTypefaceCache();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (TypefaceCache::getNumBuilds(), buildsBefore);

    // Fonts made while the cache is held do not rebuild it.
    displayFont (12.0f);
    bodyFont (12.0f);
    EXPECT_EQ (TypefaceCache::getNumBuilds(), buildsBefore);

    // A weak pointer watches the cache without keeping it alive. Both shared pointers must go
    // before it can expire.
    std::weak_ptr<TypefaceCache> watch = first;
    first.reset();
    second.reset();

    // With another holder the next acquire would return the old cache, and the expected extra
    // build could not happen.
    if (!watch.expired())
        GTEST_SKIP() << "another holder keeps the cache alive";

    const auto third = acquireTypefaceCache();
    EXPECT_EQ (TypefaceCache::getNumBuilds(), buildsBefore + 1);
    EXPECT_EQ (third->mediumLoadCount.load(), 0); // the medium face is loaded lazily
}

TEST (Typography, MediumFaceLoadsOnceFromConcurrentCallers)
{
    // Each round holds a new cache (the previous one dies with the round), so the first calls race.
    for (int round = 0; round < 5; ++round)
    {
        const auto cache = acquireTypefaceCache();

        juce::Font fontA (12.0f), fontB (12.0f);
        std::thread a ([&] { fontA = mediumFont (12.0f); });
        std::thread b ([&] { fontB = mediumFont (12.0f); });
        // Joining both threads first makes their writes to the fonts and the cache visible here,
        // so the checks below need no lock.
        a.join();
        b.join();

        // Two callers asked for the face, yet one load is counted: the second has to wait for the
        // first or find its result.
        EXPECT_EQ (cache->mediumLoadCount.load(), 1);
        EXPECT_NE (cache->medium, nullptr);
        EXPECT_EQ (fontA.getTypefacePtr().get(), cache->medium.get());
        EXPECT_EQ (fontB.getTypefacePtr().get(), cache->medium.get());
    }
}

TEST (FontOptions, MakesFontsLikeTheJuce8Builder)
{
    const auto typeface = loadEmbeddedTypeface ({"Inter.ttf"});
    ASSERT_NE (typeface, nullptr);

    // The empty name and the style come first in the chain, and the typeface set after them must
    // still decide the font.
    const auto withTypeface =
        FontOptions{}.withName ("").withStyle ("Regular").withTypeface (typeface).withHeight (17.0f);
    const auto font = withTypeface.makeFont();
    EXPECT_EQ (font.getTypefacePtr().get(), typeface.get());
    EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);

    // Without a typeface the empty name falls back to the default sans serif font, while style and
    // height are kept.
    const auto plain = FontOptions{}.withName ("").withStyle ("Regular").withHeight (9.0f).makeFont();
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (plain.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (plain.getHeight(), 9.0f);
}
