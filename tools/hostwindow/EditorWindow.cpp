#include "EditorWindow.h"

#include "LineOutput.h"

namespace qv::hostwindow
{

EditorWindow::EditorWindow (const juce::String& title, int number,
                            std::unique_ptr<juce::AudioProcessorEditor> ed, juce::Point<int> position)
    : juce::DocumentWindow (title, juce::Colours::black, 0, true)
    , instanceNumber (number)
    , editor (std::move (ed))
{
    // The system draws the title bar (if there is a window manager at all), so the editor fills
    // the whole X window and screenshots of the window show the editor alone.
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setContentNonOwned (editor.get(), true);
    setTopLeftPosition (position);
    editor->addComponentListener (this);
    setVisible (true);
    startTimer (50);
}

EditorWindow::~EditorWindow()
{
    editor->removeComponentListener (this);
    clearContentComponent();
    // The editor must go before the plug-in instance; the owner deletes the window first.
    editor.reset();
}

void EditorWindow::printGeometry (const juce::String& keyword) const
{
    auto* peer = getPeer();
    const auto windowId = peer != nullptr ? (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    const auto bounds = editor->getScreenBounds();

    printLine ({keyword, juce::String (instanceNumber), juce::String (windowId), juce::String (bounds.getX()),
                juce::String (bounds.getY()), juce::String (bounds.getWidth()),
                juce::String (bounds.getHeight())});
}

void EditorWindow::closeButtonPressed()
{
    if (onCloseRequested)
        onCloseRequested();
}

void EditorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && announced)
        printLine ({"size", juce::String (instanceNumber), juce::String (editor->getWidth()),
                    juce::String (editor->getHeight())});
}

void EditorWindow::timerCallback()
{
    // Ready once the window has a native peer and the plug-in has given its editor a real size,
    // and that has held for a moment (an embedded plug-in window maps a little later).
    if (getPeer() == nullptr || !isShowing() || editor->getWidth() <= 10 || editor->getHeight() <= 10)
    {
        steadyTicks = 0;
        return;
    }

    if (++steadyTicks < 6)
        return;

    if (reapplySizeWhenSteady)
    {
        // JUCE 7.0.5's LV2 hosting embeds the plug-in's window two X windows deep; on a loaded
        // machine the inner embedding window can keep the 1x1 size it was made with while the
        // plug-in's window inside it is full size, so nothing of the editor shows. A host makes
        // the window it embeds a plug-in in as large as the plug-in asks; setting the size once
        // more, after it has held steady, carries it down to that inner window.
        reapplySizeWhenSteady = false;
        steadyTicks = 0;
        const auto size = editor->getBounds();
        editor->setSize (size.getWidth(), size.getHeight() + 1);
        editor->setSize (size.getWidth(), size.getHeight());
        return;
    }

    stopTimer();
    announced = true;
    printGeometry ("ready");
}

} // namespace qv::hostwindow
