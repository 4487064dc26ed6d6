/*
 * Draws and runs a round on/off switch bound to one parameter. Mouse, keyboard and accessibility
 * actions all meet in flip(), which writes the parameter inside an undo step. The switch never
 * sets its own state there: the new value comes back through the attachment's callback, the same
 * path that host automation takes, and that updates the state, repaints and tells screen readers.
 * Without a matching parameter there is no attachment, and the switch stays disabled.
 */
#include "RoundToggle.h"

#include "UndoStep.h"
#include "core/StateManager.h"

namespace qv::gui
{

RoundToggle::RoundToggle (core::StateManager& sm, const juce::String& parameterID, Icon newIcon,
                          const Theme& t, const juce::String& tooltip)
    : theme (t)
    , icon (newIcon)
    , shadow (theme.shadows[2].colour, theme.shadows[2].radius, theme.shadows[2].offset)
    , stateManager (&sm)
{
    // The ID is looked up first, so the reference fetched below is only taken for a parameter that
    // exists.
    if (sm.apvts.getParameter (parameterID) != nullptr)
    {
        parameter = &sm.parameterOrPlaceholder (parameterID);
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                // The old state is kept for comparison, since the callback may deliver a value on
                // the same side of 0.5, and a screen reader should hear only real changes.
                const auto wasOn = on;
                on = value > 0.5f;
                repaint();
                if (on != wasOn)
                    if (auto* h = getAccessibilityHandler())
                        h->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
            });
        // Runs the callback once with the parameter's present value; until then the switch does
        // not reflect it.
        attachment->sendInitialUpdate();
        setWantsKeyboardFocus (true);
        setMouseClickGrabsKeyboardFocus (false);
    }
    else
    {
        // The attachment stays null here, which flip() and keyPressed() test before they do
        // anything.
        setEnabled (false);
    }

    if (tooltip.isNotEmpty())
        getProperties().set ("qvTooltip", tooltip);
}

RoundToggle::~RoundToggle() = default;

void RoundToggle::setSkinned (bool shouldBeSkinned)
{
    // When skinned, paint() draws nothing and hitTest() narrows to a circle, while input and state
    // work as before.
    skinned = shouldBeSkinned;
    repaint();
}

void RoundToggle::mouseEnter (const juce::MouseEvent&)
{
    // The outline's colour in the off state depends on the mouse being over the switch, so
    // entering and leaving both need a repaint.
    repaint();
}

void RoundToggle::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void RoundToggle::mouseUp (const juce::MouseEvent& e)
{
    // Releasing the button outside the bounds cancels the click.
    if (!getLocalBounds().contains (e.getPosition()))
        return;

    flip();
}

void RoundToggle::flip()
{
    if (attachment == nullptr)
        return;

    // The whole gesture has to lie between begin and end, so that one flip belongs to one undo
    // step.
    UndoStep::begin (*stateManager);
    attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
    UndoStep::end (*stateManager);
}

bool RoundToggle::keyPressed (const juce::KeyPress& key)
{
    // Returning false leaves the key unhandled, so JUCE can offer it to the parent components.
    if (attachment == nullptr ||
        !(key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
        return false;

    flip();
    return true;
}

namespace
{
/** A toggle button whose state is the switch's. */
class RoundToggleAccessibility : public juce::AccessibilityHandler
{
public:
    // Press and toggle do the same thing, so it makes no difference which of them a screen reader
    // sends. The actions hold a reference to the switch, which must outlive this handler.
    explicit RoundToggleAccessibility (RoundToggle& t)
        : juce::AccessibilityHandler (
              t, juce::AccessibilityRole::toggleButton,
              juce::AccessibilityActions()
                  .addAction (juce::AccessibilityActionType::press, [&t] { t.flip(); })
                  .addAction (juce::AccessibilityActionType::toggle, [&t] { t.flip(); }))
        , toggle (t)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Checkable is reported in both states, so that an unchecked switch is still announced as
        // one that can be checked.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return toggle.isOn() ? state.withChecked() : state;
    }

private:
    RoundToggle& toggle;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> RoundToggle::createAccessibilityHandler()
{
    return std::make_unique<RoundToggleAccessibility> (*this);
}

bool RoundToggle::hitTest (int x, int y)
{
    if (!skinned)
        return juce::Component::hitTest (x, y);

    // Measures from the pixel's middle to the centre of the largest circle that fits. At 40 by 30
    // the radius is 15 around (20, 15): pixel (5, 15) lies about 14.5 away and hits, while (4, 15)
    // lies about 15.5 away and misses.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);
    return centre.getDistanceFrom ({(float) x + 0.5f, (float) y + 0.5f}) <= juce::jmin (w, h) / 2.0f;
}

void RoundToggle::paint (juce::Graphics& g)
{
    if (skinned)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // Leaves one pixel free on each side of the shorter dimension; a 32 by 32 switch gets a disc
    // of 30 at (1, 1).
    const auto d = juce::jmax (juce::jmin (w, h) - 2.0f, 0.0f);
    const juce::Rectangle<float> circle ((w - d) / 2.0f, (h - d) / 2.0f, d, d);

    juce::Path disc;
    disc.addEllipse (circle);
    // Rendered before the disc is filled, so that the disc covers the middle of the shadow.
    shadow.render (g, disc);

    if (on)
    {
        g.setColour (icon == Icon::power ? theme.text : theme.accent);
        g.fillPath (disc);
    }
    else
    {
        g.setColour (theme.controlBackground);
        g.fillPath (disc);
        g.setColour (isMouseOver() ? theme.textMuted : theme.controlOutline);
        g.drawEllipse (circle.reduced (0.5f), 1.2f);
    }

    // For a disc of 30 the icon box is 12 wide and starts 9 in from the disc's edge, which centres
    // it.
    const auto m = juce::jmax (0.4f * d, 0.0f);
    const juce::Rectangle<float> iconBox (circle.getX() + 0.3f * d, circle.getY() + 0.3f * d, m, m);
    paintIcon (g, iconBox, on ? theme.textOnAccent : theme.textMuted);
}

void RoundToggle::paintIcon (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour) const
{
    const auto cx = box.getCentreX(), cy = box.getCentreY();
    const auto m = box.getWidth();
    const auto stroke = [] (float width)
    { return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };

    g.setColour (colour);

    switch (icon)
    {
        case Icon::power:
        {
            juce::Path ring;
            // Angles run clockwise from the top, so starting at 0.6 and stopping 0.6 short of a
            // full turn leaves a gap of 1.2 radians, about 69 degrees, for the bar.
            ring.addCentredArc (cx, cy, m / 2.0f, m / 2.0f, 0.0f, 0.6f,
                                juce::MathConstants<float>::twoPi - 0.6f, true);
            g.strokePath (ring, stroke (1.8f));
            juce::Path bar;
            bar.startNewSubPath (cx, box.getY() - 1.0f);
            bar.lineTo (cx, cy - 1.0f);
            g.strokePath (bar, stroke (1.8f));
            break;
        }
        case Icon::delta:
        {
            juce::Path triangle;
            triangle.addTriangle (cx, box.getY(), box.getRight(), box.getBottom(), box.getX(),
                                  box.getBottom());
            g.strokePath (triangle, stroke (1.6f));
            break;
        }
        case Icon::headphones:
        {
            const auto r = 0.48f * m;
            const auto bandY = cy + 0.16f * m;
            juce::Path band;
            // From minus to plus a quarter turn around the top is the upper half circle, so the
            // band's ends lie level with bandY.
            band.addCentredArc (cx, bandY, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                                juce::MathConstants<float>::halfPi, true);
            g.strokePath (band, stroke (1.6f));

            // The ear pieces are centred on the band's two ends. The lower limits keep them
            // visible in small icons: the width limit takes over once r falls below about 4.5.
            const auto pw = juce::jmax (0.55f * r, 2.5f);
            const auto ph = juce::jmax (0.95f * r, 4.0f);
            g.fillRoundedRectangle (cx - r - pw / 2.0f, bandY - 1.0f, pw, ph, 0.4f * pw);
            g.fillRoundedRectangle (cx + r - pw / 2.0f, bandY - 1.0f, pw, ph, 0.4f * pw);
            break;
        }
    }
}

} // namespace qv::gui
