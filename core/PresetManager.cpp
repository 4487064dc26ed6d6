#include "PresetManager.h"

#include "PresetXmlCheck.h"

#include "AtomicFileWriter.h"
#include "NumberText.h"
#include "PresetName.h"
#include "core/platform/AppDataFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv::core
{

namespace
{
const juce::String bypassId ("bypass");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Changes this small are rounding noise and not worth a host gesture.
constexpr float sameValueTolerance = 1.0e-6f;

constexpr double floatMax = std::numeric_limits<float>::max();
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& product,
                              std::vector<FactoryPreset> factory, const juce::String& maker)
    : apvts (state)
    , productName (product)
    , makerName (maker)
    , factoryPresets (std::move (factory))
{
    // The untouched defaults count as clean.
    takeSnapshot();
}

PresetManager::~PresetManager() = default;

//==============================================================================
juce::StringArray PresetManager::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add (preset.name);
    return names;
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = getPresetsFolder();
    if (!folder.isDirectory())
        return names;

    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, "*" + PresetName::fileExtension))
    {
        // Files whose name could not be loaded or deleted by name are left out of the list.
        const auto name = file.getFileNameWithoutExtension();
        if (PresetName::isUsableAsFileName (name))
            names.add (name);
    }

    // Natural order ignoring case ("take 2" before "Take 10"); names equal but for case keep a fixed order.
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b)
               {
                   const auto natural = a.compareNatural (b);
                   return natural != 0 ? natural < 0 : a.compare (b) < 0;
               });

    return names;
}

juce::StringArray PresetManager::getAllPresetNames() const
{
    auto names = getFactoryPresetNames();
    names.addArray (getUserPresetNames());
    return names;
}

bool PresetManager::isFactoryPreset (const juce::String& name) const
{
    return findFactoryPreset (name) != nullptr;
}

juce::File PresetManager::getPresetsFolder() const
{
    const auto appData = platform::applicationDataFolder();
    if (appData == juce::File())
        return {};

    return appData.getChildFile (makerName).getChildFile (productName).getChildFile ("Presets");
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PresetManager::readPresetXml (const juce::File& file)
{
    // A preset file is a few hundred bytes of plain UTF-8 XML written by savePreset, possibly after a
    // UTF-8 byte-order mark that some editors add. Anything far larger, not UTF-8 or not plain
    // well-formed XML is not a preset; the framework's XML reader can step past the end of its text on
    // such input, so it never reaches it.
    constexpr juce::int64 maxPresetBytes = 1 << 20;
    if (file.getSize() > maxPresetBytes)
        return nullptr;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.getSize() > (size_t) maxPresetBytes)
        return nullptr;

    const auto* text = static_cast<const char*> (bytes.getData());
    auto length = bytes.getSize();
    if (length >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }

    if (!juce::CharPointer_UTF8::isValidString (text, (int) length) ||
        !PresetXmlCheck::isPlainXml (text, length))
        return nullptr;

    return juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) length));
}

bool PresetManager::loadPreset (const juce::String& name)
{
    if (const auto* factory = findFactoryPreset (name))
    {
        auto targets = defaultTargets();
        for (const auto& [id, plainValue] : factory->values)
            addPlainTarget (targets, id, plainValue);

        applyTargets (targets);
        markClean (name);
        return true;
    }

    return applyPresetFile (userPresetFile (name), name);
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    return applyPresetFile (file, file.getFileNameWithoutExtension());
}

bool PresetManager::applyPresetFile (const juce::File& file, const juce::String& name)
{
    if (!file.existsAsFile())
        return false;

    const auto xml = readPresetXml (file);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return false;

    // Whatever the elements are called, every child with a usable id and value sets one parameter.
    auto targets = defaultTargets();
    for (const auto& child : tree)
    {
        const auto id = child[idProperty].toString();
        if (id.isEmpty() || id == bypassId || !child.hasProperty (valueProperty))
            continue;

        // Text that is no number reads as 0; a value that is not finite counts as missing. Finite values
        // beyond what a float holds are clamped like any other value outside the parameter's range.
        const auto plainValue = NumberText::toDouble (child[valueProperty]);
        if (std::isfinite (plainValue))
            addPlainTarget (targets, id, (float) juce::jlimit<double> (-floatMax, floatMax, plainValue));
    }

    applyTargets (targets);
    markClean (name);
    return true;
}

bool PresetManager::savePreset (const juce::String& name)
{
    // A file named like a factory preset could never be loaded or deleted: the factory one always wins.
    if (isFactoryPreset (name))
        return false;

    const auto file = userPresetFile (name);
    if (file == juce::File() || file.getParentDirectory().createDirectory().failed())
        return false;

    // A preset file's root carries no properties: what the host state or anything else put on the
    // live tree's root is not part of a preset.
    auto state = apvts.copyState().createCopy();
    state.removeAllProperties (nullptr);
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i)[idProperty].toString() == bypassId)
            state.removeChild (i, nullptr);

    const auto xml = state.createXml();
    if (xml == nullptr)
        return false;

    const auto written = AtomicFileWriter::replace (file,
                                                    [&xml] (juce::OutputStream& out)
                                                    {
                                                        xml->writeTo (out);
                                                        return true;
                                                    });

    if (!written)
        return false;

    markClean (name);
    return true;
}

void PresetManager::deletePreset (const juce::String& name)
{
    if (isFactoryPreset (name))
        return;

    const auto file = userPresetFile (name);
    if (file == juce::File())
        return;

    if (file.existsAsFile())
        file.deleteFile();

    // The snapshot stays: the parameters have not changed.
    if (currentPresetName == name)
        currentPresetName.clear();

    sendChangeMessage();
}

void PresetManager::loadAdjacentPreset (int delta)
{
    const auto names = getAllPresetNames();
    const auto n = names.size();
    if (n == 0)
        return;

    const auto current = names.indexOf (currentPresetName);
    const auto target = current < 0 ? 0 : ((n + current + delta % n) % n);
    loadPreset (names[target]);
}

//==============================================================================
const FactoryPreset* PresetManager::findFactoryPreset (const juce::String& name) const
{
    for (const auto& preset : factoryPresets)
        if (preset.name == name)
            return &preset;

    return nullptr;
}

juce::File PresetManager::userPresetFile (const juce::String& name) const
{
    if (!PresetName::isUsableAsFileName (name))
        return {};

    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return {};

    // The name rules already keep the file in the folder; this guards against any rule being missed.
    const auto file = folder.getChildFile (PresetName::toFileName (name));
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::Array<juce::RangedAudioParameter*> PresetManager::rangedParameters() const
{
    juce::Array<juce::RangedAudioParameter*> result;
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged);
    return result;
}

PresetManager::Targets PresetManager::defaultTargets() const
{
    Targets targets;
    for (auto* parameter : rangedParameters())
        if (parameter->getParameterID() != bypassId)
            targets[parameter->getParameterID()] = parameter->getDefaultValue();
    return targets;
}

void PresetManager::addPlainTarget (Targets& targets, const juce::String& id, float plainValue) const
{
    if (id == bypassId)
        return;

    // convertTo0to1 snaps the value to the range first (clamped, rounded to its interval).
    if (auto* parameter = apvts.getParameter (id))
        targets[id] = parameter->convertTo0to1 (plainValue);
}

void PresetManager::applyTargets (const Targets& targets)
{
    // Defaults and preset values are merged before anything moves, so a parameter whose preset value
    // is what it already holds is left alone instead of passing through its default on the way.
    for (auto* parameter : rangedParameters())
    {
        const auto target = targets.find (parameter->getParameterID());
        if (target != targets.end())
            setNormalised (*parameter, target->second);
    }
}

void PresetManager::setNormalised (juce::RangedAudioParameter& parameter, float value)
{
    if (std::abs (parameter.getValue() - value) <= sameValueTolerance)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

void PresetManager::markClean (const juce::String& name)
{
    currentPresetName = name;
    takeSnapshot();
    sendChangeMessage();
}

void PresetManager::takeSnapshot()
{
    cleanSnapshot.clear();
    for (auto* parameter : rangedParameters())
        cleanSnapshot[parameter->getParameterID()] = parameter->getValue();
}

} // namespace qv::core
