#pragma once

#include "FactoryPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace qv::core
{

/** The product's compiled-in factory presets side by side with the user's presets, one XML file each
    in the presets folder (application data / maker / product / "Presets").

    Loads a preset by name into the parameters, saves the current parameters as a user preset, deletes
    user presets and steps through all presets. It remembers the current preset's name and a snapshot
    of the parameters against which the editor marks unsaved changes. Every successful load and save,
    and every deletion request for a user preset, sends a change message. Message thread only. */
class PresetManager : public juce::ChangeBroadcaster
{
public:
    /** Parameter id to normalised value (0..1) of every ranged parameter, bypass included. */
    using Snapshot = std::map<juce::String, float>;

    PresetManager (juce::AudioProcessorValueTreeState& apvts, const juce::String& productName,
                   std::vector<FactoryPreset> factoryPresets, const juce::String& makerName);
    ~PresetManager() override;

    //==============================================================================
    juce::StringArray getFactoryPresetNames() const;
    const std::vector<FactoryPreset>& getFactoryPresets() const noexcept { return factoryPresets; }

    /** User presets found in the presets folder, in natural order ignoring case. */
    juce::StringArray getUserPresetNames() const;

    /** Factory names in list order, then the user names; a user name equal to a factory name appears twice. */
    juce::StringArray getAllPresetNames() const;

    /** Exact, case-sensitive match against a factory name. */
    bool isFactoryPreset (const juce::String& name) const;

    //==============================================================================
    /** Applies a factory preset or, failing that, the user preset file of that name. Parameters the
        preset does not set return to their defaults; bypass is never touched. False changes nothing. */
    bool loadPreset (const juce::String& name);

    /** Applies a preset file from anywhere, as loadPreset applies a user preset; the current preset's
        name becomes the file's name without its extension. False changes nothing. */
    bool loadPresetFile (const juce::File& file);

    /** Writes the current parameters (without bypass) as the user preset `name`, replacing any file of
        that name. Names that are not a plain file name or that belong to a factory preset are refused. */
    bool savePreset (const juce::String& name);

    /** Deletes a user preset's file; factory names and names that cannot be a preset file are ignored. */
    void deletePreset (const juce::String& name);

    /** Loads the preset `delta` steps away from the current one in getAllPresetNames(), wrapping
        around; without a current preset it loads the first one. */
    void loadAdjacentPreset (int delta);

    //==============================================================================
    /** Name of the preset last loaded or saved; empty when there is none. */
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }

    /** The parameters as they were at construction or at the last successful load or save. */
    const Snapshot& getCleanSnapshot() const noexcept { return cleanSnapshot; }

    /** Where the user presets live; an invalid file when the application-data folder is unknown. */
    juce::File getPresetsFolder() const;

private:
    using Targets = std::map<juce::String, float>;

    const FactoryPreset* findFactoryPreset (const juce::String& name) const;
    bool applyPresetFile (const juce::File& file, const juce::String& name);
    static std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file);
    juce::File userPresetFile (const juce::String& name) const;

    juce::Array<juce::RangedAudioParameter*> rangedParameters() const;

    /** Default normalised value of every ranged parameter except bypass. */
    Targets defaultTargets() const;

    /** Puts a plain value for `id` into the targets, unless the id is unknown or bypass. */
    void addPlainTarget (Targets& targets, const juce::String& id, float plainValue) const;

    /** Moves every parameter to its target; one short host gesture per parameter that changes. */
    void applyTargets (const Targets& targets);

    static void setNormalised (juce::RangedAudioParameter& parameter, float value);

    void markClean (const juce::String& name);
    void takeSnapshot();

    juce::AudioProcessorValueTreeState& apvts;
    juce::String productName;
    juce::String makerName;
    std::vector<FactoryPreset> factoryPresets;
    juce::String currentPresetName;
    Snapshot cleanSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace qv::core
