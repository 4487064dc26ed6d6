#include "StateManager.h"

#include "NumberText.h"
#include "ParameterFactory.h"
#include "ValueTreeStreamCheck.h"

#include <cmath>
#include <limits>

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

constexpr double floatMax = (double) std::numeric_limits<float>::max();

/** "stateVersion" as an int, 1 when absent or not a finite number (huge values are clamped). */
int readStoredVersion (const juce::ValueTree& tree)
{
    const auto stored = tree.getProperty (stateVersionId);
    const auto version = stored.isVoid() ? 1.0 : NumberText::toDouble (stored);
    if (!std::isfinite (version))
        return 1;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), version);
}

/** "editorScale" narrowed to float, 1.0 when absent, not finite, not positive, or lost in the
    narrowing (a tiny or huge double is finite but becomes 0 or infinity as a float). */
float readStoredScale (const juce::ValueTree& tree)
{
    const auto stored = tree.getProperty (editorScaleId);
    const double scale = stored.isVoid() ? 1.0 : NumberText::toDouble (stored);
    if (!std::isfinite (scale) || scale <= 0.0 || scale > floatMax || !std::isnormal ((float) scale))
        return 1.0f;
    return (float) scale;
}
} // namespace

StateManager::StateManager (juce::AudioProcessor& processor, int version,
                            juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : stateVersion (version)
    , undoManager (undoMaxUnits, undoMinTransactions)
    , apvts (processor, &undoManager, paramsType, std::move (layout))
{
    // The parameters in the tree's order; saveState fills in their values.
    hostLayout = apvts.state.createCopy();
    finishLink->owner = this;
}

StateManager::~StateManager()
{
    const std::lock_guard<std::mutex> lock (finishLink->lock);
    finishLink->owner = nullptr;
}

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
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock (hostLayoutLock);
        copy = hostLayout.createCopy();
    }

    // The parameters' atomic values are the ones the live tree is flushed from; reading them here
    // keeps this call off the tree and its undo history, which belong to the message thread.
    sanitiseHostState (copy);
    for (auto child : copy)
        if (auto* parameter = parameterNamedBy (child))
            child.setProperty (valueId, apvts.getRawParameterValue (parameter->paramID)->load(), nullptr);

    copy.setProperty (stateVersionId, stateVersion, nullptr);
    copy.setProperty (editorScaleId, (double) editorScale.load(), nullptr);

    dest.reset();
    juce::MemoryOutputStream out (dest, false);
    copy.writeToStream (out);
    out.flush();
    dest.setSize (out.getDataSize());
}

juce::RangedAudioParameter* StateManager::parameterNamedBy (const juce::ValueTree& child) const
{
    // Only a text id can name a parameter; turning any other stored id into text is undefined for NaN.
    const auto id = child.getProperty (idId);
    return child.hasType (paramType) && id.isString() ? apvts.getParameter (id.toString()) : nullptr;
}

void StateManager::sanitiseHostState (juce::ValueTree& tree) const
{
    auto currentPlain = [] (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); };

    juce::StringArray seen;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);
        auto* parameter = parameterNamedBy (child);
        if (parameter == nullptr)
            continue;

        if (seen.contains (parameter->paramID))
        {
            tree.removeChild (i--, nullptr);
            continue;
        }
        seen.add (parameter->paramID);

        // Every stored value is rewritten as a float-sized number: narrowing a double beyond the float
        // range is undefined, and a value that is missing or not finite never reaches a parameter.
        const auto stored = child.getProperty (valueId);
        const auto value = stored.isVoid() ? std::nan ("") : NumberText::toDouble (stored);
        child.setProperty (valueId,
                           std::isfinite (value) ? (float) juce::jlimit (-floatMax, floatMax, value)
                                                 : currentPlain (*parameter),
                           nullptr);
    }

    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || apvts.getParameter (ranged->paramID) != ranged ||
            seen.contains (ranged->paramID))
            continue;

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

    if (!loaded.isValid() || !loaded.hasType (paramsType))
        return;

    const int storedVersion = readStoredVersion (loaded);
    if (storedVersion < stateVersion)
        upgradeState (loaded, storedVersion);

    // Judged after narrowing: a tiny or huge double is finite but becomes 0 or infinity as a float.
    editorScale.store (readStoredScale (loaded));

    sanitiseHostState (loaded);

    juce::ValueTree layout (paramsType);
    for (const auto& child : loaded)
        layout.appendChild (child.createCopy(), nullptr);

    {
        const juce::ScopedLock lock (hostLayoutLock);
        hostLayout = layout;
    }

    // The host hears of every value, as when the whole tree is replaced.
    for (const auto& child : layout)
        if (auto* parameter = parameterNamedBy (child))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) child.getProperty (valueId)));

    if (juce::MessageManager::existsAndIsCurrentThread())
        finishHostLoad();
    else
        postHostLoadFinish();
}

void StateManager::postHostLoadFinish()
{
    if (finishPosted.exchange (true))
        return;

    std::weak_ptr<FinishLink> weakLink = finishLink;
    const bool posted = juce::MessageManager::callAsync (
        [weakLink]
        {
            if (auto link = weakLink.lock())
            {
                const std::lock_guard<std::mutex> lock (link->lock);
                if (link->owner != nullptr)
                    link->owner->finishHostLoad();
            }
        });

    // Without a running message loop nothing was queued; a later load must be able to post again.
    if (!posted)
        finishPosted = false;
}

void StateManager::finishHostLoad()
{
    // Cleared before the copy: values a later load sets after this point get a finish of their own.
    finishPosted = false;
    apvts.copyState();
    undoManager.clearUndoHistory();
}

} // namespace qv::core
