/*
 * These tests drive the tooltip layer through a simulated clock and check when a tip appears,
 * swaps and hides, what text it shows and where its box sits. TipRig puts a real layer into a test
 * window and replaces its timer with FakeClock, so a request or a hide merely sets a due time.
 * Time then passes through advance(), which calls the layer's timerCallback() when that moment is
 * reached. Tests of text and layout turn help mode on instead, which shows the tip within
 * requestTip() and needs no clock.
 */
#include "ControlWindow.h"

#include "gui/TooltipLayer.h"
#include "gui/qv_Typography.h"

using namespace qv;
using namespace qv::test::controls;
using gui::TooltipLayer;

namespace
{
/** A simulated clock: time moves only when the test says so. */
struct FakeClock : TooltipLayer::Clock
{
    // There is one due time, so a second start replaces the first: a start of 120 ms at time 350
    // moves the due time to 470, whatever was pending.
    void start (int ms) override
    {
        running = true;
        due = now + ms;
    }
    void stop() override { running = false; }

    void advance (TooltipLayer& layer, int ms)
    {
        // The end is fixed before the first step, so a callback that starts the timer again cannot
        // lengthen the run. Single steps let a restarted timer fire within the same call, at its
        // exact millisecond.
        for (const auto end = now + ms; now < end;)
        {
            ++now;
            if (running && now >= due)
            {
                // The timer is one-shot and is cleared before the callback. Clearing it afterwards
                // would wipe out a start() made inside the callback, which postponing a tip
                // depends on.
                running = false;
                layer.timerCallback();
            }
        }
    }

    int now = 0, due = 0;
    bool running = false;
};

struct TipRig
{
    TipRig()
    {
        layer = &w.add (new TooltipLayer (w.theme), {});
        layer->setVisible (false);
        layer->setClock (&clock);
    }
    // Members are destroyed in reverse order, so the clock goes before the window that the layer
    // was added to. Detaching it first leaves the layer without a pointer to a dead clock.
    ~TipRig() { layer->setClock (nullptr); }

    juce::Component& target (juce::Rectangle<int> bounds) { return w.add (new juce::Component(), bounds); }

    ControlWindow w;
    FakeClock clock;
    TooltipLayer* layer = nullptr;
};

// The lookup key is itself German text, so a test that sees the English wording knows that a
// translation took place.
const juce::String ratioKey = "ratio: kompressionsverhaeltnis 1:1 bis 20:1";
} // namespace

TEST (TooltipLayer, showsAfter350MillisecondsAndHides120AfterLeaving)
{
    TipRig r;
    auto& target = r.target ({100, 100, 60, 60});

    r.layer->requestTip (target, ratioKey);
    r.clock.advance (*r.layer, 349);
    EXPECT_FALSE (r.layer->isVisible());
    r.clock.advance (*r.layer, 1);
    EXPECT_TRUE (r.layer->isVisible());
    EXPECT_EQ (r.layer->getShownText(), "ratio: compression ratio 1:1 to 20:1");
    EXPECT_EQ (r.layer->getLineCount(), 2); // a one-line tip counts two lines

    // Leaving at time 350 sets the hide for 470: the tip is still there at 469 and gone one
    // millisecond later.
    r.layer->hideSoon();
    r.clock.advance (*r.layer, 119);
    EXPECT_TRUE (r.layer->isVisible());
    r.clock.advance (*r.layer, 1);
    EXPECT_FALSE (r.layer->isVisible());

    // A short hover shows nothing.
    r.layer->requestTip (target, ratioKey);
    r.clock.advance (*r.layer, 200);
    // At 200 ms the show is still pending. Running on for 1000 ms passes the original due time of
    // 350 as well, which proves that hideSoon() cancelled the show.
    r.layer->hideSoon();
    r.clock.advance (*r.layer, 1000);
    EXPECT_FALSE (r.layer->isVisible());
}

TEST (TooltipLayer, movingToTheNextControlSwapsTheTextAtOnce)
{
    TipRig r;
    auto& first = r.target ({100, 100, 60, 60});
    auto& second = r.target ({200, 100, 60, 60});
    r.layer->requestTip (first, "one");
    r.clock.advance (*r.layer, 350);
    r.layer->hideSoon();
    r.clock.advance (*r.layer, 50);
    // The hide of the first tip is due at 470 and the request comes at 400. The second text must
    // replace the first without a new wait of 350 ms.
    r.layer->requestTip (second, "two");
    EXPECT_TRUE (r.layer->isVisible());
    EXPECT_EQ (r.layer->getShownText(), "two");
    // This runs well past 470, so a hide left over from the first control would show up here as a
    // vanished tip.
    r.clock.advance (*r.layer, 1000);
    EXPECT_TRUE (r.layer->isVisible());
}

TEST (TooltipLayer, helpModeShowsAtOnceAndTurningItOffHides)
{
    TipRig r;
    auto& target = r.target ({100, 100, 60, 60});
    r.layer->setHelpMode (true);
    r.layer->requestTip (target, ratioKey);
    EXPECT_TRUE (r.layer->isVisible());
    r.layer->setHelpMode (false);
    EXPECT_FALSE (r.layer->isVisible());
}

TEST (TooltipLayer, translatesWhenTheTipIsRequested)
{
    TipRig r;
    auto& target = r.target ({100, 100, 60, 60});
    r.layer->setHelpMode (true);
    r.layer->setLanguage (gui::i18n::Lang::german);
    r.layer->requestTip (target, ratioKey);
    EXPECT_EQ (r.layer->getShownText(),
               juce::String::fromUTF8 ("ratio: kompressionsverhältnis 1:1 bis 20:1"));
    // The language is read at the next request, hence the second requestTip(). A key without a
    // translation is shown as it is.
    r.layer->setLanguage (gui::i18n::Lang::turkish);
    r.layer->requestTip (target, "unknown key");
    EXPECT_EQ (r.layer->getShownText(), "unknown key");
}

TEST (TooltipLayer, placement)
{
    struct Row
    {
        juce::Rectangle<int> target;
        const char* what;
        int x, y; // expected; -1 = computed below
    };
    // The window is 480 x 360; a short tip box is (text width + 8 + 28) x 48.
    TipRig r;
    r.layer->setHelpMode (true);
    const juce::String text = "one";
    // The width is rounded up to whole pixels before the padding is added, and the layer must
    // round the same way for the exact comparison of bounds below.
    const int w = (int) std::ceil (gui::bodyFont (11.5f).getStringWidthFloat (text)) + 8 + 28;

    // The box goes 4 pixels below the target if it fits: 100 + 60 + 4 = 164. For the target at 320
    // it would end at 350 + 4 + 48 = 402, past 360, so it moves above, to 268. Sideways it is
    // centred and then kept 2 pixels inside the window. When neither side fits, y becomes 2.
    const Row rows[] = {
        {{200, 100, 60, 60}, "below, centred", 230 - w / 2, 164},
        {{200, 320, 60, 30}, "above at the bottom edge", 230 - w / 2, 320 - 48 - 4},
        {{0, 100, 10, 20}, "clamped at the left edge", 2, 124},
        {{470, 100, 10, 20}, "clamped at the right edge", 480 - w - 2, 124},
        {{200, 0, 60, 358}, "at the top when neither fits", 230 - w / 2, 2},
    };

    for (const auto& row : rows)
    {
        auto& target = r.target (row.target);
        r.layer->requestTip (target, text);
        EXPECT_EQ (r.layer->getBounds(), juce::Rectangle<int> (row.x, row.y, w, 48)) << row.what;
    }
}

TEST (TooltipLayer, longTipsWrapAt240Pixels)
{
    TipRig r;
    r.layer->setHelpMode (true);
    auto& target = r.target ({100, 100, 60, 60});
    const juce::String text =
        "sc filter: sidechain high-pass in the detector 20-500 Hz, 20 = off, and a little more";
    const int textWidth = (int) std::ceil (gui::bodyFont (11.5f).getStringWidthFloat (text));
    // With 8 pixels added, a text wider than 232 exceeds the 240 pixel line, so this guards the
    // premise of the test: in a narrower font the tip would not wrap at all.
    ASSERT_GT (textWidth, 232);

    r.layer->requestTip (target, text);
    EXPECT_EQ (r.layer->getWidth(), 268);
    // Integer division counts the full lines and the 1 adds the last one. A text 480 pixels wide
    // gives 488 / 240 + 1 = 3 lines and a height of 14 * 3 + 20 = 62. The width stays at 240 + 28.
    EXPECT_EQ (r.layer->getLineCount(), (textWidth + 8) / 240 + 1);
    EXPECT_EQ (r.layer->getHeight(), 14 * r.layer->getLineCount() + 20);
}

TEST (TooltipLayer, heldMouseButtonPostponesInStepsOf200Milliseconds)
{
    TipRig r;
    auto& target = r.target ({100, 100, 60, 60});
    const auto outside = juce::Point<float> (400.0f, 300.0f);

    r.layer->requestTip (target, ratioKey);
    // The button goes down away from the target, so a press anywhere in the window has to hold the
    // tip back.
    r.w.send (outside, true);
    r.clock.advance (*r.layer, 350);
    EXPECT_FALSE (r.layer->isVisible());
    r.clock.advance (*r.layer, 200);
    EXPECT_FALSE (r.layer->isVisible());
    // The checks at 350 and 550 both found the button down, so the next one is due at 750.
    // Releasing at 550 shows nothing by itself; the tip waits for that check.
    r.w.send (outside, false);
    r.clock.advance (*r.layer, 199);
    EXPECT_FALSE (r.layer->isVisible());
    r.clock.advance (*r.layer, 1);
    EXPECT_TRUE (r.layer->isVisible());
}

TEST (TooltipLayer, targetDestroyedWhilePendingCancelsTheTip)
{
    TipRig r;
    auto* target = &r.target ({100, 100, 60, 60});
    r.layer->requestTip (*target, ratioKey);
    // The pending request still refers to this component. The clock then runs past 350, so the
    // callback has to notice that its target is gone.
    delete target;
    r.clock.advance (*r.layer, 400);
    EXPECT_FALSE (r.layer->isVisible());
}

TEST (TooltipLayer, neverTakesTheMouseAndDrawsItsBox)
{
    TipRig r;
    auto& target = r.target ({100, 100, 60, 60});
    r.layer->setHelpMode (true);
    r.layer->requestTip (target, ratioKey);
    // Both start as true, so the false values below must come from the layer.
    bool takesClicks = true, childrenTakeClicks = true;
    r.layer->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTakeClicks);
    EXPECT_TRUE (r.layer->isAlwaysOnTop());

    // The sampled pixel lies near the left edge at half height, where the box background is
    // expected and not a glyph.
    const auto image = r.layer->createComponentSnapshot (r.layer->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (8, r.layer->getHeight() / 2), r.w.theme.controlBackground);
}
