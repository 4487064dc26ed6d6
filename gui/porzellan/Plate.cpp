#include "Plate.h"

#include "ImageFilters.h"

#include <algorithm>
#include <cmath>

namespace qv::gui::porzellan
{

namespace
{
/** Halves go to the even neighbour, the way the plate checker rounds its boxes too. A damaged layout
    can place a box anywhere in the float range: the result is limited to well beyond any plate. */
int roundHalfEven (double value)
{
    constexpr double limit = 1 << 30;
    return std::isnan (value) ? 0 : (int) std::nearbyint (juce::jlimit (-limit, limit, value));
}

/** True where the platform's native images are plain software images (Linux, Windows). */
bool nativeIsSoftware()
{
    static const bool software =
        juce::NativeImageType().create (juce::Image::RGB, 1, 1, false)->createType()->getTypeID() ==
        juce::SoftwareImageType().getTypeID();
    return software;
}

/** The image to blit: the scaled image itself where a native image would be the same kind of
    image, else a native copy of it. */
juce::Image nativeCopy (const juce::Image& scaled)
{
    if (nativeIsSoftware())
        return scaled;

    juce::Image native (juce::Image::RGB, scaled.getWidth(), scaled.getHeight(), false,
                        juce::NativeImageType());
    ImageFilters::copyRegion (scaled, native, scaled.getBounds());
    return native;
}

/** The device pixels of the scaled image (extent `scaledSize`) that a change of the plate's
    pixels from `begin` to `end` can reach: three filter radii around them plus a guard. */
juce::Range<int> reach (int begin, int end, int plateSize, int scaledSize)
{
    const auto b = (double) plateSize / (double) scaledSize;
    const auto m = 3.0 * std::max (b, 1.0);
    const auto from = std::max ((int) std::floor ((begin - m) / b - 0.5) - 1, 0);
    const auto to = std::min ((int) std::ceil ((end + m) / b - 0.5) + 2, scaledSize);
    return {from, std::max (from, to)};
}
} // namespace

Plate::Plate (const juce::Image& photo0, const juce::Image& photo1, juce::Point<float> design)
    : designSize (design)
    , clock ([] { return juce::Time::getMillisecondCounter(); })
{
    usePhotographs (photo0, photo1);
}

Plate::Plate (Photographs photographsWhenFirstNeeded, juce::Point<float> design)
    : photographsToCome (std::move (photographsWhenFirstNeeded))
    , designSize (design)
    , clock ([] { return juce::Time::getMillisecondCounter(); })
{
}

Plate::~Plate()
{
    stopTimer();
}

void Plate::usePhotographs (const juce::Image& photo0, const juce::Image& photo1)
{
    photos = PlatePhotos::acquire (photo0, photo1);
    plate0 = photos->getPlate0();
    plate1 = photos->getPlate1();
    layers.base = plate0;
    layers.lit = plate1;

    for (auto& box : stateBoxes)
        box.pixels = pixelsOf (box.design);
}

void Plate::takePhotographs()
{
    if (photographsToCome == nullptr)
        return;

    const auto [photo0, photo1] = photographsToCome();
    photographsToCome = nullptr;
    usePhotographs (photo0, photo1);
}

juce::Rectangle<int> Plate::pixelsOf (juce::Rectangle<float> designRect) const
{
    if (!plate0.isValid() || designSize.x <= 0.0f || designSize.y <= 0.0f)
        return {};

    const auto sx = plate0.getWidth() / (double) designSize.x;
    const auto sy = plate0.getHeight() / (double) designSize.y;
    const auto x0 = std::max (roundHalfEven (designRect.getX() * sx), 0);
    const auto y0 = std::max (roundHalfEven (designRect.getY() * sy), 0);
    const auto x1 = std::min (roundHalfEven (designRect.getRight() * sx), plate0.getWidth());
    const auto y1 = std::min (roundHalfEven (designRect.getBottom() * sy), plate0.getHeight());

    if (x1 < x0 || y1 < y0)
        return {};

    return {x0, y0, x1 - x0, y1 - y0};
}

void Plate::setStateBox (const juce::String& name, juce::Rectangle<float> designRect)
{
    const auto pixels = pixelsOf (designRect);

    if (auto* box = findStateBox (name))
    {
        box->design = designRect;
        box->pixels = pixels;
        box->applied = !box->on;
        return;
    }

    stateBoxes.push_back ({name, designRect, pixels, false, false});
}

juce::Image Plate::getComposite() const
{
    if (!plate0.isValid())
        return {};

    auto composite = plate0.createCopy();
    ImageFilters::resampleInto (layers, composite, composite.getBounds());
    return composite;
}

void Plate::addPatch (juce::Rectangle<int> pixels, bool lit)
{
    // A patch hides every earlier one it covers; an unlit one over nothing lit changes nothing.
    auto& patches = layers.patches;
    patches.erase (std::remove_if (patches.begin(), patches.end(),
                                   [pixels] (const auto& patch) { return pixels.contains (patch.first); }),
                   patches.end());

    const auto overlapsAny =
        std::any_of (patches.begin(), patches.end(),
                     [pixels] (const auto& patch) { return pixels.intersects (patch.first); });

    if (lit || overlapsAny)
        patches.emplace_back (pixels, lit);
}

Plate::StateBox* Plate::findStateBox (const juce::String& name)
{
    for (auto& box : stateBoxes)
        if (box.name == name)
            return &box;

    return nullptr;
}

void Plate::setClock (Clock newClock)
{
    if (newClock)
        clock = std::move (newClock);
}

juce::Image Plate::getCachedImage (int width, int height) const
{
    for (const auto& entry : cache)
        if (entry.width == width && entry.height == height && entry.scaled.isValid())
            return entry.getWhole();

    return {};
}

const juce::Image& Plate::CacheEntry::getWhole() const
{
    if (patches.empty())
        return scaled;

    if (!whole.isValid())
    {
        whole = scaled.createCopy();

        for (const auto& patch : patches)
        {
            auto part = whole.getClippedImage (patch.area);
            ImageFilters::copyRegion (patch.scaled, part, patch.scaled.getBounds());
        }
    }

    return whole;
}

void Plate::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto scale = juce::jlimit (0.25f, 8.0f, std::isfinite (physical) ? physical : 1.0f);
    auto w = std::max (juce::roundToInt ((float) area.getWidth() * scale), 1);
    auto h = std::max (juce::roundToInt ((float) area.getHeight() * scale), 1);

    // A device size beyond any real screen is served stretched from a smaller image.
    const auto oversized = (double) w * (double) h > (double) maxImagePixels;

    if (oversized)
    {
        const auto shrink = std::sqrt ((double) maxImagePixels / ((double) w * (double) h));
        w = std::max ((int) (w * shrink), 1);
        h = std::max ((int) (h * shrink), 1);
    }

    takePhotographs();
    applyStateBoxes();

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);

    // Stretching filters across the patches' edges, so it takes the composite made whole.
    const auto stretchable = [] (const CacheEntry& entry) -> const juce::Image&
    { return entry.patches.empty() ? entry.native : entry.getWhole(); };

    const auto draw = [&] (const CacheEntry& entry)
    {
        if (oversized)
        {
            drawStretched (g, stretchable (entry), area);
            return;
        }

        drawExact (g, entry.native, area, scale);
        drawPatches (g, entry, area, scale);
    };

    if (auto* entry = findEntry (w, h))
    {
        touch (*entry);
        draw (*entry);
        return;
    }

    const auto now = clock();

    if (area.getWidth() != lastAreaSize.x || area.getHeight() != lastAreaSize.y)
    {
        lastAreaSize = {area.getWidth(), area.getHeight()};
        lastAreaChange = now;
    }

    if (now - lastAreaChange < 250)
    {
        const CacheEntry* newest = nullptr;

        for (const auto& entry : cache)
            if (entry.scaled.isValid() && (newest == nullptr || entry.lastUse > newest->lastUse))
                newest = &entry;

        if (newest != nullptr)
        {
            drawStretched (g, stretchable (*newest), area);
            pending = {w, h};
            startTimer (260);
            return;
        }
    }

    draw (entryFor (w, h));
}

void Plate::timerCallback()
{
    stopTimer();

    if (clock() - lastAreaChange < 240)
    {
        startTimer (120);
        return;
    }

    if (pending.x >= 1 && pending.y >= 1)
    {
        entryFor (pending.x, pending.y);
        pending = {};

        if (onRepaint)
            onRepaint();
    }
}

void Plate::applyStateBoxes()
{
    if (!plate0.isValid() || !plate1.isValid())
        return;

    for (auto& box : stateBoxes)
    {
        if (box.on == box.applied)
            continue;

        box.applied = box.on;

        if (box.pixels.getWidth() < 1 || box.pixels.getHeight() < 1)
            continue;

        addPatch (box.pixels, box.on);

        for (auto& entry : cache)
            if (entry.scaled.isValid())
                refilter (entry, box.pixels);
    }

    for (auto& entry : cache)
        if (entry.scaled.isValid() && !entry.native.isValid())
            entry.native = nativeCopy (entry.scaled);
}

void Plate::refilter (CacheEntry& entry, juce::Rectangle<int> box)
{
    juce::Rectangle<int> area;

    if (entry.width == plate0.getWidth() && entry.height == plate0.getHeight())
    {
        area = box;
    }
    else
    {
        const auto cols = reach (box.getX(), box.getRight(), plate0.getWidth(), entry.width);
        const auto rows = reach (box.getY(), box.getBottom(), plate0.getHeight(), entry.height);
        area = {cols.getStart(), rows.getStart(), cols.getLength(), rows.getLength()};
    }

    if (entry.sharedBase)
    {
        refilterPatches (entry, area);
        return;
    }

    ImageFilters::resampleInto (layers, entry.scaled, area);

    // A separate blitted copy takes the same few pixels rather than being rebuilt whole.
    if (entry.native.isValid() && entry.native.getPixelData() != entry.scaled.getPixelData())
        ImageFilters::copyRegion (entry.scaled, entry.native, area);
}

void Plate::refilterPatches (CacheEntry& entry, juce::Rectangle<int> area)
{
    area = area.getIntersection ({entry.width, entry.height});

    if (area.isEmpty())
        return;

    // Every patch the area reaches takes the new composite there, so all of them stay exact over
    // their whole area and the order they are drawn in does not matter.
    const juce::Point<int> size (entry.width, entry.height);
    auto covered = false;
    entry.whole = {};

    for (auto& patch : entry.patches)
    {
        const auto common = patch.area.getIntersection (area);

        if (common.isEmpty())
            continue;

        ImageFilters::resampleInto (layers, size, patch.scaled, patch.area.getPosition(), common);

        if (patch.native.getPixelData() != patch.scaled.getPixelData())
            ImageFilters::copyRegion (patch.scaled, patch.native, common - patch.area.getPosition());

        covered = covered || patch.area.contains (area);
    }

    if (covered)
        return;

    Patch patch{
        area,
        juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType()),
        {}};
    ImageFilters::resampleInto (layers, size, patch.scaled, area.getPosition(), area);
    patch.native = nativeCopy (patch.scaled);
    entry.patches.push_back (std::move (patch));
}

Plate::CacheEntry* Plate::findEntry (int width, int height)
{
    for (auto& entry : cache)
        if (entry.width == width && entry.height == height && entry.scaled.isValid())
            return &entry;

    return nullptr;
}

Plate::CacheEntry& Plate::entryFor (int width, int height)
{
    if (auto* existing = findEntry (width, height))
        return *existing;

    auto* victim = &cache[0];

    for (auto& entry : cache)
    {
        if (!entry.scaled.isValid())
        {
            victim = &entry;
            break;
        }

        if (entry.lastUse < victim->lastUse)
            victim = &entry;
    }

    victim->width = width;
    victim->height = height;
    victim->native = {};
    victim->sharedBase = false;
    victim->patches.clear();
    victim->whole = {};

    if (!plate0.isValid())
    {
        victim->scaled = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        victim->scaled.clear (victim->scaled.getBounds(), juce::Colour (fallbackColour));
    }
    else if (width == plate0.getWidth() && height == plate0.getHeight())
    {
        victim->scaled = getComposite();
    }
    else
    {
        // The composite is plate0 except inside the boxes that show plate1: the shared scaled
        // plate0 itself, with the pixels around those boxes filtered into patches over it.
        victim->scaled = photos->scaledPlate0 (width, height);
        victim->sharedBase = true;

        for (const auto& box : stateBoxes)
            if (box.applied && box.pixels.getWidth() >= 1 && box.pixels.getHeight() >= 1)
                refilter (*victim, box.pixels);
    }

    victim->native = nativeCopy (victim->scaled);
    touch (*victim);
    return *victim;
}

void Plate::touch (CacheEntry& entry)
{
    entry.lastUse = ++useCounter;
}

void Plate::drawExact (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float scale,
                       juce::Point<int> offset)
{
    // One image pixel per device pixel: the remaining transform is a translation, which blits. The
    // image goes in tiles, and only those the clip reaches: a blit is clipped to the area being
    // painted through a mask as large as the image, and a live view's paint reaches a few small
    // parts of the plate.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto clip = g.getClipBounds();

    for (int y = 0; y < image.getHeight(); y += tileSize)
    {
        for (int x = 0; x < image.getWidth(); x += tileSize)
        {
            const auto tile = juce::Rectangle<int> (x, y, tileSize, tileSize).getIntersection (image.getBounds());
            const auto placed = (tile + offset).toFloat() / scale + area.getPosition().toFloat();
            const auto reach = placed.getSmallestIntegerContainer().expanded (1);

            if (!reach.intersects (clip) || !g.clipRegionIntersects (reach))
                continue;

            const auto whole = tile == image.getBounds();
            g.drawImageTransformed (whole ? image : image.getClippedImage (tile),
                                    juce::AffineTransform::translation ((tile.getPosition() + offset).toFloat())
                                        .scaled (1.0f / scale)
                                        .translated (area.getPosition()));
        }
    }
}

void Plate::drawPatches (juce::Graphics& g, const CacheEntry& entry, juce::Rectangle<int> area, float scale)
{
    const auto clip = g.getClipBounds();

    for (const auto& patch : entry.patches)
    {
        const auto logical =
            (patch.area.toFloat() / scale + area.getPosition().toFloat()).getSmallestIntegerContainer();

        if (logical.expanded (1).intersects (clip))
            drawExact (g, patch.native, area, scale, patch.area.getPosition());
    }
}

void Plate::drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

} // namespace qv::gui::porzellan
