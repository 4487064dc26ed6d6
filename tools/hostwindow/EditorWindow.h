#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qv::hostwindow
{

/** A top-level window with a known title that holds a plug-in's editor and follows its size,
    the way a host's plug-in window does. It announces itself with a "ready" line once it is on
    screen, and reports every size change of the editor. */
class EditorWindow : public juce::DocumentWindow, private juce::ComponentListener, private juce::Timer
{
public:
    EditorWindow (const juce::String& title, int instanceNumber,
                  std::unique_ptr<juce::AudioProcessorEditor> editor, juce::Point<int> position);
    ~EditorWindow() override;

    /** Called when the window's close button is pressed (hosts close the editor then). */
    std::function<void()> onCloseRequested;

    juce::AudioProcessorEditor& getEditor() { return *editor; }

    /** Prints the "geometry" line: instance, X window id and the editor's bounds on screen. */
    void printGeometry (const juce::String& keyword) const;

    /** Sets the editor's size once more after it has held steady, before the "ready" line; for
        plug-ins embedded through JUCE's LV2 hosting (see timerCallback). */
    bool reapplySizeWhenSteady = false;

private:
    void closeButtonPressed() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    const int instanceNumber;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int steadyTicks = 0;
    bool announced = false;
};

} // namespace qv::hostwindow
