#include "StateManager.h"

#include "ParameterFactory.h"
#include "ValueTreeStreamCheck.h"

#include <cmath>

namespace qv::core
{

namespace
{
const juce::Identifier paramsType ("PARAMS");
const juce::Identifier stateVersionId ("stateVersion");
const juce::Identifier editorScaleId ("editorScale");
const juce::Identifier valueId ("value");
const juce::Identifier idId ("id");
const juce::Identifier paramType ("PARAM");

constexpr int undoMaxUnits = 30720;
constexpr int undoMinTransactions = 30;
} // namespace

StateManager::StateManager (juce::AudioProcessor& processor, int version,
                            juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : stateVersion (version)
    , undoManager (undoMaxUnits, undoMinTransactions)
    , apvts (processor, &undoManager, paramsType, std::move (layout))
{
}

StateManager::~StateManager() = default;

void StateManager::upgradeState (juce::ValueTree&, int) {}

juce::RangedAudioParameter& StateManager::parameterOrPlaceholder (const juce::String& id)
{
    if (auto* p = apvts.getParameter (id))
        return *p;

    if (missingParameter == nullptr)
        missingParameter = ParameterFactory::makePlaceholder();

    return *missingParameter;
}

void StateManager::beginNewTransaction()
{
    undoManager.beginNewTransaction();
}

void StateManager::setEditorScale (float newScale) noexcept
{
    if (std::isfinite (newScale) && newScale > 0.0f)
        editorScale.store (newScale);
}

int StateManager::toggleAB()
{
    const int leaving = juce::jlimit (0, 1, activeSlot);
    const int entering = 1 - leaving;

    slots[(size_t) leaving] = apvts.copyState().createCopy();

    if (slots[(size_t) entering].isValid())
        replaceLiveState (slots[(size_t) entering].createCopy());

    activeSlot = entering;
    return activeSlot;
}

void StateManager::replaceLiveState (const juce::ValueTree& tree)
{
    apvts.replaceState (tree);
    undoManager.clearUndoHistory();
}

void StateManager::saveState (juce::MemoryBlock& dest)
{
    auto copy = apvts.copyState();
    copy.setProperty (stateVersionId, stateVersion, nullptr);
    copy.setProperty (editorScaleId, (double) editorScale.load(), nullptr);

    dest.reset();
    juce::MemoryOutputStream out (dest, false);
    copy.writeToStream (out);
    out.flush();
    dest.setSize (out.getDataSize());
}

void StateManager::keepCurrentValuesWhereUnusable (juce::ValueTree& tree)
{
    auto currentPlain = [] (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto stored = child.getProperty (valueId);
        if (!stored.isVoid() && std::isfinite ((double) stored))
            continue;

        if (auto* parameter = apvts.getParameter (child.getProperty (idId).toString()))
            child.setProperty (valueId, currentPlain (*parameter), nullptr);
        else
            tree.removeChild (i, nullptr);
    }

    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || apvts.getParameter (ranged->paramID) != ranged)
            continue;

        if (!tree.getChildWithProperty (idId, ranged->paramID).isValid())
            tree.appendChild (
                juce::ValueTree (paramType, {{idId, ranged->paramID}, {valueId, currentPlain (*ranged)}}),
                nullptr);
    }
}

void StateManager::loadState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    if (!ValueTreeStreamCheck::isSafeToRead (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    auto loaded = juce::ValueTree::readFromStream (in);

    if (!loaded.isValid() || !loaded.hasType (apvts.state.getType()))
        return;

    const int storedVersion = loaded.getProperty (stateVersionId, 1);
    if (storedVersion < stateVersion)
        upgradeState (loaded, storedVersion);

    const double storedScale = loaded.getProperty (editorScaleId, 1.0);
    editorScale.store (std::isfinite (storedScale) && storedScale > 0.0 ? (float) storedScale : 1.0f);

    keepCurrentValuesWhereUnusable (loaded);
    replaceLiveState (loaded);
}

} // namespace qv::core
