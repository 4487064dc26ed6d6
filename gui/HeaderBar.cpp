/*
 * Draws and runs the bar with the product title, preset stepping, A/B slots, undo, redo, help and
 * the settings menu. The state lives in the processor: clicks call its managers or the owner's
 * callbacks, and refresh() copies the result back into the buttons. It also runs on messages from
 * the preset manager and on a timer, so a change that sends no message still shows up. A skin can
 * replace the layout and the painting; the look-and-feel objects for that belong to the bar, so
 * its destructor detaches the buttons from them.
 */
#include "HeaderBar.h"

#include "qv_Typography.h"

#include <cmath>

#ifndef QV_VENDOR_URL
// Applies when the build has not defined the macro itself.
#define QV_VENDOR_URL "https://qvtone.example"
#endif
#ifndef QV_VENDOR_EMAIL
#define QV_VENDOR_EMAIL "support@qvtone.example"
#endif

namespace qv::gui
{
namespace
{
// Goes through fromUTF8 because juce::String expects plain ASCII from a bare char pointer.
const juce::String separator = juce::String::fromUTF8 ("  \xc2\xb7  ");

constexpr int refreshIntervalMs = 600;
constexpr int scalePercentages[] = {100, 125, 150, 200};

/** The title's heavy face. JUCE drops a font's typeface when it is made bold (falling back to a
    system face), so the heaviest embedded cut of the display family stands in for bold. */
juce::Font titleFont (float height)
{
    return mediumFont (height);
}

/** A 16 x 16 line drawing for a menu item. */
std::unique_ptr<juce::Drawable> menuIcon (const juce::Path& path, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    // A DrawablePath is filled with black by default, which would cover the inner lines of the
    // drawing.
    drawable->setFill (juce::FillType (juce::Colours::transparentBlack));
    drawable->setStrokeFill (juce::FillType (colour));
    drawable->setStrokeType (juce::PathStrokeType (1.2f));
    return drawable;
}

// The horizontal lines end just inside the circle: at y = 4.5, which is 3.5 above the centre, a
// radius of 7 leaves sqrt(49 - 12.25) = 6.1 to each side, and the line takes 5.4.
juce::Path globePath()
{
    juce::Path p;
    p.addEllipse (1.0f, 1.0f, 14.0f, 14.0f);
    p.addEllipse (5.0f, 1.0f, 6.0f, 14.0f);
    p.startNewSubPath (1.5f, 8.0f);
    p.lineTo (14.5f, 8.0f);
    p.startNewSubPath (2.6f, 4.5f);
    p.lineTo (13.4f, 4.5f);
    p.startNewSubPath (2.6f, 11.5f);
    p.lineTo (13.4f, 11.5f);
    return p;
}

juce::Path envelopePath()
{
    juce::Path p;
    p.addRoundedRectangle (1.0f, 3.0f, 14.0f, 10.0f, 1.5f);
    p.startNewSubPath (1.5f, 3.8f);
    p.lineTo (8.0f, 8.0f);
    p.lineTo (14.5f, 3.8f);
    return p;
}

/** The web address as people read it: without the scheme and a trailing slash. */
juce::String readableAddress (const juce::String& url)
{
    // fromFirstOccurrenceOf gives an empty string when nothing matches, so the contains() test is
    // what keeps an address without a scheme whole.
    const auto rest = url.contains ("://") ? url.fromFirstOccurrenceOf ("://", false, false) : url;
    return rest.trimCharactersAtEnd ("/");
}
} // namespace

//==============================================================================
HeaderBar::IconButton::IconButton (int kindToUse, const Theme* themeToUse, const juce::String& name)
    : juce::Button (name)
    , kind (kindToUse)
    , theme (themeToUse)
{
}

HeaderBar::IconButton::~IconButton() = default;

void HeaderBar::IconButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    // Returns here instead of making the component invisible, which would also cut off its clicks
    // and keyboard focus.
    if (hidden)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Leaves 1 pixel free around the shorter side, so a 28 x 28 button gets a square of 26. A
    // button of height 0, as layOutUnskinned() sets in a bar of 28 pixels or less, gives a
    // negative size and draws nothing.
    const auto v = juce::jmin (w, h) - 2.0f;
    if (v <= 0.0f)
        return;

    const juce::Rectangle<float> square ((w - v) * 0.5f, (h - v) * 0.5f, v, v);

    if (kind == help || kind == settings)
    {
        g.setColour (isDown ? theme->accentHighlight : theme->controlBackground);
        g.fillEllipse (square);
        g.setColour (isHighlighted ? theme->textMuted : theme->controlOutline);
        // A stroke is centred on its path; the half-pixel inset keeps its outer edge on the filled
        // circle.
        g.drawEllipse (square.getX() + 0.5f, square.getY() + 0.5f, v - 1.0f, v - 1.0f, 1.0f);
    }

    const auto parentEnabled = getParentComponent() == nullptr || getParentComponent()->isEnabled();
    // Disabled is tested before highlighted, so an undo button with nothing to undo stays dim
    // under the mouse.
    g.setColour (!isEnabled() || !parentEnabled ? theme->textDisabled
                 : isHighlighted                ? theme->text
                                                : theme->textMuted);

    switch (kind)
    {
        case undo: drawUndoRedo (g, square, 1.0f); break;
        case redo: drawUndoRedo (g, square, -1.0f); break;
        case help:
            // The floor of 11 takes over when the square is smaller than 20, since 0.55 * 20 = 11.
            g.setFont (displayFont (juce::jmax (0.55f * v, 11.0f)));
            g.drawText ("?", square, juce::Justification::centred, false);
            break;
        default: drawSettingsGlyph (g, square); break;
    }
}

// Draws both arrows with one routine: negating the two angles mirrors the arc about the vertical
// axis. JUCE measures them clockwise from the top, so undo's arc runs from about 34 to 279
// degrees.
void HeaderBar::IconButton::drawUndoRedo (juce::Graphics& g, juce::Rectangle<float> square, float sign)
{
    const auto centre = square.getCentre();
    const auto radius = 0.26f * square.getWidth();
    const auto from = 0.6f * sign;
    const auto to = 4.8694687f * sign;

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc,
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Finds the start of the arc, where the arrowhead sits. As angles run clockwise from the top,
    // x takes the sine and y subtracts the cosine. In a 22 x 28 button the radius is 0.26 * 20 =
    // 5.2, which puts undo's head about 2.9 right of the centre and 4.3 above it, and redo's as
    // far to the left.
    const auto px = centre.x + radius * std::sin (from);
    const auto py = centre.y - radius * std::cos (from);
    juce::Path head;
    head.addTriangle (px - 2.6f, py - 1.2f, px + 2.6f, py - 1.2f, px, py + 3.0f);
    g.fillPath (head);
}

void HeaderBar::IconButton::drawSettingsGlyph (juce::Graphics& g, juce::Rectangle<float> square)
{
    const auto v = square.getWidth();
    const auto cx = square.getCentreX();
    const auto trackTop = square.getY() + 0.27f * v;
    const auto trackHeight = 0.46f * v;
    // The two floors take over below a square of about 24.6, so the lines do not get too thin in
    // small buttons.
    const auto trackWidth = juce::jmax (0.065f * v, 1.6f);
    const auto knobHeight = juce::jmax (0.09f * v, 2.2f);
    const auto knobWidth = 0.19f * v;
    // Fractions of the track height, measured from its top: in a square of 26 the track is 11.96
    // tall and the first knob's centre lies 3.35 down. The heights differ because neighbouring
    // knobs, 0.19 wide at a spacing of 0.17, would otherwise overlap.
    const float knobPositions[] = {0.28f, 0.72f, 0.5f};

    for (int i = 0; i < 3; ++i)
    {
        const auto x = cx + (float) (i - 1) * 0.17f * v;
        g.fillRoundedRectangle (x - trackWidth * 0.5f, trackTop, trackWidth, trackHeight, trackWidth * 0.5f);

        const auto knobY = trackTop + knobPositions[i] * trackHeight;
        g.fillRoundedRectangle (x - knobWidth * 0.5f, knobY - knobHeight * 0.5f, knobWidth, knobHeight,
                                knobHeight * 0.5f);
    }
}

//==============================================================================
HeaderBar::PresetLookAndFeel::PresetLookAndFeel (const Theme& themeToUse, HeaderBar& owner)
    : LookAndFeel (themeToUse)
    , bar (owner)
{
}

HeaderBar::PresetLookAndFeel::~PresetLookAndFeel() = default;

// Tells the buttons apart by address, as the three of them share this object; one that is not an
// arrow is drawn as the preset box. The painter is read from the bar at each call, so no pointer
// to an earlier skin's painter is kept here.
void HeaderBar::PresetLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour& backgroundColour,
                                                         bool isHighlighted, bool isDown)
{
    auto* skin = bar.skin.presetPainter;
    if (skin == nullptr)
    {
        LookAndFeel::drawButtonBackground (g, button, backgroundColour, isHighlighted, isDown);
        return;
    }

    const auto area = button.getLocalBounds().toFloat();
    if (&button == &bar.prevButton)
        skin->drawArrowButton (g, area, -1, isDown, isHighlighted);
    else if (&button == &bar.nextButton)
        skin->drawArrowButton (g, area, 1, isDown, isHighlighted);
    else
        skin->drawPresetBoxBackground (g, area, isDown, isHighlighted);
}

// Settles the preset name in stages: the skin may draw it whole, otherwise it supplies a colour
// and a height, and with a fully transparent colour the base class draws the text. A height of 0
// or less selects the usual button font.
void HeaderBar::PresetLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                   bool isHighlighted, bool isDown)
{
    auto* skin = bar.skin.presetPainter;
    if (skin == nullptr)
    {
        LookAndFeel::drawButtonText (g, button, isHighlighted, isDown);
        return;
    }

    if (&button == &bar.prevButton || &button == &bar.nextButton)
    {
        // A true result leaves the arrows to the skin; on false the base class draws the button's
        // own text.
        if (!skin->drawsArrowGlyphs (g, button, isHighlighted))
            LookAndFeel::drawButtonText (g, button, isHighlighted, isDown);
        return;
    }

    if (skin->drawPresetName (g, button.getLocalBounds(), button.getButtonText(), button.isEnabled()))
        return;

    const auto colour = skin->textColour();
    if (colour.getAlpha() == 0)
    {
        LookAndFeel::drawButtonText (g, button, isHighlighted, isDown);
        return;
    }

    const auto height = skin->textHeight();
    g.setFont (height > 0.0f ? displayFont (height) : getTextButtonFont (button, button.getHeight()));
    // Halves the alpha of a disabled button: 255 / 2 gives 127.
    g.setColour (button.isEnabled() ? colour : colour.withAlpha ((juce::uint8) (colour.getAlpha() / 2)));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
HeaderBar::HeaderBar (core::ProcessorBase& processorToUse, const Theme& themeToUse)
    : processor (processorToUse)
    , theme (themeToUse)
{
    // In reading order; the titles are translation keys. A click never takes focus.
    const std::pair<juce::Button*, const char*> buttons[] = {{&prevButton, "previous preset"},
                                                             {&presetButton, nullptr},
                                                             {&nextButton, "next preset"},
                                                             {&aButton, "compare slot a"},
                                                             {&bButton, "compare slot b"},
                                                             {&undoButton, "undo"},
                                                             {&redoButton, "redo"},
                                                             {&helpButton, "help"},
                                                             {&settingsButton, "settings"}};

    int order = 0;
    for (auto [button, title] : buttons)
    {
        button->setWantsKeyboardFocus (true);
        button->setMouseClickGrabsKeyboardFocus (false);
        // Counts from 1, because JUCE reads an order of 0 as none set.
        button->setExplicitFocusOrder (++order);
        // The preset button has no fixed title here; refresh() composes it from the preset's name.
        if (title != nullptr)
            button->getProperties().set ("qvTitle", title);
        addAndMakeVisible (button);
    }

    // The handlers below keep a reference to this manager and the destructor calls it too, so the
    // processor must outlive the bar.
    auto& presets = processor.getPresetManager();
    // Does not call refresh() as undo and redo do; the change listener or the timer updates the
    // text.
    prevButton.onClick = [&presets] { presets.loadAdjacentPreset (-1); };
    nextButton.onClick = [&presets] { presets.loadAdjacentPreset (1); };
    presetButton.onClick = [this]
    {
        // The owner may leave the callback unset, and the click then does nothing.
        if (onPresetClicked)
            onPresetClicked();
    };
    aButton.onClick = [this] { chooseSlot (0); };
    bButton.onClick = [this] { chooseSlot (1); };
    undoButton.onClick = [this]
    {
        processor.getStateManager().undoManager.undo();
        refresh();
    };
    redoButton.onClick = [this]
    {
        processor.getStateManager().undoManager.redo();
        refresh();
    };
    helpButton.onClick = [this]
    {
        if (onHelpClicked)
            onHelpClicked();
    };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    presets.addChangeListener (this);
    refresh();
    startTimer (refreshIntervalMs);
}

HeaderBar::~HeaderBar()
{
    // The timer and the listener go first, so that neither can call refresh() on a bar that is
    // being taken down.
    stopTimer();
    processor.getPresetManager().removeChangeListener (this);
    // These five can carry a look-and-feel owned by the bar. JUCE requires that no component still
    // uses one when it is deleted, so they let go before the members are destroyed.
    for (auto* button : {&prevButton, &nextButton, &presetButton, &aButton, &bButton})
        button->setLookAndFeel (nullptr);
}

//==============================================================================
void HeaderBar::refresh()
{
    auto& presets = processor.getPresetManager();
    auto& state = processor.getStateManager();

    auto text = presets.getCurrentPresetName();
    if (text.isEmpty())
        text = "default";
    const auto modified = presetDiffersFromSnapshot();
    // Taken before the mark is added: a changed preset "Warm" is shown as "warm *", while the
    // spoken title below uses "warm" and the word for modified.
    const auto name = text.toLowerCase();
    if (modified)
        text << " *";
    presetButton.setButtonText (text.toLowerCase());

    // A screen reader hears the preset and its modified mark in words.
    auto title = i18n::translate (language, "preset") + " " + name;
    if (modified)
        title << ", " << i18n::translate (language, "modified");
    if (presetButton.getTitle() != title)
        presetButton.setTitle (title);

    // With a notification, showing the active slot would count as a click and run chooseSlot()
    // again.
    aButton.setToggleState (state.getActiveSlot() == 0, juce::dontSendNotification);
    bButton.setToggleState (state.getActiveSlot() == 1, juce::dontSendNotification);
    undoButton.setEnabled (state.undoManager.canUndo());
    redoButton.setEnabled (state.undoManager.canRedo());
}

// Compares normalised values, so the tolerance of 0.0001 means 0.01 on a linear range of 0 to 100;
// it absorbs rounding in stored values. A parameter without an entry in the snapshot does not
// count as a difference.
bool HeaderBar::presetDiffersFromSnapshot()
{
    const auto& snapshot = processor.getPresetManager().getCleanSnapshot();
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto found = snapshot.find (ranged->getParameterID());
        if (found != snapshot.end() && std::abs (ranged->getValue() - found->second) > 1.0e-4f)
            return true;
    }
    return false;
}

void HeaderBar::chooseSlot (int slot)
{
    auto& state = processor.getStateManager();
    // toggleAB() takes no target, so it may run only when the wanted slot is not the active one.
    // Otherwise a click on A while A is active would switch to B.
    if (state.getActiveSlot() != slot)
        state.toggleAB();
    refresh();
}

void HeaderBar::setSkin (Skin newSkin)
{
    // Stored first, because the painting code and resized() read the skin from this member.
    skin = std::move (newSkin);

    // Buttons the picture shows keep working but draw nothing.
    const auto pictured = skin.buttonsInPicture;
    // Made on first need and kept when a later skin has no use for it, so buttons can switch back
    // and forth without pointing at a deleted object.
    if (pictured && abLookAndFeel == nullptr)
        abLookAndFeel = std::make_unique<InvisibleButtonLookAndFeel> (theme);

    // A null look-and-feel makes JUCE fall back to the one inherited from the parent.
    for (auto* button : {&aButton, &bButton})
        button->setLookAndFeel (pictured ? abLookAndFeel.get() : nullptr);

    // The icon buttons paint themselves without a look-and-feel, so they need a flag of their own.
    for (auto* icon : {&undoButton, &redoButton, &helpButton, &settingsButton})
        icon->hidden = pictured;

    const auto painted = skin.presetPainter != nullptr;
    if (painted && presetLookAndFeel == nullptr)
        presetLookAndFeel = std::make_unique<PresetLookAndFeel> (theme, *this);

    for (auto* button : {&prevButton, &nextButton, &presetButton})
        button->setLookAndFeel (painted ? presetLookAndFeel.get() : nullptr);

    // JUCE calls resized() by itself when the size changes, but a new skin can move the buttons
    // within the same bounds.
    resized();
    repaint();
}

void HeaderBar::setLanguage (i18n::Lang lang)
{
    language = lang;
    // Rebuilds the spoken preset title in the new language. The settings menu needs no update, as
    // it is built when it opens.
    refresh();
}

void HeaderBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void HeaderBar::timerCallback()
{
    // Picks up parameter moves, slot changes and undo steps made elsewhere, for which the bar
    // registers no listener.
    refresh();
}

//==============================================================================
juce::String HeaderBar::productTitle() const
{
    return processor.getConfig().name.toLowerCase();
}

void HeaderBar::resized()
{
    if (skin.buttonAreas.has_value())
        layOutSkinned (*skin.buttonAreas);
    else
        layOutUnskinned();
}

void HeaderBar::layOutSkinned (const std::array<juce::Rectangle<int>, 9>& areas)
{
    // Gives the nine areas their meaning by index: 0 previous, 1 next, 2 preset box, 3 and 4 the
    // slots, 5 undo, 6 redo, 7 help, 8 settings. This is not the focus order of the constructor,
    // and whoever fills the areas depends on it.
    juce::Component* buttons[] = {&prevButton, &nextButton, &presetButton, &aButton,       &bButton,
                                  &undoButton, &redoButton, &helpButton,   &settingsButton};
    for (size_t i = 0; i < areas.size(); ++i)
        buttons[i]->setBounds (areas[i]);

    for (auto* button : std::initializer_list<juce::Component*>{&aButton, &bButton, &undoButton, &redoButton})
        button->setVisible (true);
}

void HeaderBar::layOutUnskinned()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Right cluster, from its right end leftwards.
    const auto bandY = 14;
    // Keeps 14 pixels free above and below, so a bar of 56 has a band of 28; a bar that is too low
    // gets 0 rather than a negative height.
    const auto bandHeight = h < 28 ? 0 : h - 28;
    const auto clusterWidth = juce::jmin (w - 24, 172);
    auto right = (w - 184) + clusterWidth;

    // Returns the left edge of an item and moves the running edge past it and its gap, so the
    // order of the calls is the order on screen from right to left. In a bar 640 wide the edge
    // starts at 628: settings gets x = 600, the edge moves to 597, and help gets 569.
    auto takeLeft = [&right] (int width, int gap)
    {
        right -= width;
        const auto x = right;
        right -= gap;
        return x;
    };

    settingsButton.setBounds (takeLeft (28, 3), bandY, 28, bandHeight);
    helpButton.setBounds (takeLeft (28, 8), bandY, 28, bandHeight);
    redoButton.setBounds (takeLeft (22, 0), bandY, 22, bandHeight);
    undoButton.setBounds (takeLeft (22, 8), bandY, 22, bandHeight);
    // The slot buttons are fixed squares of 24 centred in the band: 14 + (28 - 24) / 2 = 16 in a
    // bar of 56.
    const auto abY = bandY + (bandHeight - 24) / 2;
    bButton.setBounds (takeLeft (24, 4), abY, 24, 24);
    aButton.setBounds (takeLeft (24, 0), abY, 24, 24);

    // Preset group, centred between the title and the right cluster.
    const auto markHeight = w >= 540 ? 24.0f : 20.0f;
    // Measured slightly larger than paint() draws the title, at 20 against 18 in a wide bar, so
    // the estimate errs on the roomy side.
    const auto textWidth = titleFont (w > 539 ? 20.0f : 17.0f).getStringWidthFloat (productTitle());
    const auto titleEnd =
        (int) std::ceil (markHeight * 0.89f + 16.0f) + (int) juce::jmin (textWidth + 4.0f, 160.0f) + 11;

    // Reserves 186 pixels for the right cluster and gives 0 when nothing is left. With the title
    // ending at 143, a bar of 640 leaves 640 - 143 - 186 = 311 for the group. A bar of 800 would
    // leave 471, so the cap of 330 applies and the group starts at 143 + (614 - 143 - 330) / 2 =
    // 213.
    const auto groupWidth = w - titleEnd <= 185 ? 0 : juce::jmin (w - titleEnd - 186, 330);
    const auto groupX = titleEnd + ((w - 186) - titleEnd - groupWidth) / 2;
    const auto groupY = (h - 28) / 2;

    prevButton.setBounds (groupX, groupY, 22, 28);
    nextButton.setBounds (groupX + groupWidth - 22, groupY, 22, 28);
    // The box starts 3 pixels after the 22-wide arrow and ends 3 before the other, hence 25 and
    // 50: a group of 330 has a box of 280. The floor covers a group width of 0.
    presetButton.setBounds (groupX + 25, groupY, juce::jmax (0, groupWidth - 50), 28);
}

void HeaderBar::paint (juce::Graphics& g)
{
    // With button areas from the skin, the bar leaves out its own background, mark and title.
    if (skin.buttonAreas.has_value())
        return;

    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (theme.barBackground);
    // Drawn after the fill and before the rest, so the streaks lie under the divider, mark and
    // title. The fixed seed keeps the pattern the same from one repaint to the next.
    grain.draw (g, getLocalBounds(), theme.grainAmount, 0x5EEDA111);
    g.setColour (theme.divider);
    g.fillRect (0, h - 1, w, 1);

    // The maker's mark: a crescent.
    juce::Path mark;
    mark.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
    mark.addEllipse (4.6f, 2.2f, 15.6f, 15.6f);
    // Even-odd filling leaves the overlap of the two circles empty. The second is smaller and
    // shifted right, so what remains is 4.6 thick at the left and thins out towards the right.
    mark.setUsingNonZeroWinding (false);
    g.setColour (theme.accent);
    // The mark is 20 tall, so subtracting 10 from the middle of the bar centres it.
    g.fillPath (mark, juce::AffineTransform::translation (16.0f, (float) h * 0.5f - 10.0f));

    // An ink colour with zero alpha counts as not set, and the normal text colour takes its place.
    g.setColour (theme.inkBlack.getAlpha() == 0 ? theme.text : theme.inkBlack);
    g.setFont (titleFont (w >= 540 ? 18.0f : 16.0f));
    // The mark ends at about x = 36, which leaves a gap of 8 before the title. A name too long for
    // its width is cut with an ellipsis.
    g.drawText (productTitle(), 44, 0, w >= 540 ? 190 : 100, h, juce::Justification::centredLeft, true);
}

//==============================================================================
juce::String HeaderBar::formatName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST: return "VST";
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3: return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX: return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity: return "Unity";
        case juce::AudioProcessor::wrapperType_LV2: return "LV2";
        case juce::AudioProcessor::wrapperType_Undefined:
        default: return "Undefined";
    }
}

// Adds the time when the rate is known: 512 samples at 48000 Hz are 512 * 1000 / 48000 = 10.67 ms.
// A rate of 0 leaves that part out, which also avoids dividing by zero.
juce::String HeaderBar::latencyText (i18n::Lang lang, int latencySamples, double sampleRate)
{
    auto text = i18n::translate (lang, "latency") + ": " + juce::String (latencySamples) + " " +
                i18n::translate (lang, "samples");
    if (sampleRate > 0.0)
        text << "  (" << juce::String ((double) latencySamples * 1000.0 / sampleRate, 2) << " ms)";
    return text;
}

void HeaderBar::showSettingsMenu()
{
    auto menu = buildSettingsMenu();
    // The menu opens in a window of its own and would otherwise take JUCE's default look-and-feel.
    menu.setLookAndFeel (&getLookAndFeel());

    // A menu opened from the keyboard gives focus back to the settings button when it closes.
    const auto hadFocus = settingsButton.hasKeyboardFocus (false);
    // The callback runs after this method has returned, when the editor may already be closed. The
    // SafePointer turns null if the button is deleted.
    juce::Component::SafePointer<juce::Button> button (&settingsButton);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&settingsButton).withMinimumWidth (200),
        [button, hadFocus] (int)
        {
            if (hadFocus && button != nullptr && button->isShowing())
                button->grabKeyboardFocus();
        });
}

// Builds the menu without showing it. Since showSettingsMenu() calls it at each opening, the
// ticks, the language and the latency are current.
juce::PopupMenu HeaderBar::buildSettingsMenu()
{
    juce::PopupMenu menu;
    addMenuHeaderAndLanguage (menu);
    addMenuWindowSizes (menu);
    addMenuInfoAndLinks (menu);
    return menu;
}

void HeaderBar::addMenuHeaderAndLanguage (juce::PopupMenu& menu)
{
    const auto& config = processor.getConfig();
    menu.addSectionHeader (
        (config.name + separator + "v" + config.version + separator + formatName (processor.wrapperType))
            .toLowerCase());

    // Without a handler for the choice, the language section is left out and the header above
    // remains.
    if (!onLanguageChosen)
        return;

    menu.addSeparator();
    menu.addSectionHeader (i18n::translate (language, "language"));

    const juce::String names[] = {"english", "deutsch",
                                  juce::String::fromUTF8 ("t\xc3\xbcrk\xc3\xa7"
                                                          "e")};
    juce::Component::SafePointer<HeaderBar> safeThis (this);
    // The index doubles as the language's enum value for the tick and the callback, so names must
    // keep the order of i18n::Lang.
    for (int i = 0; i < 3; ++i)
    {
        juce::PopupMenu::Item item (names[i]);
        // The item's action does the work; the ID must not be 0, which JUCE uses for a menu closed
        // without a choice.
        item.setID (100 + i);
        item.setTicked ((int) language == i);
        item.setAction (
            [safeThis, i]
            {
                // Checked again when the item is chosen, as the bar may be gone or the callback
                // cleared since the menu was built.
                if (safeThis != nullptr && safeThis->onLanguageChosen)
                    safeThis->onLanguageChosen (static_cast<i18n::Lang> (i));
            });
        menu.addItem (std::move (item));
    }
}

void HeaderBar::addMenuWindowSizes (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addSectionHeader (i18n::translate (language, "window size"));

    const auto scale = processor.getStateManager().getEditorScale();
    juce::Component::SafePointer<HeaderBar> safeThis (this);
    for (const auto percentage : scalePercentages)
    {
        const auto itemScale = (float) percentage / 100.0f;
        juce::PopupMenu::Item item (juce::String (percentage) + " %");
        item.setID (200 + percentage);
        // A scale of 1.27 still ticks 125 %, being 0.02 away. The choices lie at least 0.25 apart,
        // so the tolerance cannot tick two of them.
        item.setTicked (std::abs (scale - itemScale) < 0.04f);
        item.setAction (
            [safeThis, itemScale]
            {
                if (safeThis != nullptr && safeThis->onScaleChosen)
                    safeThis->onScaleChosen (itemScale);
            });
        menu.addItem (std::move (item));
    }
}

void HeaderBar::addMenuInfoAndLinks (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addSectionHeader (i18n::translate (language, "info"));

    juce::PopupMenu::Item latency (
        latencyText (language, processor.getLatencySamples(), processor.getSampleRate()));
    latency.setID (300);
    // Shown for information, so it cannot be chosen.
    latency.setEnabled (false);
    menu.addItem (std::move (latency));

    const juce::String url (QV_VENDOR_URL);
    juce::PopupMenu::Item web (readableAddress (url));
    web.setID (301);
    web.setImage (menuIcon (globePath(), theme.text));
    // Captures the address by value, because the action runs after this method's locals are gone.
    web.setAction ([url] { juce::URL (url).launchInDefaultBrowser(); });
    menu.addItem (std::move (web));

    const juce::String email (QV_VENDOR_EMAIL);
    juce::PopupMenu::Item support (i18n::translate (language, "support") + ": " + email);
    support.setID (302);
    support.setImage (menuIcon (envelopePath(), theme.text));
    // The mailto scheme makes the system open its mail program instead of a web page.
    support.setAction ([email] { juce::URL ("mailto:" + email).launchInDefaultBrowser(); });
    menu.addItem (std::move (support));
}

std::unique_ptr<juce::AccessibilityHandler> HeaderBar::createAccessibilityHandler()
{
    // The bar only holds its controls; they are found one by one.
    return createIgnoredAccessibilityHandler (*this);
}

} // namespace qv::gui
