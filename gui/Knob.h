#pragma once

#include "GestureBurst.h"
#include "Theme.h"
#include "ValueChip.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qv::core
{
class StateManager;
}

namespace qv::gui
{
class KnobDialPainter;

/** The rotary control: a dial bound to a parameter, with its value chip below.

    Dragging turns it (170 pixels up or right span the range; with Shift the slower velocity mode),
    double-click or Alt-click resets it to the default, the wheel steps it. A drag, a burst of wheel
    steps and a reset are each one undo step; host automation shows at the next repaint.

    It takes keyboard focus (never from a mouse click): the keys of ParameterKeys turn it, a burst of
    them (and of wheel steps) being one undo step and one host gesture, and Return opens the chip's
    text entry. A screen reader finds it as one slider; its inner slider and chip are hidden.

    In theme mode the knob lays itself out (label, dial, chip) and has its dial drawn by the
    painter of its Theme's dial style (KnobDialPainter), keeping the face in an image per device
    scale. In layout mode the owner places the dial, its hit circle and the chip, and a painter
    callback draws the dial. An unknown parameter id gives a disabled knob without chip. */
class Knob : public juce::Component
{
public:
    enum class Size
    {
        large = 0,
        regular = 1,
        compact = 2
    };

    /** The mouse handling of the knob: a slider that paints nothing, hit only inside its circle
        when a hit radius is set, and whose wheel steps form one gesture per burst. */
    class SilentSlider : public juce::Slider
    {
    public:
        /** Wheel steps closer together than this belong to one burst (one gesture, one undo step). */
        static constexpr int wheelBurstGapMs = GestureBurst::gapMs;

        SilentSlider();
        ~SilentSlider() override;

        /** Binds the wheel gestures to the parameter; without it the wheel does nothing. */
        void bindWheel (core::StateManager& sm, juce::RangedAudioParameter& parameter);

        /** Ends a running wheel gesture now. */
        void endWheelBurst();
        bool isInWheelBurst() const noexcept { return burst.isActive(); }

        /** The burst the wheel steps and the knob's key presses share. */
        GestureBurst& getBurst() noexcept { return burst; }

        /** Ends a mouse drag in progress as releasing the mouse would: the drag's gesture and
            undo step end, and the drag callbacks run. */
        void endDrag();

        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        float hitRadius = 0.0f; // 0 = the whole rectangle
        juce::Point<float> hitCentre;

    protected:
        void startedDragging() override;
        void stoppedDragging() override;

    private:
        core::StateManager* stateManager = nullptr;
        juce::RangedAudioParameter* wheelParameter = nullptr;
        GestureBurst burst;
        juce::int64 lastWheelTime = -1;
        bool inDrag = false;
    };

    using Painter = std::function<void (juce::Graphics&, float proportion)>;

    /** Where the owner puts the parts of a knob in layout mode, in knob coordinates. */
    struct Layout
    {
        juce::Rectangle<int> dialArea;
        juce::Rectangle<int> chipArea;
        juce::Point<float> dialCentre;
        float hitRadius = 0.0f;
    };

    Knob (core::StateManager& sm, const juce::String& parameterID, const juce::String& label,
          const Theme& theme, bool bipolar, const juce::String& tooltip, Size size);
    ~Knob() override;

    /** Switches to layout mode with these positions and the painter that draws the dial, then lays
        out and repaints. Call right after construction, before the first paint. */
    void setLayout (const Layout& layout, Painter newPainter);

    bool isLayoutMode() const noexcept { return layoutMode; }
    bool isBipolar() const noexcept { return bipolar; }
    bool isHovered() const noexcept { return hovered; }
    bool isDragging() const noexcept { return dragging; }
    const juce::String& getLabel() const noexcept { return label; }
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    SilentSlider& getSlider() noexcept { return slider; }
    ValueChip* getChip() const noexcept { return chip.get(); }
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    juce::Rectangle<int> getKnobArea() const noexcept { return knobArea; }
    juce::Rectangle<int> getChipArea() const;

    /** Theme mode: the dial's square, centred in the knob area. */
    juce::Rectangle<float> getDialBounds() const;

    /** The slider position in 0 ... 1, as the painter gets it. */
    float getProportion();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Where the focus ring goes around the dial, in knob coordinates (empty: around the bounds). */
    juce::Rectangle<float> getFocusArea() const;

private:
    int diameterCap() const noexcept;
    void renderFaceCache (float deviceScale);

    SilentSlider slider;
    const Theme theme;
    juce::String label;
    bool bipolar = false;
    bool hovered = false;
    bool dragging = false;
    Size size = Size::regular;
    bool layoutMode = false;
    juce::Rectangle<int> dialArea, chipArea;
    juce::Point<float> dialCentre;
    Painter painter;
    int labelHeight = 15, gap = 5, chipWidth = 64, chipHeight = 20;
    std::unique_ptr<KnobDialPainter> dialPainter;
    core::StateManager* stateManager = nullptr;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    std::unique_ptr<ValueChip> chip;
    juce::Rectangle<int> labelArea, knobArea;
    juce::Image faceCache;
    float faceCacheScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace qv::gui
