#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace qv::gui::porzellan
{

/** The plate's two photographs prepared once for every plate of the process: as software RGB
    images, the lit one at the size of the unlit one, and the unlit one scaled to the device sizes
    the plates draw at. Plates made from the same decoded photographs share one instance for as long
    as any of them lives, so a second editor neither decodes nor scales them again. The instance
    also holds the decoded originals, which keeps them in JUCE's image cache for the next editor.

    The prepared images are never written to after they are made. Message thread only. */
class PlatePhotos
{
public:
    /** The shared instance for these photographs, made on first use. */
    static std::shared_ptr<PlatePhotos> acquire (const juce::Image& photo0, const juce::Image& photo1);

    PlatePhotos (const juce::Image& photo0, const juce::Image& photo1);

    /** plate0 resampled to the size (a shared image: copy it before writing). The last few sizes
        asked for are kept. */
    juce::Image scaledPlate0 (int width, int height);

    const juce::Image& getPlate0() const noexcept { return plate0; }
    const juce::Image& getPlate1() const noexcept { return plate1; }

    static constexpr size_t maxScaledSizes = 4;

private:
    struct Scaled
    {
        int width = 0, height = 0;
        juce::Image image;
    };

    bool madeFrom (const juce::Image& photo0, const juce::Image& photo1) const noexcept;

    const juce::Image source0, source1;
    juce::Image plate0, plate1;
    std::vector<Scaled> scaled; // most recently used last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlatePhotos)
};

} // namespace qv::gui::porzellan
