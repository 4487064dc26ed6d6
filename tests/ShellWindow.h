#pragma once

#include "DesktopSupport.h"
#include "ScopedConfigHome.h"

#include "gui/GenericEditor.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::test
{

/** The editor shell with the generic body, on the compressor, in a real top-level window, driven with mouse events that take JUCE's
    own path from the window (peer) through hit-testing to the components. The application-data
    folder is a scratch folder for the fixture's life. */
struct ShellWindow
{
    ShellWindow() = default;

    ~ShellWindow() { close(); }

    /** Opens the editor and puts it on the desktop, as a host's window would. */
    gui::EditorShell& open()
    {
        tolerateXErrors();
        editor = std::make_unique<gui::GenericEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (30);
        return shell();
    }

    void close()
    {
        editor.reset();
        pumpMessages (10);
    }

    gui::EditorShell& shell() { return dynamic_cast<gui::EditorShell&> (*editor); }

    /** The centre of a component (anywhere inside the editor) in window pixels. */
    juce::Point<float> centreOf (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds().toFloat()).getCentre();
    }

    /** A point given in a component's own pixels, in window pixels. */
    juce::Point<float> pointIn (juce::Component& component, juce::Point<float> local)
    {
        return editor->getLocalPoint (&component, local);
    }

    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        eventTime += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, eventTime);
    }

    void moveTo (juce::Point<float> position)
    {
        send (position, {});
        pumpMessages (5);
    }

    /** A plain left click; clicks are spaced so that no two make a double click. */
    void click (juce::Point<float> position)
    {
        eventTime += 2000;
        moveTo (position);
        send (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        send (position, {});
        pumpMessages (20);
    }

    /** A left-button drag through the given points. */
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
    {
        eventTime += 2000;
        moveTo (from);
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        send (from, down);
        auto last = from;
        for (auto point : through)
        {
            send (point, down);
            last = point;
        }
        send (last, {});
        pumpMessages (10);
    }

    // Presets and the editor's files look the application-data folder up when they need it, so they
    // all land in the scratch folder.
    plugins::qvcompressor::Processor processor;
    ScopedConfigHome home;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

} // namespace qv::test
