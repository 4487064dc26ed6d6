#pragma once

#include "FrontData.h"
#include "LiveClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qv::core
{
class ProcessorBase;
struct LevelTap;
} // namespace qv::core

namespace qv::gui
{
class EditorShell;
class Knob;
class ValueChip;
class Toggle;
class InvisibleButtonLookAndFeel;
} // namespace qv::gui

namespace qv::gui::porzellan
{
class FooterByline;
class Plate;
class PresetTextSkin;
class WindowView;
class CurveView;
class GainReductionView;
class LevelMetersView;

/** The photographic front panel: turns the generic editor shell into the plate.

    It dresses the shell and its header and bottom bars in their skins: the plate as the shell's
    background, the bars' hit areas from the layout description, the preset name and the plug-in's
    version drawn onto the plate. It creates the product's knobs, footer toggles, value chips and
    data windows at their layout positions, and keeps the plate's state boxes in step with the
    plug-in, repainting only the box that changed. The state boxes and the data windows are stepped
    by one frame clock that sleeps while nothing changes (see LiveClock).

    Knobs take keyboard focus from left to right, the bottom bar's controls after the power switch
    in the order they were added; each control's accessible title is its parameter's name and each
    window's its id, as translation keys.

    The front is not a component: every control it creates is a child of one of the shell's
    components (the body or the bottom bar) and owned here. The shell must outlive the front, which
    returns it to its own look when it goes. */
class Front
{
public:
    using Data = FrontData;

    Front (EditorShell& shell, core::ProcessorBase& processor, Data data);
    ~Front();

    /** A knob for the parameter at the knob record named layoutId (or paramId when layoutId is
        empty). Without a record the knob is still created and bound, but has no size. */
    Knob& addKnob (const juce::String& paramId, const juce::String& label, const juce::String& tooltip,
                   const juce::String& layoutId = {});

    /** An invisible toggle over the footer item paramId; its state box follows the parameter. */
    juce::Button& addFooterToggle (const juce::String& paramId, const juce::String& tooltip);

    /** A skinned value chip over the footer item paramId. */
    ValueChip& addValueChip (const juce::String& paramId, const juce::String& tooltip);

    CurveView& addCurveWindow (const juce::String& windowId, std::function<float (float)> curve,
                               std::function<float()> threshold,
                               std::vector<const std::atomic<float>*> watched);

    /** slots points at the two gain-reduction slots of the product's meter feed. */
    GainReductionView& addGainReductionWindow (const juce::String& windowId, std::atomic<float>* slots);

    LevelMetersView& addMetersWindow (const juce::String& windowId, core::LevelTap& input,
                                      core::LevelTap& output);

    /** Brings every state box in line with its predicate and repaints the boxes that changed. */
    void syncStateBoxes();

    /** The part of the shell that shows a state box at the shell's current size, or empty. */
    juce::Rectangle<int> stateBoxArea (const juce::String& name) const;

    Plate& getPlate() noexcept { return *plate; }
    const FooterByline& getByline() const noexcept { return *byline; }
    const std::vector<std::unique_ptr<Knob>>& getKnobs() const noexcept { return knobs; }
    const std::vector<std::unique_ptr<Toggle>>& getToggles() const noexcept { return toggles; }
    const std::vector<std::unique_ptr<ValueChip>>& getValueChips() const noexcept { return valueChips; }
    const std::vector<std::unique_ptr<WindowView>>& getWindowViews() const noexcept { return windowViews; }
    const Data& getData() const noexcept { return data; }
    const juce::String& getLoadError() const noexcept { return loadError; }
    double getLoadMs() const noexcept { return loadMs; }
    LiveClock& getClock() noexcept { return clock; }

private:
    struct StatePredicate
    {
        juce::String name;
        std::function<bool()> isOn;
    };

    void skinShell();
    void skinHeader();
    void skinBottomBar();
    void registerStateBoxes();
    void setStatePredicate (const Data::ElementSpec& element, std::function<bool()> isOn);

    /** The element's hit rectangle when it has one, else its box, in base pixels. */
    juce::Rectangle<float> hitOrBox (const Data::ElementSpec& element) const;

    /** A base rectangle made relative to the parent and rounded outwards. */
    static juce::Rectangle<int> relativeTo (juce::Rectangle<float> baseRect, const juce::Component& parent);

    juce::Font fontFor (const juce::String& fontName, const juce::String& fallbackName);

    template<typename View>
    View& placeWindow (std::unique_ptr<View> view);

    EditorShell& shell;
    core::ProcessorBase& processor;
    Data data;
    juce::String loadError;
    double loadMs = 0.0;
    std::unique_ptr<Plate> plate;
    std::unique_ptr<InvisibleButtonLookAndFeel> buttonLookAndFeel;
    std::unique_ptr<PresetTextSkin> presetSkin;
    std::unique_ptr<FooterByline> byline;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<Toggle>> toggles;
    std::vector<std::unique_ptr<ValueChip>> valueChips;
    std::vector<std::unique_ptr<WindowView>> windowViews;
    std::vector<StatePredicate> statePredicates;
    int footerFocusOrder = 0; // the last focus order given out in the bottom bar
    LiveClock clock; // last: it steps the parts above and goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Front)
};

} // namespace qv::gui::porzellan
