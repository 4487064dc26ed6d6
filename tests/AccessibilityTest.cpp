/*
 * Opens the compressor's editor in a desktop window and checks what a screen reader and a keyboard
 * user get from it. AccessRig brings up the window, waits for the focus and sends keys through the
 * window's peer, while HostView counts what a host would be told about one parameter. The first
 * test flattens the tree of accessibility handlers into Element records and compares them with a
 * fixed table. The others drive controls through their handlers or by keys, then check parameter
 * values, host gestures, undo steps, focus and the focus ring. Focus and gesture ends arrive by
 * messages, so the tests pump the message loop between an action and the checks that depend on it.
 */
#include "EditorWindowRig.h"
#include "gui/EditorShell.h"
#include "gui/FocusRing.h"
#include "gui/GestureBurst.h"
#include "gui/Knob.h"
#include "gui/RoundToggle.h"
#include "gui/Toggle.h"
#include "gui/Translations.h"
#include "gui/ValueChip.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "plugins/compressor/Editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

using qv::plugins::qvcompressor::Editor;
namespace i18n = qv::gui::i18n;

namespace
{
// The typographic minus U+2212, which the editor's texts use for negative values. An expected text
// written with an ASCII hyphen would compare unequal.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

// Expected texts with umlauts or Turkish letters go through here, because juce::String's
// constructor from a plain char pointer takes ASCII and would not decode UTF-8 bytes.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The compressor's editor as a host opens it, on the desktop, with keys sent through its window. */
struct AccessRig : qv::test::EditorWindowRig
{
    // Tries for at most 250 rounds of 20 ms, about five seconds, and stops as soon as the editor
    // or one of its children has the focus. It does not fail when the focus never comes; the tests
    // find that out through focus().
    AccessRig()
    {
        // The window gets the system's focus a little later; until then a control's focus would
        // go back to the editor when it arrives.
        for (int i = 0; i < 250 && !editor->hasKeyboardFocus (true); ++i)
        {
            editor->grabKeyboardFocus();
            qv::test::pumpMessages (20);
        }
        // Gives focus messages that are still queued time to arrive before the test moves the
        // focus itself.
        qv::test::pumpMessages (50);
    }

    Editor& ed() { return *compressorEditor; }
    qv::core::StateManager& state() { return processor.getStateManager(); }

    // The id must exist: getParameter returns null for an unknown one, and the result is
    // dereferenced at once.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *state().apvts.getParameter (id);
    }

    // The value in the parameter's own unit: getValue is normalised to 0..1, so the threshold
    // comes back as −18 (dB), not as its place in the range.
    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    // Sets a value without opening a gesture, so a HostView that is listening counts a value but
    // no begin or end. The tests call it before they create one, which keeps the setup out of the
    // counts.
    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The parameter tree writes changed values into its state, and so into the undo manager, with
    // a delay. copyState forces that write first; without it a change made just before could be
    // missing from the count. The copy itself is not needed.
    int undoSteps()
    {
        (void) state().apvts.copyState();
        return state().undoManager.getUndoDescriptions().size();
    }

    // The key takes the route of a real one, from the window's peer to the focused component and
    // up through its parents, so the right control must have the focus beforehand. The short pump
    // lets work run that the key has posted.
    void press (int keyCode, juce::ModifierKeys mods = {})
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, mods, 0));
        qv::test::pumpMessages (5);
    }

    /** Gives a control the keyboard focus, once the window has it (the system may take a moment). */
    bool focus (juce::Component& c)
    {
        // Asks again in each round, since a request made before the window has the system's focus
        // may not hold. Passing false means that focus on a child of the control does not count.
        for (int i = 0; i < 250 && !c.hasKeyboardFocus (false); ++i)
        {
            c.grabKeyboardFocus();
            qv::test::pumpMessages (20);
        }
        return c.hasKeyboardFocus (false);
    }

    /** Whether focus comes to rest on a control by itself within a second (a loaded machine may
        deliver it a few messages later). */
    bool focusSettlesOn (juce::Component& c)
    {
        // Waits without asking for the focus; a grab here would hide a control that fails to get
        // its focus back by itself.
        for (int i = 0; i < 50 && !c.hasKeyboardFocus (false); ++i)
            qv::test::pumpMessages (20);
        return c.hasKeyboardFocus (false);
    }

    // Finds a front panel knob by its parameter's id, passing over knobs that have no parameter
    // attached.
    qv::gui::Knob& knob (const juce::String& id)
    {
        for (auto& k : ed().getFront().getKnobs())
            if (k->getParameter() != nullptr && k->getParameter()->getParameterID() == id)
                return *k;
        // There is no knob to return a reference to, so an unknown id ends the test with an
        // exception, which GoogleTest reports as a failure.
        throw std::runtime_error ("no knob");
    }
};

/** What the host sees of one parameter: its gestures and how many values it was sent. */
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the scope of the object decides which changes
    // are counted. The parameter is held by reference and must outlive it.
    explicit HostView (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, values = 0;
};

// Short names for the role column of the table. The two in capitals stand out in the printout, and
// the first test rejects UNSPECIFIED by this very text.
const char* roleName (juce::AccessibilityRole role)
{
    switch (role)
    {
        case juce::AccessibilityRole::button: return "button";
        case juce::AccessibilityRole::toggleButton: return "toggle button";
        case juce::AccessibilityRole::slider: return "slider";
        case juce::AccessibilityRole::staticText: return "text";
        case juce::AccessibilityRole::editableText: return "editable text";
        case juce::AccessibilityRole::list: return "list";
        case juce::AccessibilityRole::unspecified: return "UNSPECIFIED";
        case juce::AccessibilityRole::ignored: return "IGNORED";
        // A role without a name of its own still yields a text, which then fails the comparison
        // with the expected row instead of passing unnoticed.
        default: return "other";
    }
}

/** Every element a screen reader reaches from the editor, depth first in the tree's order. */
void collect (const juce::AccessibilityHandler& handler, std::vector<const juce::AccessibilityHandler*>& out)
{
    // Puts each parent before its children, which is the order the table expects. The handler
    // passed in first is not listed itself, and the pointers stay owned by their components.
    for (auto* child : handler.getChildren())
    {
        out.push_back (child);
        collect (*child, out);
    }
}

// One row of the table. The titles are indexed by the value of i18n::Lang (0 English, 1 German, 2
// Turkish), and the component is kept so that elements can be compared by identity.
struct Element
{
    juce::String role, title[3], value, focus;
    const juce::Component* component = nullptr;
};

// Reads role, value and focus place once, in the language the editor has on entry, then the titles
// in each of the three languages, and leaves the editor in English. The result is empty if the
// editor has no handler.
std::vector<Element> readTree (AccessRig& rig)
{
    auto* root = rig.editor->getAccessibilityHandler();
    if (root == nullptr)
        return {};

    std::vector<const juce::AccessibilityHandler*> handlers;
    collect (*root, handlers);

    const auto order = rig.ed().getFocusOrder();
    std::vector<Element> elements;
    for (auto* h : handlers)
    {
        Element e;
        e.component = &h->getComponent();
        e.role = roleName (h->getRole());
        if (auto* value = h->getValueInterface())
            e.value = value->getCurrentValueAsString();
        // For anything that can be checked, the state replaces whatever text the value interface
        // gave, so a switch reads "checked" or "not checked".
        if (h->getCurrentState().isCheckable())
            e.value = h->getCurrentState().isChecked() ? "checked" : "not checked";
        const auto at = std::find (order.begin(), order.end(), e.component);
        // The place in the Tab order counted from 1: the first control has distance 0 and gets
        // "1". Elements outside the order, such as the three windows, get "-".
        e.focus = at == order.end() ? "-" : juce::String ((int) (at - order.begin()) + 1);
        elements.push_back (e);
    }

    for (int lang = 0; lang < 3; ++lang)
    {
        // Titles are asked for anew after each switch. handlers[i] belongs to elements[i], so both
        // vectors must keep the same order and length.
        rig.ed().setLanguage (static_cast<i18n::Lang> (lang));
        for (size_t i = 0; i < handlers.size(); ++i)
            elements[i].title[lang] = handlers[i]->getTitle();
    }
    rig.ed().setLanguage (i18n::Lang::english);
    return elements;
}

// Prints what was found, for reading beside a failed comparison. printf counts bytes for its
// column widths, so rows with non-ASCII letters come out slightly narrower.
void printTable (const std::vector<Element>& elements)
{
    std::printf ("\n%-3s %-14s %-28s %-32s %-32s %-34s %s\n", "#", "role", "title (en)", "title (de)",
                 "title (tr)", "value", "focus");
    int n = 0;
    for (const auto& e : elements)
        std::printf ("%-3d %-14s %-28s %-32s %-32s %-34s %s\n", ++n, e.role.toRawUTF8(),
                     e.title[0].toRawUTF8(), e.title[1].toRawUTF8(), e.title[2].toRawUTF8(),
                     e.value.toRawUTF8(), e.focus.toRawUTF8());
    // Pushes the table out before the assertions that follow print their messages.
    std::fflush (stdout);
}
} // namespace

// Compares the whole tree with the table row by row, then checks both directions: each focusable
// control appears in the tree, and layers, scrim, corner, focus ring and bare sliders do not.
TEST (Accessibility, TheEditorsTreeNamesEveryControlInThreeLanguagesAndNothingDecorative)
{
    AccessRig rig;
    ASSERT_NE (rig.compressorEditor, nullptr);

    // Two changes and one undo: undo and redo are both available, the preset is modified.
    qv::gui::GestureBurst::setAsOneStep (rig.state(), rig.parameter ("threshold"), -20.0f);
    qv::gui::GestureBurst::setAsOneStep (rig.state(), rig.parameter ("ratio"), 6.0f);
    // Takes back the ratio only: the table expects 4.0:1 again, while the threshold stays at −20.0
    // dB and keeps the preset modified.
    rig.state().undoManager.undo();
    rig.ed().getHeaderBar().refresh();
    qv::test::pumpMessages (50);

    const auto elements = readTree (rig);
    printTable (elements);

    struct Row
    {
        const char* role;
        const char* english;
        const char* german;
        const char* turkish;
        juce::String value;
        const char* focus;
    };

    const juce::String db = " dB";
    // The rows follow the tree's order, so a control that moves in the editor must move here too.
    // The focus column runs from 1 to 18 and skips the three text windows. Some literals are split
    // in two because a hex escape swallows every hex digit after it: in "n\xc3\xa4" followed by
    // "chstes", the c would otherwise become part of the escape.
    const Row rows[] = {
        {"button", "previous preset", "vorheriges preset", "\xc3\xb6nceki preset", "", "1"},
        {"button", "preset default, modified", "preset default, ge\xc3\xa4ndert",
         "preset default, de\xc4\x9fi\xc5\x9ftirildi", "", "2"},
        {"button", "next preset",
         "n\xc3\xa4"
         "chstes preset",
         "sonraki preset", "", "3"},
        {"button", "compare slot a", "vergleichsplatz a",
         "kar\xc5\x9f\xc4\xb1la\xc5\x9ft\xc4\xb1rma yuvas\xc4\xb1 a", "", "4"},
        {"button", "compare slot b", "vergleichsplatz b",
         "kar\xc5\x9f\xc4\xb1la\xc5\x9ft\xc4\xb1rma yuvas\xc4\xb1 b", "", "5"},
        {"button", "undo",
         "r\xc3\xbc"
         "ckg\xc3\xa4ngig",
         "geri al", "", "6"},
        {"button", "redo", "wiederholen", "yinele", "", "7"},
        {"button", "help", "hilfe", "yard\xc4\xb1m", "", "8"},
        {"button", "settings", "einstellungen", "ayarlar", "", "9"},
        {"slider", "threshold", "schwelle", "e\xc5\x9fik", minus + "20.0 dB", "10"},
        {"slider", "ratio", "verh\xc3\xa4ltnis", "oran", "4.0:1", "11"},
        {"slider", "makeup", "aufholverst\xc3\xa4rkung", "telafi kazanc\xc4\xb1", "0.0 dB", "12"},
        {"slider", "attack", "ansprechzeit", "atak", "10 ms", "13"},
        {"slider", "release", "erholzeit", "b\xc4\xb1rakma", "150 ms", "14"},
        {"slider", "sc filter", "sidechain-filter", "sidechain filtresi", "off", "15"},
        {"text", "transfer curve", "kennlinie", "aktar\xc4\xb1m e\xc4\x9frisi",
         "threshold " + minus + "20.0 dB, ratio 4.0:1", "-"},
        {"text", "gain reduction", "pegelreduktion", "kazan\xc3\xa7 azaltma",
         "gain reduction 0.0 dB, maximum 0.0 dB", "-"},
        {"text", "meters", "pegelanzeige", "seviye g\xc3\xb6stergesi", "input silent, output silent", "-"},
        {"toggle button", "bypass", "bypass", "baypas", "not checked", "16"},
        {"toggle button", "auto makeup", "automatischer pegelausgleich", "otomatik telafi", "not checked",
         "17"},
        {"slider", "mix", "mischung", "kar\xc4\xb1\xc5\x9f\xc4\xb1m", "100 %", "18"},
    };

    // Must stop the test on a mismatch, because the loop below indexes rows with the position of
    // the element.
    ASSERT_EQ (elements.size(), std::size (rows));
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];
        const auto& row = rows[i];
        EXPECT_EQ (e.role, row.role) << i;
        EXPECT_EQ (e.title[0], utf8 (row.english)) << i;
        EXPECT_EQ (e.title[1], utf8 (row.german)) << i;
        EXPECT_EQ (e.title[2], utf8 (row.turkish)) << i;
        EXPECT_EQ (e.value, row.value) << i;
        EXPECT_EQ (e.focus, row.focus) << i;
    }

    // Every focusable control is in the tree; nothing that only decorates or holds others is.
    for (auto* c : rig.ed().getFocusOrder())
        EXPECT_TRUE (
            std::any_of (elements.begin(), elements.end(), [c] (auto& e) { return e.component == c; }))
            << c->getTitle();

    // A knob holds a juce::Slider of its own; if that appeared as well, a screen reader would meet
    // the same control twice.
    for (const auto& e : elements)
    {
        EXPECT_EQ (dynamic_cast<const qv::gui::EditorShell::Layer*> (e.component), nullptr);
        EXPECT_NE (e.component, &rig.ed().getScrim());
        EXPECT_NE (e.component, &rig.ed().getCorner());
        EXPECT_EQ (dynamic_cast<const qv::gui::FocusRing*> (e.component), nullptr);
        EXPECT_EQ (dynamic_cast<const juce::Slider*> (e.component), nullptr);
        EXPECT_NE (e.role, "UNSPECIFIED");
        EXPECT_TRUE (e.title[0].isNotEmpty());
    }

    // Knob descriptions are their tooltips in the editor's language.
    rig.ed().setLanguage (i18n::Lang::turkish);
    EXPECT_EQ (rig.knob ("ratio").getDescription(),
               utf8 ("ratio: s\xc4\xb1k\xc4\xb1\xc5\x9ft\xc4\xb1rma oran\xc4\xb1 1:1 ile 20:1"));
    EXPECT_EQ (rig.ed().getBottomBar().getBypassSwitch().getDescription(),
               utf8 ("bypass: sesi i\xc5\x9flemeden ge\xc3\xa7ir"));
    rig.ed().setLanguage (i18n::Lang::english);
    EXPECT_EQ (rig.ed().getFront().getValueChips().front()->getDescription(),
               "mix: parallel compression 0-100 %");
}

// Changes a knob the way a screen reader does, through its value interface, which works in the
// parameter's own unit. Each change must reach the host as one begin and one end, and must be
// undone in one step.
TEST (Accessibility, ASliderSetThroughItsHandlerIsOneHostGestureAndOneUndoStep)
{
    AccessRig rig;
    auto& threshold = rig.knob ("threshold");
    auto* handler = threshold.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_DOUBLE_EQ (value->getRange().getMinimumValue(), -60.0);
    EXPECT_DOUBLE_EQ (value->getRange().getMaximumValue(), 0.0);
    // The limits are whole numbers and compare exactly; the step of 0.1 comes from a float and
    // needs a tolerance.
    EXPECT_NEAR (value->getRange().getInterval(), 0.1, 1e-6);

    struct Case
    {
        const char* how;
        std::function<void()> set;
        float expected;
    };

    // The text case also shows that the parser accepts the typographic minus and the unit. The
    // last case asks for 20 dB above a range that ends at 0 and must land on 0.
    const Case cases[] = {
        {"number", [value] { value->setValue (-30.0); }, -30.0f},
        {"text with the unit", [value] { value->setValueAsString (minus + "12.5 dB"); }, -12.5f},
        {"number beyond the range", [value] { value->setValue (20.0); }, 0.0f},
    };

    for (const auto& c : cases)
    {
        const auto before = rig.plain ("threshold");
        // Taken before the change, and the count itself writes pending values to the undo manager,
        // so leftovers of an earlier case cannot be counted with this one.
        const auto steps = rig.undoSteps();
        HostView host (rig.parameter ("threshold"));
        c.set();
        qv::test::pumpMessages (20);

        EXPECT_NEAR (rig.plain ("threshold"), c.expected, 1e-3f) << c.how;
        EXPECT_EQ (host.begins, 1) << c.how;
        EXPECT_EQ (host.ends, 1) << c.how;
        EXPECT_EQ (rig.undoSteps(), steps + 1) << c.how;

        rig.state().undoManager.undo();
        EXPECT_NEAR (rig.plain ("threshold"), before, 1e-3f) << c.how;
        // Brings the new value back, so the cases build on each other: the second starts at −30
        // and goes to −12.5, the third starts at −12.5 and goes to 0.
        rig.state().undoManager.redo();
    }

    // The mix chip in the footer is a slider too.
    auto* mix = rig.ed().getFront().getValueChips().front()->getAccessibilityHandler();
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (mix->getValueInterface(), nullptr);
    mix->getValueInterface()->setValue (40.0);
    EXPECT_NEAR (rig.plain ("mix"), 40.0f, 1e-3f);
    EXPECT_EQ (mix->getValueInterface()->getCurrentValueAsString(), "40 %");
}

// Checks the size of each key's step first, then that presses in quick succession join into one
// gesture and one undo step, and last that Return and Escape open and close the knob's text entry.
TEST (Accessibility, KeysOnAKnobStepAsOneGestureAndOneUndoStepPerBurst)
{
    AccessRig rig;
    auto& knob = rig.knob ("threshold");
    ASSERT_TRUE (rig.focus (knob));

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* key;
        int code;
        juce::ModifierKeys mods;
        float from, expected;
    };

    // Arrows step by 0.1 dB, with shift by 0.01, and the page keys by 6. Home and End go to the
    // ends of the range, and Delete and Backspace to the default of −18. Steps stop at the limit:
    // page up from −3 gives 0, not 3.
    const Case cases[] = {
        {"up", juce::KeyPress::upKey, {}, -18.0f, -17.9f},
        {"right", juce::KeyPress::rightKey, {}, -18.0f, -17.9f},
        {"down", juce::KeyPress::downKey, {}, -18.0f, -18.1f},
        {"left", juce::KeyPress::leftKey, {}, -18.0f, -18.1f},
        {"shift+up", juce::KeyPress::upKey, shift, -18.0f, -17.99f},
        {"shift+down", juce::KeyPress::downKey, shift, -18.0f, -18.01f},
        {"page up", juce::KeyPress::pageUpKey, {}, -18.0f, -12.0f},
        {"page down", juce::KeyPress::pageDownKey, {}, -18.0f, -24.0f},
        {"page up near the top", juce::KeyPress::pageUpKey, {}, -3.0f, 0.0f},
        {"home", juce::KeyPress::homeKey, {}, -18.0f, -60.0f},
        {"end", juce::KeyPress::endKey, {}, -18.0f, 0.0f},
        {"delete", juce::KeyPress::deleteKey, {}, -33.0f, -18.0f},
        {"backspace", juce::KeyPress::backspaceKey, {}, -33.0f, -18.0f},
        {"up at the top", juce::KeyPress::upKey, {}, 0.0f, 0.0f},
    };

    for (const auto& c : cases)
    {
        rig.setPlain ("threshold", c.from);
        // Waits until the burst of the previous case has run out; otherwise this case's key would
        // join a gesture that is still open.
        qv::test::pumpMessages (qv::gui::GestureBurst::gapMs + 100);
        ASSERT_TRUE (rig.focus (knob)) << c.key; // a late system focus may have moved it
        rig.press (c.code, c.mods);
        // The tolerance must stay well below the finest step of 0.01, or a shifted arrow that did
        // nothing would pass.
        EXPECT_NEAR (rig.plain ("threshold"), c.expected, 1e-3f) << c.key;
    }
    qv::test::pumpMessages (qv::gui::GestureBurst::gapMs + 100);

    // A burst of five presses: one gesture, one undo step, undone at once.
    rig.setPlain ("threshold", -18.0f);
    // Counted after the value is set, so that the reset to −18 is not taken for a step of the
    // burst.
    const auto steps = rig.undoSteps();
    {
        HostView host (rig.parameter ("threshold"));
        for (int i = 0; i < 5; ++i)
            rig.press (juce::KeyPress::upKey);
        EXPECT_EQ (host.begins, 1);
        // Each press pumps only 5 ms, so the five follow each other within the burst's gap and the
        // gesture has not ended yet.
        EXPECT_EQ (host.ends, 0); // still running
        qv::test::pumpMessages (qv::gui::GestureBurst::gapMs + 200);
        EXPECT_EQ (host.ends, 1);
        EXPECT_EQ (host.values, 5);
    }
    // Five steps of 0.1 up from −18.0.
    EXPECT_NEAR (rig.plain ("threshold"), -17.5f, 1e-3f);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    rig.state().undoManager.undo();
    EXPECT_NEAR (rig.plain ("threshold"), -18.0f, 1e-3f);

    // Return opens the chip's text entry; Escape closes it and focus comes back to the knob.
    rig.press (juce::KeyPress::returnKey);
    ASSERT_NE (knob.getChip()->getEditor(), nullptr);
    EXPECT_TRUE (knob.getChip()->getEditor()->hasKeyboardFocus (false));
    rig.press (juce::KeyPress::escapeKey);
    qv::test::pumpMessages (20);
    EXPECT_EQ (knob.getChip()->getEditor(), nullptr);
    EXPECT_TRUE (rig.focusSettlesOn (knob));
}

// Walks once round all controls with Tab and compares each title, then checks that the ring
// appears for keys and goes away for the mouse. The setup repeats the first test's, so undo and
// redo are available and the preset's title says modified.
TEST (Accessibility, TabWalksTheControlsInReadingOrderAndTheRingShowsOnlyForTheKeyboard)
{
    AccessRig rig;
    auto& ed = rig.ed();
    qv::gui::GestureBurst::setAsOneStep (rig.state(), rig.parameter ("threshold"), -20.0f);
    qv::gui::GestureBurst::setAsOneStep (rig.state(), rig.parameter ("ratio"), 6.0f);
    rig.state().undoManager.undo();
    ed.getHeaderBar().refresh();

    // A click on the plain plate gives the editor the focus, and no control.
    rig.click (rig.pointIn (ed.getBody(), {320.0f, 250.0f}));
    EXPECT_TRUE (ed.hasKeyboardFocus (false));
    EXPECT_EQ (ed.getFocusRing().getMarked(), nullptr);

    // The 18 controls in the order of the first test's focus column, then the first one again:
    // after mix, Tab wraps round to the start.
    const char* expected[] = {"previous preset",
                              "preset default, modified",
                              "next preset",
                              "compare slot a",
                              "compare slot b",
                              "undo",
                              "redo",
                              "help",
                              "settings",
                              "threshold",
                              "ratio",
                              "makeup",
                              "attack",
                              "release",
                              "sc filter",
                              "bypass",
                              "auto makeup",
                              "mix",
                              "previous preset"};
    for (const auto* title : expected)
    {
        rig.press (juce::KeyPress::tabKey);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr) << title;
        EXPECT_EQ (focused->getTitle(), title);
        // The ring must mark the very component that has the focus, and its outline must not be
        // empty, or nothing would be drawn.
        EXPECT_EQ (ed.getFocusRing().getMarked(), focused) << title;
        EXPECT_FALSE (ed.getFocusRing().markPath().isEmpty()) << title;
    }

    // The walk ended on the first control, so one step back wraps round to the last.
    rig.press (juce::KeyPress::tabKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent()->getTitle(), "mix");

    // A mouse press hides the ring; the next Tab shows it again.
    rig.click (rig.pointIn (ed.getBody(), {320.0f, 250.0f}));
    EXPECT_EQ (ed.getFocusRing().getMarked(), nullptr);
    rig.press (juce::KeyPress::tabKey, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_NE (ed.getFocusRing().getMarked(), nullptr);

    // Clicking a knob turns it without taking focus, and shows no ring.
    auto& ratio = rig.knob ("ratio");
    const auto from = rig.centreOf (ratio.getSlider());
    rig.drag (from, {from.translated (0.0f, -10.0f), from.translated (0.0f, -20.0f)});
    EXPECT_FALSE (ratio.hasKeyboardFocus (false));
    EXPECT_EQ (ed.getFocusRing().getMarked(), nullptr);
}

// Works switches and buttons by keys alone. Space turns bypass on and Return turns it off again;
// then Space works the auto makeup toggle, and both keys open the preset panel that Escape closes.
TEST (Accessibility, SpaceAndReturnPressSwitchesAndButtonsAndEscapeClosesThePresetPanel)
{
    AccessRig rig;
    auto& ed = rig.ed();
    auto& power = ed.getBottomBar().getBypassSwitch();

    ASSERT_TRUE (rig.focus (power));
    const auto steps = rig.undoSteps();
    {
        HostView host (rig.parameter ("bypass"));
        rig.press (juce::KeyPress::spaceKey);
        qv::test::pumpMessages (50);
        // A switch's normalised value is 0 or 1, so one half separates on from off.
        EXPECT_GT (rig.parameter ("bypass").getValue(), 0.5f);
        EXPECT_TRUE (ed.getScrim().isVisible());
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
        EXPECT_TRUE (power.getAccessibilityHandler()->getCurrentState().isChecked());
    }
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    // Asks for the focus again before the next key, in case a late system message has moved it.
    ASSERT_TRUE (rig.focus (power));
    rig.press (juce::KeyPress::returnKey);
    qv::test::pumpMessages (50);
    EXPECT_LT (rig.parameter ("bypass").getValue(), 0.5f);

    auto& autoMakeup = *ed.getFront().getToggles().front();
    ASSERT_TRUE (rig.focus (autoMakeup));
    rig.press (juce::KeyPress::spaceKey);
    qv::test::pumpMessages (50);
    EXPECT_GT (rig.parameter ("autoMakeup").getValue(), 0.5f);

    auto& preset = ed.getHeaderBar().getPresetButton();
    ASSERT_TRUE (rig.focus (preset));
    rig.press (juce::KeyPress::returnKey);
    qv::test::pumpMessages (50);
    ASSERT_TRUE (ed.getPresetPanel().isVisible());
    ASSERT_NE (ed.getPresetPanel().nameEditor, nullptr);
    // Puts the focus inside the panel, so that Escape has to work from its text field.
    ASSERT_TRUE (rig.focus (*ed.getPresetPanel().nameEditor));
    rig.press (juce::KeyPress::escapeKey);
    qv::test::pumpMessages (20);
    EXPECT_FALSE (ed.getPresetPanel().isVisible());
    // Closing the panel has to hand the focus back to the button that opened it, so the test waits
    // here and does not ask for it.
    EXPECT_TRUE (rig.focusSettlesOn (preset));
    EXPECT_EQ (ed.getFocusRing().getMarked(), &preset);

    // Escape with focus on the preset name closes the panel too.
    rig.press (juce::KeyPress::spaceKey);
    qv::test::pumpMessages (50);
    // The panel was opened by Space without another call of focus(), so this also depends on the
    // button having kept the focus it got back.
    ASSERT_TRUE (ed.getPresetPanel().isVisible());
    rig.press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (ed.getPresetPanel().isVisible());
}

// Feeds known values to the meter windows, advances them by one step and compares the sentence
// each window gives as its value, in several languages.
TEST (Accessibility, WindowsReadTheirFeedsInWordsOnRequest)
{
    AccessRig rig;
    auto& ed = rig.ed();
    const auto& views = ed.getFront().getWindowViews();
    ASSERT_EQ (views.size(), 3u);
    auto& curve = *views[0];
    auto* gr = dynamic_cast<qv::gui::porzellan::GainReductionView*> (views[1].get());
    auto* meters = dynamic_cast<qv::gui::porzellan::LevelMetersView*> (views[2].get());
    ASSERT_NE (gr, nullptr);
    ASSERT_NE (meters, nullptr);

    // Gives a placeholder text when a handler or value interface is absent, so the comparison
    // fails with a readable message instead of following a null pointer.
    const auto readingOf = [] (juce::Component& c)
    {
        auto* h = c.getAccessibilityHandler();
        return h != nullptr && h->getValueInterface() != nullptr
                   ? h->getValueInterface()->getCurrentValueAsString()
                   : juce::String ("(none)");
    };

    auto& feed = rig.processor.getMeterFeed();
    const auto fromDb = [] (float db) { return juce::Decibels::decibelsToGain (db); };
    // Ten seconds ahead of the real clock, so the times handed to the views lie after those of any
    // tick made from the clock itself.
    const auto now = juce::Time::getMillisecondCounterHiRes() + 10000.0;

    rig.setPlain ("threshold", -18.0f);
    rig.setPlain ("ratio", 4.0f);
    // In the expected reading the first value appears as the gain reduction and the second as the
    // maximum.
    feed.gainReductionDb[0] = -6.2f;
    feed.gainReductionDb[1] = -10.8f;
    // Sets the view's clock 33 ms back, so that the tick after it covers one ordinary frame and
    // not the whole jump in time.
    gr->restartClock (now - 33.0);
    gr->tick (now);
    for (auto* tap : {&feed.input, &feed.output})
        for (int ch = 0; ch < 2; ++ch)
        {
            // The feed holds linear gains: −12 dB is about 0.251 and −9 dB about 0.355. The RMS
            // values differ from both peaks, so the expected text shows that the peaks are what is
            // read out.
            tap->peak[ch] = fromDb (tap == &feed.input ? -12.0f : -9.0f);
            tap->rms[ch] = fromDb (-20.0f);
        }
    meters->restartClock (now - 33.0);
    meters->tick (now);

    struct Case
    {
        i18n::Lang lang;
        juce::Component* view;
        juce::String expected;
    };
    const Case cases[] = {
        {i18n::Lang::english, &curve, "threshold " + minus + "18.0 dB, ratio 4.0:1"},
        {i18n::Lang::english, gr, "gain reduction " + minus + "6.2 dB, maximum " + minus + "10.8 dB"},
        {i18n::Lang::english, meters, "input " + minus + "12.0 dB, output " + minus + "9.0 dB"},
        {i18n::Lang::german, &curve,
         utf8 ("schwelle ") + minus + "18.0 dB, " + utf8 ("verh\xc3\xa4ltnis 4.0:1")},
        {i18n::Lang::german, gr, "pegelreduktion " + minus + "6.2 dB, maximum " + minus + "10.8 dB"},
        {i18n::Lang::turkish, meters,
         utf8 ("giri\xc5\x9f ") + minus + "12.0 dB, " + utf8 ("\xc3\xa7\xc4\xb1k\xc4\xb1\xc5\x9f ") + minus +
             "9.0 dB"},
    };

    for (const auto& c : cases)
    {
        // The values stay as they were fed; only the language changes between cases, so each
        // sentence must be put together when it is asked for.
        ed.setLanguage (c.lang);
        EXPECT_EQ (readingOf (*c.view), c.expected) << (int) c.lang;
        EXPECT_EQ (c.view->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
        EXPECT_TRUE (c.view->getAccessibilityHandler()->getValueInterface()->isReadOnly());
    }
    ed.setLanguage (i18n::Lang::english);

    // The curve follows the parameters at the moment it is asked.
    rig.setPlain ("ratio", 10.0f);
    // Neither a tick nor a pump comes between the change and the reading, so a text cached at the
    // last repaint would still say 4.0:1.
    EXPECT_EQ (readingOf (curve), "threshold " + minus + "18.0 dB, ratio 10.0:1");
}
