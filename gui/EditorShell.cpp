/*
 * Builds one canvas in design pixels and turns each window size into a transform on it, so the
 * bars, body and preset panel are placed just once. The window's width is the source of the scale:
 * resized() hands it to the state manager and restarts a timer that ends in writeScaleFile().
 * Children report back through the callbacks set in connectChildren(), while mouse events of
 * nested components reach the shell as a listener. Language, skin and bypass changes are passed on
 * to the children from here. Construction order matters: the canvas comes before the texts and the
 * bypass link, and the stored scale is read before a layout can overwrite it.
 */
#include "EditorShell.h"

#include "EditorSettingsFiles.h"
#include "core/DiagLog.h"

namespace qv::gui
{

namespace
{
/** Keyboard traversal that never picks a control by itself: a mouse click on a part of the canvas
    that takes no focus leaves focus where it was, as it did before the controls took focus. */
class ExplicitFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};
} // namespace

//==============================================================================
std::unique_ptr<juce::AccessibilityHandler> EditorShell::Layer::createAccessibilityHandler()
{
    // An ignored handler drops just this element from the accessibility tree; setAccessible
    // (false) would hide the controls inside it as well.
    return createIgnoredAccessibilityHandler (*this);
}

//==============================================================================
EditorShell::Scrim::Scrim (const Theme* themeToUse)
    : theme (themeToUse)
{
    // Clicks pass through to the controls below, which therefore stay usable while dimmed.
    setInterceptsMouseClicks (false, false);
}

EditorShell::Scrim::~Scrim() = default;

void EditorShell::Scrim::paint (juce::Graphics& g)
{
    g.fillAll (colour.getAlpha() != 0 ? colour : theme->backgroundTranslucent);
}

std::unique_ptr<juce::AccessibilityHandler> EditorShell::Scrim::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

EditorShell::Corner::Corner (juce::Component* shell, juce::ComponentBoundsConstrainer* boundsConstrainer,
                             const Theme* themeToUse)
    : juce::ResizableCornerComponent (shell, boundsConstrainer)
    , theme (themeToUse)
{
}

EditorShell::Corner::~Corner() = default;

std::unique_ptr<juce::AccessibilityHandler> EditorShell::Corner::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void EditorShell::Corner::paint (juce::Graphics& g)
{
    if (!drawGrip)
        return;

    // In the 16 x 16 corner the two strokes run from (7, 13) to (13, 7) and from (11, 13) to (13,
    // 11).
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (theme->textDisabled.withAlpha ((juce::uint8) 0x8C));
    for (int i = 0; i < 2; ++i)
        g.drawLine (w - 9.0f + 4.0f * (float) i, h - 3.0f, w - 3.0f, h - 9.0f + 4.0f * (float) i, 1.1f);
}

void EditorShell::UiBeatTimer::timerCallback()
{
    // JUCE timers fire on the message thread, so the beats stop as soon as that thread blocks.
    core::DiagLog::get().storeUiBeat();
}

void EditorShell::DebounceTimer::timerCallback()
{
    // A JUCE timer repeats until stopped. Stopping before the callback makes it fire once and
    // still lets the callback start it again.
    stopTimer();
    if (callback)
        callback();
}

//==============================================================================
EditorShell::EditorShell (core::ProcessorBase& processorToUse, Theme themeToUse, int width, int height)
    : juce::AudioProcessorEditor (processorToUse)
    , processor (processorToUse)
    , theme (std::move (themeToUse))
    , designWidth (juce::jmax (1, width))
    , designHeight (juce::jmax (1, height))
    , typefaces (acquireTypefaceCache())
    , lookAndFeel (theme)
    , headerBar (processor, theme)
    , bottomBar (processor, theme)
    , presetPanel (processor.getPresetManager(), theme)
    , tooltipLayer (theme)
{
    // The processor keeps the fonts loaded from now on, so reopening the editor does not reload them.
    if (processor.typefaceHold == nullptr)
        processor.typefaceHold = acquireTypefaceCache();

    setLookAndFeel (&lookAndFeel);
    setTitle (processor.getConfig().name);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);

    // The canvas must be complete before the language, bypass and skin code below and in setSkin()
    // touches its parts.
    buildCanvas();
    connectChildren();

    language = EditorSettingsFiles::readLanguage (getLanguageFile());
    headerBar.setLanguage (language);
    tooltipLayer.setLanguage (language);
    refreshAccessibleTexts();

    attachToBypass();
    // The true asks for events of all nested children too; the hover tips and the closing of the
    // preset panel rely on that.
    addMouseListener (this, true);

    // Read before setUpResizing() and setSize(), because resized() overwrites the state manager's
    // scale with the current one.
    const auto scale =
        EditorSettingsFiles::initialScale (processor.getStateManager().getEditorScale(), getScaleFile());
    setUpResizing();
    setSize (juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale));
    // setSize() calls resized() only when the size changes. Setting the limits may already have
    // given the window this size while layout was held back, so the layout is run explicitly.
    resized();

    core::DiagLog::get().editorOpened();
    uiBeatTimer.startTimer (uiBeatIntervalMs);
    scaleSaveTimer.callback = [this] { writeScaleFile(); };
}

EditorShell::~EditorShell()
{
    // Stopping the save timer drops a pending write; the direct writeScaleFile() below makes up
    // for it, so a resize just before closing is kept.
    uiBeatTimer.stopTimer();
    scaleSaveTimer.stopTimer();
    core::DiagLog::get().editorClosed();
    writeScaleFile();

    removeMouseListener (this);
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, and this
    // one is a member.
    setLookAndFeel (nullptr);
    bypassAttachment.reset();
    corner.reset();
}

void EditorShell::buildCanvas()
{
    tooltipLayer.setAlwaysOnTop (true);
    tooltipLayer.setInterceptsMouseClicks (false, false);
    tooltipLayer.setAccessible (false);

    // The order of adding is the stacking order, later ones on top: the scrim lies over the body,
    // the panel over both bars, the focus ring over the panel. Parts added with
    // addChildComponent() start hidden.
    addAndMakeVisible (content);
    content.setBounds (0, 0, designWidth, designHeight);

    content.addChildComponent (headerBar);
    content.addAndMakeVisible (body);
    content.addChildComponent (scrim);
    content.addChildComponent (bottomBar);
    content.addChildComponent (presetPanel);
    content.addAndMakeVisible (focusRing);
    content.addChildComponent (tooltipLayer);

    headerBar.setVisible (headerHeight > 0);
    bottomBar.setVisible (footerHeight > 0);

    // With a design height of 400 the body starts at 56 and is 300 high, and the bottom bar starts
    // at 356. A design lower than both bars together gives an empty body, not a negative height.
    headerBar.setBounds (0, 0, designWidth, headerHeight);
    body.setBounds (0, headerHeight, designWidth, juce::jmax (0, designHeight - headerHeight - footerHeight));
    bottomBar.setBounds (0, designHeight - footerHeight, designWidth, footerHeight);
    presetPanel.setBounds (designWidth / 2 - 145, headerHeight + 6, 290, 260);
    focusRing.setBounds (0, 0, designWidth, designHeight);
    // Comes last because without a face the scrim copies the body's bounds.
    layOutScrim();
}

void EditorShell::connectChildren()
{
    headerBar.onPresetClicked = [this]
    {
        presetPanel.setVisible (!presetPanel.isVisible());
        if (presetPanel.isVisible())
        {
            // The false raises the panel without activating it or taking keyboard focus.
            presetPanel.toFront (false);
            focusRing.toFront (false); // the ring marks the panel's controls too
        }
    };
    headerBar.onHelpClicked = [this] { tooltipLayer.setHelpMode (!tooltipLayer.isHelpMode()); };
    // The new size goes through resized(), which stores the scale and schedules the file write,
    // just as after a drag of the corner.
    headerBar.onScaleChosen = [this] (float scale)
    { setSize ((int) ((float) designWidth * scale), (int) ((float) designHeight * scale)); };
    headerBar.onLanguageChosen = [this] (i18n::Lang lang) { setLanguage (lang); };
    // Dismissing leaves focus alone; Escape in the name field takes the keyboard route, which also
    // returns focus to the preset button.
    presetPanel.onDismiss = [this] { presetPanel.setVisible (false); };
    presetPanel.onNameEscape = [this] { closePresetPanelByKey(); };
}

void EditorShell::attachToBypass()
{
    // Without a bypass switch no attachment is made and the scrim stays hidden.
    auto* bypass = processor.getBypassSwitch();
    if (bypass == nullptr)
        return;

    bypassAttachment = std::make_unique<juce::ParameterAttachment> (
        *bypass, [this] (float value) { scrim.setVisible (value > 0.5f); }, nullptr);
    // The attachment reports only changes, so an editor opened while already bypassed needs this
    // first update to show the scrim.
    bypassAttachment->sendInitialUpdate();
}

void EditorShell::setUpResizing()
{
    // Setting limits can resize the still empty window to the minimum. The flag makes resized()
    // ignore that, or the minimum would be stored as the user's scale.
    layoutInProgress = true;

    // The second argument turns off JUCE's own corner, since the shell adds its own below.
    setResizable (true, false);
    // A design of 800 x 500 can range from 600 x 375 to 1600 x 1000.
    setResizeLimits ((int) ((float) designWidth * EditorSettingsFiles::minScale),
                     (int) ((float) designHeight * EditorSettingsFiles::minScale),
                     (int) ((float) designWidth * EditorSettingsFiles::maxScale),
                     (int) ((float) designHeight * EditorSettingsFiles::maxScale));
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    // Sharing the editor's constrainer makes drags of the corner keep the same limits and aspect
    // ratio.
    corner = std::make_unique<Corner> (this, getConstrainer(), &theme);
    addAndMakeVisible (*corner);

    layoutInProgress = false;
}

//==============================================================================
void EditorShell::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (layoutInProgress || w < 1 || h < 1)
        return;

    // Each axis has its own factor, so the canvas fills the window exactly even when rounding to
    // whole pixels shifts the ratio a little.
    content.setTransform (
        juce::AffineTransform::scale ((float) w / (float) designWidth, (float) h / (float) designHeight));
    // Width alone defines the scale: 1000 pixels for a design width of 800 is 1.25.
    processor.getStateManager().setEditorScale ((float) w / (float) designWidth);
    // Each resize restarts the countdown, so a drag writes the file once it has paused for 600 ms,
    // not at every step.
    scaleSaveTimer.startTimer (scaleSaveDelayMs);

    // The corner is a child of the window, not of the canvas, so it keeps its 16 pixels and
    // 2-pixel margin at every scale.
    if (corner != nullptr)
        corner->setBounds (w - 18, h - 18, 16, 16);
}

void EditorShell::paint (juce::Graphics& g)
{
    if (skin.face != nullptr)
    {
        // The face gets the area in window pixels, not design pixels, and has to scale itself.
        skin.face->paint (g, getLocalBounds());
        return;
    }

    g.fillAll (theme.background);
    grain.draw (g, getLocalBounds(), theme.grainAmount, 0x5EEDA110);
}

//==============================================================================
void EditorShell::setSkin (Skin newSkin)
{
    skin = std::move (newSkin);

    scrim.colour = skin.scrimColour;
    scrim.repaint();

    if (corner != nullptr)
    {
        corner->drawGrip = skin.drawGrip;
        corner->repaint();
    }

    // The ring's colour was saved at construction, so a skin without an ink restores it after one
    // that had its own.
    focusRing.colour = skin.focusRingColour.value_or (ownFocusRingColour);
    focusRing.repaint();

    // The scrim's area and stacking depend on whether the new skin has a face.
    layOutScrim();
    repaint();
}

void EditorShell::layOutScrim()
{
    // With a face the whole plate dims, the panel above it stays bright; without one only the
    // body dims, so the bypass switch in the bottom bar stays bright.
    if (skin.face != nullptr)
    {
        scrim.setBounds (0, 0, designWidth, designHeight);
        scrim.toBehind (&presetPanel);
    }
    else
    {
        scrim.setBounds (body.getBounds());
        scrim.toBehind (&bottomBar);
    }
}

//==============================================================================
void EditorShell::setLanguage (i18n::Lang lang)
{
    // Set first, because refreshAccessibleTexts() translates with this member. A failed file write
    // is ignored: the new language still holds for this editor.
    language = lang;
    headerBar.setLanguage (lang);
    tooltipLayer.setLanguage (lang);
    refreshAccessibleTexts();
    EditorSettingsFiles::writeLanguage (getLanguageFile(), lang);
    repaint();
}

juce::File EditorShell::getScaleFile() const
{
    return EditorSettingsFiles::scaleFile (processor.getConfig());
}

juce::File EditorShell::getLanguageFile() const
{
    return EditorSettingsFiles::languageFile (processor.getConfig());
}

void EditorShell::writeScaleFile()
{
    if (getWidth() > 0)
        EditorSettingsFiles::writeScale (getScaleFile(), (float) getWidth() / (float) designWidth);
}

//==============================================================================
void EditorShell::mouseEnter (const juce::MouseEvent& e)
{
    auto* hovered = e.eventComponent;
    if (hovered == nullptr)
        return;

    // Looks at the component and its direct parent only, so a part nested directly in a control
    // shows the control's tip.
    auto key = hovered->getProperties()["qvTooltip"].toString();
    if (key.isEmpty() && hovered->getParentComponent() != nullptr)
        key = hovered->getParentComponent()->getProperties()["qvTooltip"].toString();

    if (key.isNotEmpty())
        tooltipLayer.requestTip (*hovered, key);
    else
        tooltipLayer.hideSoon();
}

void EditorShell::mouseExit (const juce::MouseEvent&)
{
    tooltipLayer.hideSoon();
}

void EditorShell::mouseDown (const juce::MouseEvent& e)
{
    tooltipLayer.hideSoon();
    focusRing.mouseUsed();

    // A click anywhere but in the panel or the header bar closes the panel; the header's preset
    // box toggles it itself.
    if (presetPanel.isVisible() && !isInsideOrIs (e.eventComponent, presetPanel) &&
        !isInsideOrIs (e.eventComponent, headerBar))
        presetPanel.setVisible (false);
}

bool EditorShell::isInsideOrIs (const juce::Component* component, const juce::Component& ancestor) const
{
    // isParentOf() holds for descendants at any depth, not just direct children.
    return component != nullptr && (component == &ancestor || ancestor.isParentOf (component));
}

//==============================================================================
void EditorShell::refreshAccessibleTexts()
{
    const auto apply = [this] (juce::Component& c)
    {
        const auto& props = c.getProperties();
        // A component without a key keeps the title it has; the same goes for descriptions.
        if (const auto key = props["qvTitle"].toString(); key.isNotEmpty())
            c.setTitle (i18n::translate (language, key));
        auto description = props["qvDescription"].toString();
        if (description.isEmpty())
            description = props["qvTooltip"].toString();
        if (description.isNotEmpty())
            c.setDescription (i18n::translate (language, description));
    };

    // A std::function because the lambda must call itself by name to descend.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            apply (*child);
            walk (*child);
        }
    };
    // Visits descendants only, so the shell keeps the product name as its title.
    walk (*this);
}

std::unique_ptr<juce::ComponentTraverser> EditorShell::createKeyboardFocusTraverser()
{
    return std::make_unique<ExplicitFocusTraverser>();
}

std::vector<juce::Component*> EditorShell::getFocusOrder()
{
    // The stock traverser leaves out hidden and disabled components, so a closed preset panel adds
    // no stops.
    return juce::KeyboardFocusTraverser().getAllComponents (this);
}

void EditorShell::moveFocus (bool forwards)
{
    const auto order = getFocusOrder();
    if (order.empty())
        return;

    // From the focused control, or from the one that holds the focused part (an open text entry).
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The end iterator stands for "not found"; Tab then starts at the first control and Shift+Tab
    // at the last. With A, B, C in order, Tab on C wraps to A and Shift+Tab on A to C.
    auto current = order.end();
    for (auto* c = focused; c != nullptr && c != this && current == order.end(); c = c->getParentComponent())
        current = std::find (order.begin(), order.end(), c);

    juce::Component* next = nullptr;
    if (current == order.end())
        next = forwards ? order.front() : order.back();
    else if (forwards)
        next = std::next (current) != order.end() ? *std::next (current) : order.front();
    else
        next = current != order.begin() ? *std::prev (current) : order.back();

    // The first call switches the mark on before focus moves; the second makes it follow the
    // control that holds focus after the grab.
    focusRing.keyboardUsed();
    next->grabKeyboardFocus();
    focusRing.keyboardUsed();
}

void EditorShell::closePresetPanelByKey()
{
    // Hidden first, then focus is given explicitly to the preset button, so it does not stay
    // wherever hiding the panel left it.
    presetPanel.setVisible (false);
    focusRing.keyboardUsed();
    headerBar.getPresetButton().grabKeyboardFocus();
    focusRing.keyboardUsed();
}

bool EditorShell::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // isKeyCode() ignores modifiers, so they are checked by hand. Command and Alt combinations
    // fall through unhandled.
    if (key.isKeyCode (juce::KeyPress::tabKey) && !mods.isCommandDown() && !mods.isAltDown())
    {
        moveFocus (!mods.isShiftDown());
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::escapeKey) && presetPanel.isVisible())
    {
        closePresetPanelByKey();
        return true;
    }

    // Buttons press themselves on Return; Space presses them too.
    if (key.isKeyCode (juce::KeyPress::spaceKey) && !mods.isCommandDown() && !mods.isAltDown())
    {
        // Only an enabled button inside this window takes Space; otherwise the key is reported as
        // unused and can travel on.
        if (auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
            button != nullptr && isParentOf (button) && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }
    }

    return false;
}

} // namespace qv::gui
