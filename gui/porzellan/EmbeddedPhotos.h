#pragma once

#include <juce_graphics/juce_graphics.h>

#include <future>
#include <utility>

namespace qv::gui::porzellan
{

/** The two embedded plate photographs (plate0: every indicator at rest, plate1: every one lit),
    decoded on second threads unless JUCE's image cache holds them already.

    Decoding them is most of an opening, so it starts at once and runs while the caller goes on
    with other work; take() collects them. What was decoded here goes into the image cache under
    the key ImageCache::getFromMemory uses, so later loads find it there; if another load put the
    same photograph there meanwhile, that one is taken instead, so all editors share one copy.

    Made, taken and destroyed on the message thread; the decoding threads touch nothing shared. */
class EmbeddedPhotos
{
public:
    /** Where plate0 is decoded: by take() on the taking thread (while plate1 is decoded on a
        second thread), or on a second thread of its own from construction on. */
    enum class Unlit
    {
        decodedWhenTaken,
        decodedAtOnce
    };

    explicit EmbeddedPhotos (Unlit whereUnlitIsDecoded);

    /** Waits for decoding still running. */
    ~EmbeddedPhotos();

    /** True when both photographs are among the embedded resources. */
    bool areEmbedded() const noexcept;

    /** plate0 and plate1 (invalid where missing or undecodable), once both are decoded; every
        call gives the same images. */
    std::pair<juce::Image, juce::Image> take();

private:
    class Photo
    {
    public:
        explicit Photo (const char* resourceName);

        bool isEmbedded() const noexcept { return data != nullptr && size > 0; }

        /** Decodes on a second thread if the cache does not hold the photograph (on this one if no
            thread can be had). */
        void startDecoding();

        /** Waits for the second thread, or decodes here if nothing has decoded it yet. */
        void finishDecoding();

        /** The decoded photograph, put into the cache or replaced by the cache's copy. */
        juce::Image take();

    private:
        bool needsDecoding() const noexcept { return isEmbedded() && !image.isValid() && !decoded; }
        void decode();
        juce::int64 cacheKey() const noexcept { return (juce::int64) (juce::pointer_sized_int) data; }

        const char* data = nullptr;
        int size = 0;
        juce::Image image;
        bool decoded = false, cacheChecked = false;
        std::future<void> decoding;
    };

    Photo unlit{"plate0_jpg"}, lit{"plate1_jpg"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedPhotos)
};

} // namespace qv::gui::porzellan
