#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace qv::gui
{

/** The typefaces made from the embedded font files, shared by every editor of the process.

    Building it decodes about a megabyte of font data, so it must stay rare: the editor shell holds
    one for its whole life and every font call while painting only looks it up. The medium face is
    loaded on first use, once per cache. */
struct TypefaceCache
{
    juce::Typeface::Ptr display;
    juce::Typeface::Ptr body;
    juce::Typeface::Ptr medium;
    std::once_flag mediumLoaded;

    /** How often this cache loaded its medium face (0 or 1); kept for diagnostics. */
    std::atomic<int> mediumLoadCount{0};

    /** How many caches this process has built so far; kept for diagnostics. */
    static int getNumBuilds() noexcept;
};

/** The live typeface cache, built when no holder keeps one alive. The process-wide slot only
    remembers the cache weakly: it dies with its last holder and the next request builds anew. */
std::shared_ptr<TypefaceCache> acquireTypefaceCache();

/** Headers, menus, buttons and knob labels. Height is ascent plus descent. */
juce::Font displayFont (float height);

/** Labels, value chips, tooltips and the preset panel. */
juce::Font bodyFont (float height);

/** The medium weight; the body face when no medium file is embedded. */
juce::Font mediumFont (float height);

/** bodyFont below weight 500, mediumFont from 500 on. */
juce::Font fontForWeight (int weight, float height);

/** The typeface of the first embedded font file found, trying the names in order (empty names
    are skipped); empty when none is embedded. */
juce::Typeface::Ptr loadEmbeddedTypeface (const juce::StringArray& fileNames);

/** True when a resource embedded from originalFilename is the font file called fileName: the same
    name, or a path ending in it after a forward or backward slash. */
bool isEmbeddedFileNamed (const juce::String& originalFilename, const juce::String& fileName);

} // namespace qv::gui
