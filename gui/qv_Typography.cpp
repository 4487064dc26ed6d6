/*
 * Hands out fonts whose typefaces come from one shared cache, decoded from the font files embedded
 * in the binary. Each font call goes through acquireTypefaceCache, which returns the live cache or
 * builds one under a spin lock. The slot holds only a weak reference, so somebody must keep the
 * returned pointer, or the next font call decodes the files again.
 */
#include "qv_Typography.h"

#include "FontOptions.h"
#include "core/DiagLog.h"

#include "BinaryData.h"

#include <thread>

namespace qv::gui
{

namespace
{
std::atomic<int> numCachesBuilt{0};

/** The process-wide slot: a short spin lock and a weak reference that does not keep the cache alive. */
struct CacheSlot
{
    std::atomic<int> lock{0};
    std::weak_ptr<TypefaceCache> cache;
};

CacheSlot& cacheSlot()
{
    static CacheSlot slot;
    return slot;
}

class SlotLock
{
public:
    explicit SlotLock (std::atomic<int>& l)
        : lock (l)
    {
        for (int attempt = 0;; ++attempt)
        {
            // Reset on each pass, because a failed exchange writes the value it saw into expected.
            int expected = 0;
            if (lock.compare_exchange_strong (expected, 1, std::memory_order_acquire))
                return;

            // The first 19 failed attempts retry at once; from the 20th on the thread gives up its
            // time slice.
            if (attempt >= 19)
                std::this_thread::yield();
        }
    }

    ~SlotLock() { lock.store (0, std::memory_order_release); }

private:
    std::atomic<int>& lock;

    JUCE_DECLARE_NON_COPYABLE (SlotLock)
};

juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height)
{
    auto options = FontOptions{}.withName ("").withStyle ("Regular").withHeight (height);

    if (typeface != nullptr)
        options = options.withTypeface (typeface);

    return options.makeFont();
}

void loadMediumOnce (TypefaceCache& cache)
{
    std::call_once (cache.mediumLoaded,
                    [&cache]
                    {
                        // A missing file leaves medium null and is not looked for again in this
                        // cache; mediumFont then uses the body face.
                        cache.medium = loadEmbeddedTypeface ({"CoFoSans-Medium.ttf"});
                        cache.mediumLoadCount.fetch_add (1);
                        core::DiagLog::get().log ("typeface cache: CoFo Sans Medium loaded");
                    });
}
} // namespace

int TypefaceCache::getNumBuilds() noexcept
{
    return numCachesBuilt.load();
}

std::shared_ptr<TypefaceCache> acquireTypefaceCache()
{
    auto& slot = cacheSlot();
    // Held through the whole build, so a second thread waits and then finds the finished cache
    // instead of building its own.
    const SlotLock lock (slot.lock);

    if (auto live = slot.cache.lock())
        return live;

    auto cache = std::make_shared<TypefaceCache>();
    cache->display = loadEmbeddedTypeface ({"CoFoSans.ttf", "HankenGrotesk.ttf"});
    cache->body = loadEmbeddedTypeface ({"CoFoSans.ttf", "Inter.ttf"});
    numCachesBuilt.fetch_add (1);
    core::DiagLog::get().log ("typeface cache BUILD (must stay rare - see qv_Typography)");

    slot.cache = cache;
    return cache;
}

juce::Font displayFont (float height)
{
    // This pointer lasts only for the call and does not keep the cache alive afterwards.
    const auto cache = acquireTypefaceCache();
    return fontFromTypeface (cache->display, height);
}

juce::Font bodyFont (float height)
{
    const auto cache = acquireTypefaceCache();
    return fontFromTypeface (cache->body, height);
}

juce::Font mediumFont (float height)
{
    const auto cache = acquireTypefaceCache();
    loadMediumOnce (*cache);
    return fontFromTypeface (cache->medium != nullptr ? cache->medium : cache->body, height);
}

juce::Font fontForWeight (int weight, float height)
{
    return weight < 500 ? bodyFont (height) : mediumFont (height);
}

bool isEmbeddedFileNamed (const juce::String& originalFilename, const juce::String& fileName)
{
    if (fileName.isEmpty())
        return false;

    // The slash keeps a longer name from matching: "fonts/Inter.ttf" is found for "Inter.ttf", but
    // "MyInter.ttf" is not.
    return originalFilename == fileName || originalFilename.endsWith ("/" + fileName) ||
           originalFilename.endsWith ("\\" + fileName);
}

juce::Typeface::Ptr loadEmbeddedTypeface (const juce::StringArray& fileNames)
{
    // The names form the outer loop, so an earlier name wins wherever its file stands in the
    // resource list.
    for (const auto& wanted : fileNames)
    {
        if (wanted.isEmpty())
            continue;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            if (!isEmbeddedFileNamed (juce::String::fromUTF8 (BinaryData::originalFilenames[i]), wanted))
                continue;

            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

            // An empty resource is passed over and the search goes on.
            if (data != nullptr && size > 0)
                return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    }

    return {};
}

} // namespace qv::gui
