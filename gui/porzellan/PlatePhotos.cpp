#include "PlatePhotos.h"

#include "ImageFilters.h"

namespace qv::gui::porzellan
{

namespace
{
/** The photograph itself when it already is a software RGB image (what the JPEG decoder makes),
    else a converted copy. Nothing writes to the prepared images, so they may share the decoded
    pixels rather than copy several megabytes per photograph. */
juce::Image asSoftwareRgb (const juce::Image& photo)
{
    if (photo.isValid() && photo.getFormat() == juce::Image::RGB &&
        photo.getPixelData()->createType()->getTypeID() == juce::SoftwareImageType().getTypeID())
        return photo;

    return ImageFilters::toSoftwareRgb (photo);
}
} // namespace

std::shared_ptr<PlatePhotos> PlatePhotos::acquire (const juce::Image& photo0, const juce::Image& photo1)
{
    static std::vector<std::weak_ptr<PlatePhotos>> living;

    std::shared_ptr<PlatePhotos> found;

    for (auto it = living.begin(); it != living.end();)
    {
        if (auto photos = it->lock())
        {
            if (photos->madeFrom (photo0, photo1))
                found = photos;

            ++it;
        }
        else
        {
            it = living.erase (it);
        }
    }

    if (found != nullptr)
        return found;

    auto made = std::make_shared<PlatePhotos> (photo0, photo1);
    living.push_back (made);
    return made;
}

PlatePhotos::PlatePhotos (const juce::Image& photo0, const juce::Image& photo1)
    : source0 (photo0)
    , source1 (photo1)
    , plate0 (asSoftwareRgb (photo0))
    , plate1 (asSoftwareRgb (photo1))
{
    if (plate0.isValid() && plate1.isValid() && plate0.getBounds() != plate1.getBounds())
        plate1 = ImageFilters::resample (plate1, plate0.getWidth(), plate0.getHeight());
}

bool PlatePhotos::madeFrom (const juce::Image& photo0, const juce::Image& photo1) const noexcept
{
    // Two valid images are the same photograph when they share their pixels (the image cache hands
    // out the same decoded image for the same data); invalid ones are all alike.
    return source0.getPixelData() == photo0.getPixelData() && source1.getPixelData() == photo1.getPixelData();
}

juce::Image PlatePhotos::scaledPlate0 (int width, int height)
{
    for (auto it = scaled.begin(); it != scaled.end(); ++it)
    {
        if (it->width == width && it->height == height)
        {
            auto entry = std::move (*it);
            scaled.erase (it);
            scaled.push_back (std::move (entry));
            return scaled.back().image;
        }
    }

    if (scaled.size() >= maxScaledSizes)
        scaled.erase (scaled.begin());

    scaled.push_back ({width, height, ImageFilters::resample (plate0, width, height)});
    return scaled.back().image;
}

} // namespace qv::gui::porzellan
