/*
 * Renders streaks whose strength mixes a level per row, a smoothed profile across the columns and
 * a little noise per pixel, then caches the image at device size. One generator supplies the
 * numbers in a fixed order, so the same size, amount and seed give the same picture.
 */
#include "GrainTexture.h"

#include <cmath>

namespace qv::gui
{

namespace
{
constexpr uint64_t mask48 = (uint64_t (1) << 48) - 1;
} // namespace

GrainTexture::Random::Random (int seed) noexcept
    : state (uint64_t (int64_t (seed)) & mask48)
{
}

uint32_t GrainTexture::Random::nextBits() noexcept
{
    // The mask is the modulus: it cuts the product back to 48 bits.
    state = (state * 0x5DEECE66DULL + 11) & mask48;
    return uint32_t (state >> 16);
}

double GrainTexture::Random::nextSigned() noexcept
{
    const auto u = std::min (double (nextBits()) / 4294967296.0, 0.9999999);
    return 2.0 * u - 1.0;
}

juce::Image GrainTexture::render (int width, int height, float amount, int seed)
{
    width = std::max (width, 1);
    height = std::max (height, 1);

    juce::Image result (juce::Image::ARGB, width, height, true);
    Random random (seed);

    // Column profile: a random level held for runs of 20 to 59 columns, smoothed by a one-pole filter.
    std::vector<double> profile ((size_t) width);
    double level = 0.0, smoothed = 0.0;
    int remaining = 0;

    for (auto& p : profile)
    {
        if (remaining <= 0)
        {
            level = random.nextSigned();
            // Scales 32 random bits to 0 ... 39 by multiply and shift: the bits 2^31 give 20, so a
            // run of 40 columns.
            remaining = 20 + int ((uint64_t (random.nextBits()) * 40) >> 32);
        }

        --remaining;
        smoothed += (level - smoothed) * 0.06;
        p = smoothed;
    }

    const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
    double rowLevel = 0.0;

    for (int j = 0; j < height; ++j)
    {
        // The weights 0.65 and 0.35 add up to 1, so the level stays within -1 ... 1.
        rowLevel = 0.65 * random.nextSigned() + (j > 0 ? 0.35 * rowLevel : 0.0);

        for (int k = 0; k < width; ++k)
        {
            // The profile maps to 0.1 ... 1, so it changes a row's strength but not its sign.
            const auto t = (profile[(size_t) k] * 0.45 + 0.55) * rowLevel + 0.3 * random.nextSigned();
            const auto alpha =
                (juce::uint8) juce::roundToInt (juce::jlimit (0.0, 1.0, std::abs (t) * amount) * 255.0);
            // Premultiplied white has its colour equal to alpha; black has 0.
            const auto grey = t > 0.0 ? alpha : (juce::uint8) 0;

            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (k, j));
            pixel->setARGB (alpha, grey, grey, grey);
        }
    }

    return result;
}

void GrainTexture::draw (juce::Graphics& g, juce::Rectangle<int> area, float amount, int seed)
{
    // Written as a negated test so that NaN is rejected too.
    if (!(amount > 0.0f) || area.isEmpty())
        return;

    const auto scale = juce::jlimit (0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto width = std::max (juce::roundToInt ((float) area.getWidth() * scale), 1);
    const auto height = std::max (juce::roundToInt ((float) area.getHeight() * scale), 1);

    if (!image.isValid() || image.getWidth() != width || image.getHeight() != height ||
        std::abs (amount - cachedAmount) > 0.001f || seed != cachedSeed)
    {
        image = render (width, height, amount, seed);
        cachedAmount = amount;
        cachedSeed = seed;
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Undoes the device scale: at scale 2, a 100-wide area has a 200-pixel image drawn at half
    // size.
    g.drawImageTransformed (
        image,
        juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}

} // namespace qv::gui
