#pragma once

#include "DesktopSupport.h"

#include "gui/LookAndFeel.h"
#include "gui/RepaintFallback.h"
#include "gui/Theme.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::test::controls
{

/** Runs the message loop for a while, so timers, async updates and repaints happen. */
inline void pump (int milliseconds)
{
    pumpMessages (milliseconds);
}

/** A compressor and a real top-level window under the editor's look-and-feel. Mouse, wheel and key
    events enter at the window's peer, as the windowing system delivers them, and take JUCE's own
    path (hit tests, mouse sources, click counting, focus) to the controls. */
struct ControlWindow
{
    ControlWindow()
    {
        tolerateXErrors();
        window.setLookAndFeel (&lookAndFeel);
        window.setOpaque (true);
        window.setBounds (40, 40, 480, 360);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        pump (40);
    }

    ~ControlWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        window.deleteAllChildren();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
        pump (10);
    }

    core::StateManager& state() { return processor.getStateManager(); }
    juce::RangedAudioParameter& param (const juce::String& id) { return *state().apvts.getParameter (id); }

    float plain (const juce::String& id)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        pump (5);
    }

    /** Undo steps in the history once the parameter tree has taken every value (as its timer does). */
    int undoSteps()
    {
        (void) state().apvts.copyState();
        return state().undoManager.getUndoDescriptions().size();
    }

    /** Adds a control the window owns (it is deleted with the window's children). */
    template<typename C>
    C& add (C* control, juce::Rectangle<int> bounds)
    {
        window.addAndMakeVisible (control);
        control->setBounds (bounds);
        pump (5);
        return *control;
    }

    juce::Point<float> at (juce::Component& c, juce::Point<float> local)
    {
        return window.getLocalPoint (&c, local);
    }

    juce::Point<float> centreOf (juce::Component& c)
    {
        return at (c, c.getLocalBounds().toFloat().getCentre());
    }

    /** One mouse event at a window position; keyboard modifiers come from `keys`. Like the
        windowing layer, this sets the global modifier state before handing the event on. */
    void send (juce::Point<float> position, bool buttonDown, juce::ModifierKeys keys = {},
               int millisecondsLater = 20)
    {
        auto mods = keys.withoutMouseButtons();
        if (buttonDown)
            mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = mods;
        time += millisecondsLater;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
    }

    void move (juce::Point<float> position) { send (position, false, {}, 1000); }

    void click (juce::Point<float> position, juce::ModifierKeys keys = {})
    {
        move (position);
        send (position, true, keys);
        send (position, false, keys);
    }

    void doubleClick (juce::Point<float> position)
    {
        click (position);
        send (position, true, {}, 60);
        send (position, false, {}, 60);
    }

    /** A drag from `from` through every offset in turn (offsets relative to `from`). */
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> offsets,
               juce::ModifierKeys keys = {})
    {
        move (from);
        send (from, true, keys);
        auto last = from;
        for (auto offset : offsets)
            send (last = from + offset, true, keys);
        send (last, false, keys);
    }

    void wheel (juce::Point<float> position, float deltaX, float deltaY, int millisecondsLater = 30)
    {
        time += millisecondsLater;
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, time,
                                            details);
    }

    /** Types text into whatever has the keyboard focus, one key press per character. */
    void type (const juce::String& text)
    {
        for (auto c : text)
            window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    void press (int keyCode) { window.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    plugins::qvcompressor::Processor processor;
    gui::Theme theme;
    gui::LookAndFeel lookAndFeel{theme};
    juce::Component window;
    juce::int64 time = juce::Time::currentTimeMillis();

    // The controls live in an editor, which keeps the module's windows painted where the system
    // gives no vertical blank.
    std::shared_ptr<gui::RepaintFallback> repaints = gui::RepaintFallback::acquire();
};

} // namespace qv::test::controls
