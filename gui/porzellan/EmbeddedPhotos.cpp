/*
 * Runs each photograph through a cache lookup, a decode if the lookup found nothing, and a last
 * cache check when it is taken. The future is the hand-over point: a worker writes image and
 * decoded, and the owner reads them after get() has returned.
 */
#include "EmbeddedPhotos.h"

#include "BinaryData.h"

#include <system_error>

namespace qv::gui::porzellan
{

EmbeddedPhotos::EmbeddedPhotos (Unlit whereUnlitIsDecoded)
{
    lit.startDecoding();

    if (whereUnlitIsDecoded == Unlit::decodedAtOnce)
        unlit.startDecoding();
}

EmbeddedPhotos::~EmbeddedPhotos()
{
    unlit.finishDecoding();
    lit.finishDecoding();
}

bool EmbeddedPhotos::areEmbedded() const noexcept
{
    return unlit.isEmbedded() && lit.isEmbedded();
}

std::pair<juce::Image, juce::Image> EmbeddedPhotos::take()
{
    // plate0 comes first so that, when it was left for this moment, this thread decodes it while
    // the worker is still busy with plate1.
    unlit.finishDecoding();
    lit.finishDecoding();
    return {unlit.take(), lit.take()};
}

//==============================================================================
EmbeddedPhotos::Photo::Photo (const char* resourceName)
{
    data = BinaryData::getNamedResource (resourceName, size);

    if (isEmbedded())
        image = juce::ImageCache::getFromHashCode (cacheKey());
}

void EmbeddedPhotos::Photo::startDecoding()
{
    if (!needsDecoding() || decoding.valid())
        return;

    try
    {
        decoding = std::async (std::launch::async, [this] { decode(); });
    }
    catch (const std::system_error&)
    {
        decode(); // no thread to be had: here, now
    }
}

void EmbeddedPhotos::Photo::finishDecoding()
{
    // get() leaves the future invalid, so a second call reaches needsDecoding(), where the decoded
    // flag stops another attempt even if the image was undecodable.
    if (decoding.valid())
        decoding.get();
    else if (needsDecoding())
        decode();
}

void EmbeddedPhotos::Photo::decode()
{
    image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    decoded = true;
}

juce::Image EmbeddedPhotos::Photo::take()
{
    if (decoded && !cacheChecked && image.isValid())
    {
        if (auto cached = juce::ImageCache::getFromHashCode (cacheKey()); cached.isValid())
            image = cached;
        else
            juce::ImageCache::addImageToCache (image, cacheKey());
    }

    cacheChecked = true;
    return image;
}

} // namespace qv::gui::porzellan
