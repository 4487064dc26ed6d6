#include "FocusRing.h"

#include "Knob.h"
#include "RoundToggle.h"

#include <cmath>

namespace qv::gui
{

namespace
{
constexpr float gap = 2.5f; // between the control and the mark, canvas pixels
} // namespace

FocusRing::FocusRing()
{
    setInterceptsMouseClicks (false, false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::keyboardUsed()
{
    keyboard = true;
    follow (juce::Component::getCurrentlyFocusedComponent());
}

void FocusRing::mouseUsed()
{
    if (!keyboard)
        return;

    keyboard = false;
    follow (nullptr);
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    follow (keyboard ? focused : nullptr);
}

void FocusRing::follow (juce::Component* focused)
{
    auto* parent = getParentComponent();
    const bool markable = focused != nullptr && parent != nullptr && parent->isParentOf (focused) &&
                          dynamic_cast<juce::TextEditor*> (focused) == nullptr;
    target = markable ? focused : nullptr;

    const auto area = markPath().getBounds().expanded (thickness + 2.0f).getSmallestIntegerContainer();
    repaint (paintedArea.getUnion (area));
    paintedArea = area;
}

juce::Component* FocusRing::getMarked() const
{
    auto* marked = target.getComponent();
    return keyboard && marked != nullptr && marked->isShowing() ? marked : nullptr;
}

juce::Path FocusRing::markPath() const
{
    juce::Path path;
    auto* marked = getMarked();
    if (marked == nullptr || getParentComponent() == nullptr)
        return path;

    const auto toHere = [this, marked] (juce::Rectangle<float> r) { return getLocalArea (marked, r); };

    // A knob's circle runs just inside its hit circle, clear of the printed label above it.
    if (auto* knob = dynamic_cast<Knob*> (marked); knob != nullptr && !knob->getFocusArea().isEmpty())
    {
        path.addEllipse (toHere (knob->getFocusArea()).reduced (1.0f));
        return path;
    }

    // Round and square controls get a circle, the others a pill, like the plate's own buttons.
    const auto bounds = toHere (marked->getLocalBounds().toFloat());
    const auto side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    if (dynamic_cast<RoundToggle*> (marked) != nullptr ||
        std::abs (bounds.getWidth() - bounds.getHeight()) < 3.0f)
    {
        path.addEllipse (juce::Rectangle<float> (side, side).withCentre (bounds.getCentre()).expanded (gap));
        return path;
    }

    const auto box = bounds.expanded (gap);
    path.addRoundedRectangle (box, box.getHeight() / 2.0f);
    return path;
}

void FocusRing::paint (juce::Graphics& g)
{
    const auto path = markPath();
    if (path.isEmpty())
        return;

    // A soft halo under a fine line, like the ink of the plate's printing.
    g.setColour (colour.withMultipliedAlpha (0.22f));
    g.strokePath (path, juce::PathStrokeType (3.0f * thickness));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

std::unique_ptr<juce::AccessibilityHandler> FocusRing::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

} // namespace qv::gui
