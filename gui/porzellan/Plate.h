#pragma once

#include "ImageFilters.h"
#include "PlatePhotos.h"
#include "gui/EditorShell.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace qv::gui::porzellan
{

/** The photographed front plate as the editor's background.

    Two photographs of the same plate exist: plate0 with every indicator at rest and plate1 with
    every indicator lit. The plate shows a composite that is plate0 everywhere except inside the
    state boxes that are on, which show plate1; the composite is described, not made, and the
    filter reads it from the two photographs. It scales the composite to the editor's device
    pixels with a Lanczos-3 filter and keeps the result for the two most recently used sizes, so
    painting is a 1:1 blit: the scaled plate0 that all plates of the process share, with the
    pixels around the lit boxes blitted over it from small patches of the plate's own. A state change re-filters only the pixels the changed box can reach;
    during a live resize the last image is stretched and the exact one is built once the size has
    stopped changing for about a quarter of a second. */
class Plate : public EditorShell::Face, public juce::Timer
{
public:
    struct StateBox
    {
        juce::String name;
        juce::Rectangle<float> design; // design pixels of the layout
        juce::Rectangle<int> pixels;   // the same rectangle in plate pixels
        bool on = false;
        bool applied = false; // which photograph the composite shows inside the box
    };

    /** Milliseconds of a monotonic counter; replaceable so that timing can be simulated. */
    using Clock = std::function<juce::uint32()>;

    /** plate0 and plate1, given when first needed. */
    using Photographs = std::function<std::pair<juce::Image, juce::Image>()>;

    /** plate1 is resampled to plate0's size if they differ. Either image may be missing. */
    Plate (const juce::Image& plate0, const juce::Image& plate1, juce::Point<float> designSize);

    /** The same with the photographs asked for at the first paint (they may still be decoding
        while the editor is built). Until then the boxes have no pixel rectangles. */
    Plate (Photographs photographsWhenFirstNeeded, juce::Point<float> designSize);
    ~Plate() override;

    /** Adds a box, or moves an existing one (it is then re-applied at the next paint). */
    void setStateBox (const juce::String& name, juce::Rectangle<float> designRect);

    /** The first box of that name, or null. Setting `on` takes effect at the next paint. */
    StateBox* findStateBox (const juce::String& name);
    const std::vector<StateBox>& getStateBoxes() const noexcept { return stateBoxes; }

    /** Called when a deferred exact image has become ready and the background should be repainted. */
    std::function<void()> onRepaint;

    /** Fills the area (the editor's whole bounds, logical pixels) with the plate. */
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override;

    void timerCallback() override;

    void setClock (Clock newClock);

    /** The composite at plate size (plate0 with the applied boxes from plate1), made on request:
        the plate itself never makes it, it filters from the photographs directly. Invalid without
        plate0 (and before the first paint of a plate given its photographs when first needed). */
    juce::Image getComposite() const;

    /** The cached software image for that device size (the composite as painted), or an invalid
        image. */
    juce::Image getCachedImage (int width, int height) const;

    /** The device size the timer will build; width 0 when nothing is pending. */
    juce::Point<int> getPendingSize() const noexcept { return pending; }

    /** Fallback fill without a photograph. */
    static constexpr juce::uint32 fallbackColour = 0xFFB9E3D4;

    /** Largest device image the plate builds; bigger targets are drawn stretched from it. */
    static constexpr int maxImagePixels = 40 * 1024 * 1024;

private:
    /** The scaled composite around lit boxes, laid over a shared scaled plate0. */
    struct Patch
    {
        juce::Rectangle<int> area; // device pixels of the scaled image
        juce::Image scaled, native;
    };

    /** One device size. `scaled` is either the entry's own composite, or, when `patches` may be
        used, the shared scaled plate0 (never written to) with the composite around the lit boxes
        in patches: each patch always holds the composite's pixels over its whole area. */
    struct CacheEntry
    {
        int width = 0, height = 0;
        juce::Image scaled, native;
        bool sharedBase = false;
        std::vector<Patch> patches;
        mutable juce::Image whole; // the composite made from base and patches, on request
        juce::uint32 lastUse = 0;

        const juce::Image& getWhole() const;
    };

    void usePhotographs (const juce::Image& photo0, const juce::Image& photo1);
    void takePhotographs();
    juce::Rectangle<int> pixelsOf (juce::Rectangle<float> designRect) const;
    void applyStateBoxes();
    void addPatch (juce::Rectangle<int> pixels, bool lit);
    void refilter (CacheEntry& entry, juce::Rectangle<int> box);
    void refilterPatches (CacheEntry& entry, juce::Rectangle<int> area);
    static void drawPatches (juce::Graphics& g, const CacheEntry& entry, juce::Rectangle<int> area,
                             float scale);
    CacheEntry& entryFor (int width, int height);
    CacheEntry* findEntry (int width, int height);
    void touch (CacheEntry& entry);
    static constexpr int tileSize = 64;

    static void drawExact (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                           float scale, juce::Point<int> offset = {});
    static void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area);

    Photographs photographsToCome;
    std::shared_ptr<PlatePhotos> photos; // plate0 and plate1 are its images, never written to
    juce::Image plate0, plate1;
    ImageFilters::Patched layers; // the composite: plate0 with the applied boxes from plate1
    juce::Point<float> designSize;
    std::vector<StateBox> stateBoxes;
    std::array<CacheEntry, 2> cache;
    juce::uint32 useCounter = 0;
    juce::Point<int> lastAreaSize;
    juce::uint32 lastAreaChange = 0;
    juce::Point<int> pending;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plate)
};

} // namespace qv::gui::porzellan
