/*
 * Drives a complete editor in a real window and checks its layout, scale, language, skin, bypass,
 * preset panel, tooltips and logging. A test opens the editor through the fixture, acts on it with
 * simulated mouse input or by calling a header callback, lets the message loop run so that timers
 * and repaints can happen, and then looks at components, pixels, parameters or files. The
 * processor and the temporary settings folder outlive a single opening, so closing and opening
 * again shows what is carried over. A shell reference must not be used once its editor has been
 * closed.
 */
#include "ComponentPixels.h"
#include "DiagLogLines.h"
#include "ShellWindow.h"

#include "core/DiagLog.h"
#include "gui/GenericEditor.h"

#include <gtest/gtest.h>

using qv::gui::EditorShell;
using qv::gui::i18n::Lang;
using qv::test::pumpMessages;

namespace
{
// Fills its area with one colour and counts the calls, so a test can tell whether the shell
// painted it.
struct PlainFace : EditorShell::Face
{
    void paint (juce::Graphics& g, juce::Rectangle<int> area) override
    {
        ++paints;
        g.setColour (juce::Colours::orange);
        g.fillRect (area);
    }
    int paints = 0;
};

/** A skin that only puts a face over the background. */
EditorShell::Skin faceOnly (EditorShell::Face* face)
{
    EditorShell::Skin skin;
    // The skin keeps a plain pointer, so the caller's face must live until another skin has been
    // set.
    skin.face = face;
    return skin;
}

struct EditorShellTest : ::testing::Test, qv::test::ShellWindow
{
    // Written out by hand from the processor's maker and product names, so a change to where the
    // settings code puts the file fails these tests.
    juce::File scaleFile() const
    {
        return home.folder.getChildFile ("Qv Audio")
            .getChildFile ("QvCompressor")
            .getChildFile ("ui-scale.txt");
    }

    juce::File languageFile() const
    {
        return home.folder.getChildFile ("Qv Audio").getChildFile ("language.txt");
    }

    void writeScaleFile (const juce::String& text)
    {
        // Before the first editor has saved anything the folders are missing, so they are made
        // here.
        ASSERT_TRUE (scaleFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (scaleFile().replaceWithText (text, false, false, nullptr));
    }

    juce::Rectangle<int> windowSize() const { return editor->getLocalBounds(); }

    // The reference is taken from the cast without a check, so the processor must offer a bypass
    // parameter of this type. Its value runs from 0 to 1, and the tests count anything above 0.5
    // as on.
    juce::RangedAudioParameter& bypass()
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    }
};
} // namespace

TEST_F (EditorShellTest, OpensAtBaseSizeInEnglishAndWritesTheScaleSoonAfter)
{
    // Taken before opening, so the time needed to create the window counts towards the 500 ms
    // below.
    const auto openedFrom = juce::Time::getMillisecondCounter();
    auto& shell = open();

    EXPECT_EQ (windowSize(), juce::Rectangle<int> (640, 496));
    EXPECT_EQ (shell.getLanguage(), Lang::english);
    // Not written at once; a loaded machine (or a slow first window under Wine) may take longer
    // than the delay just to show the window, and then the file is rightly there already.
    if (juce::Time::getMillisecondCounter() - openedFrom < 500)
        EXPECT_FALSE (scaleFile().exists());

    // The extra 250 ms leave the timer room to fire late.
    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    EXPECT_EQ (scaleFile().loadFileAsString(), "1.0000");
}

TEST_F (EditorShellTest, CanvasIsLaidOutOnceAndScaledByOneTransform)
{
    auto& shell = open();

    // The three strips fill the base height without a gap: 56 + 396 + 44 = 496.
    EXPECT_EQ (shell.getHeaderBar().getBounds(), juce::Rectangle<int> (0, 0, 640, 56));
    EXPECT_EQ (shell.getBody().getBounds(), juce::Rectangle<int> (0, 56, 640, 396));
    EXPECT_EQ (shell.getBottomBar().getBounds(), juce::Rectangle<int> (0, 452, 640, 44));
    // Centred across the canvas, (640 - 290) / 2 = 175, and 6 below the header.
    EXPECT_EQ (shell.getPresetPanel().getBounds(), juce::Rectangle<int> (175, 62, 290, 260));
    EXPECT_FALSE (shell.getPresetPanel().isVisible());
    // The grip sits 2 pixels in from the right and bottom edges: 640 - 16 - 2 = 622 and 496 - 16 -
    // 2 = 478.
    EXPECT_EQ (shell.getCorner().getBounds(), juce::Rectangle<int> (622, 478, 16, 16));

    // Stacking: header, body, scrim, bottom bar, preset panel, focus ring, tooltip layer.
    auto* canvas = shell.getBody().getParentComponent();
    // Children are painted from index 0 upwards, so a later entry covers an earlier one.
    const juce::Component* expectedOrder[] = {
        &shell.getHeaderBar(),   &shell.getBody(),      &shell.getScrim(),       &shell.getBottomBar(),
        &shell.getPresetPanel(), &shell.getFocusRing(), &shell.getTooltipLayer()};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (canvas->getChildComponent (i), expectedOrder[i]) << i;

    // 1.5 times the base size. The children keep their base bounds and only the canvas transform
    // changes: the bottom bar's centre, 452 + 22 = 474 in canvas units, appears at 711 in the
    // window.
    editor->setSize (960, 744);
    EXPECT_EQ (shell.getBody().getBounds(), juce::Rectangle<int> (0, 56, 640, 396));
    EXPECT_EQ (centreOf (shell.getBottomBar()), juce::Point<float> (480.0f, 474.0f * 1.5f));
    EXPECT_FLOAT_EQ (processor.getStateManager().getEditorScale(), 1.5f);
    // The grip does not scale. It keeps its 16 pixels and its distance of 2 from the new edges,
    // 960 and 744.
    EXPECT_EQ (shell.getCorner().getBounds(), juce::Rectangle<int> (942, 726, 16, 16));
}

TEST_F (EditorShellTest, ScaleFileWinsOverTheProjectWithinItsBand)
{
    struct Row
    {
        const char* file;
        float projectScale;
        juce::Rectangle<int> expected;
    };
    // A file value just over the limit, 2.009, still counts and gives 200 %. With "0.5", "3" or
    // text that is no number the project's scale decides, so the second row of sizes comes from
    // 1.25 as 800 by 620.
    const Row rows[] = {
        {"1.5", 1.0f, {960, 744}}, {"2.009", 1.0f, {1280, 992}},  {"0.5", 1.25f, {800, 620}},
        {"3", 1.0f, {640, 496}},   {"rubbish", 1.5f, {960, 744}}, {"0.75", 2.0f, {480, 372}},
    };

    for (const auto& row : rows)
    {
        // The file has to be written before each opening, as the scale is read then, and closing
        // the previous editor has put its own scale into it.
        writeScaleFile (row.file);
        processor.getStateManager().setEditorScale (row.projectScale);
        open();
        EXPECT_EQ (windowSize(), row.expected) << row.file;
        close();
    }
}

TEST_F (EditorShellTest, MenuScaleSetsTheSizeTruncated)
{
    auto& shell = open();

    // At 1.13 the products are 723.2 and 560.48, and the fractions are dropped.
    const std::pair<float, juce::Rectangle<int>> rows[] = {
        {1.25f, {800, 620}}, {2.0f, {1280, 992}}, {1.13f, {723, 560}}, {1.0f, {640, 496}}};
    for (const auto& [scale, expected] : rows)
    {
        // Calls the header's callback directly, so no menu window has to be opened and clicked.
        shell.getHeaderBar().onScaleChosen (scale);
        EXPECT_EQ (windowSize(), expected) << scale;
    }
}

TEST_F (EditorShellTest, CornerDragKeepsTheAspectAndWritesTheScaleOnceAfterTheLastResize)
{
    auto& shell = open();
    // Lets the write that follows opening happen first. Otherwise it could not be told apart from
    // the one the drag causes.
    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    ASSERT_EQ (scaleFile().loadFileAsString(), "1.0000");

    const auto grip = centreOf (shell.getCorner());
    // Several steps in one drag give several resizes, and their offsets do not match the aspect
    // ratio, so the shell has to correct them.
    drag (grip, {grip + juce::Point<float> (40, 10), grip + juce::Point<float> (100, 60),
                 grip + juce::Point<float> (160, 124)});

    const auto size = windowSize();
    EXPECT_GT (size.getWidth(), 640);
    // Width and height are whole pixels, so the ratio can only be met approximately.
    EXPECT_NEAR ((double) size.getWidth() / size.getHeight(), 640.0 / 496.0, 0.01);
    EXPECT_EQ (scaleFile().loadFileAsString(), "1.0000"); // not yet: the write waits for quiet

    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    // The scale comes from the width: 800 pixels would give 800 / 640 and the text "1.2500",
    // always with four decimals.
    const auto expected = juce::String ((float) size.getWidth() / 640.0f, 4);
    EXPECT_EQ (scaleFile().loadFileAsString(), expected);
    EXPECT_EQ (expected.fromFirstOccurrenceOf (".", false, false).length(), 4);

    // Dragging far beyond the limits stops at 200 %.
    const auto grip2 = centreOf (shell.getCorner());
    // Uses the grip's new position, since the first drag moved the corner along with the window.
    drag (grip2, {grip2 + juce::Point<float> (2000, 2000)});
    EXPECT_EQ (windowSize(), juce::Rectangle<int> (1280, 992));
}

TEST_F (EditorShellTest, ScaleIsWrittenAgainOnClose)
{
    open();
    // 800 / 640 = 1.25. No messages are pumped between this and closing, so the delayed write
    // cannot have run and the text in the file must come from closing.
    editor->setSize (800, 620);
    close(); // before the debounce has run out
    EXPECT_EQ (scaleFile().loadFileAsString(), "1.2500");

    open();
    EXPECT_EQ (windowSize(), juce::Rectangle<int> (800, 620));
}

TEST_F (EditorShellTest, LanguageIsReadAtOpeningAndWrittenWhenChosen)
{
    auto& shell = open();
    EXPECT_EQ (shell.getLanguage(), Lang::english);

    // The file is checked right after the callback without pumping messages, so the language,
    // unlike the scale, has to be written at once.
    shell.getHeaderBar().onLanguageChosen (Lang::german);
    EXPECT_EQ (languageFile().loadFileAsString(), "de");
    EXPECT_EQ (shell.getHeaderBar().getLanguage(), Lang::german);
    EXPECT_EQ (shell.getTooltipLayer().getLanguage(), Lang::german);
    close();

    // Changed while no editor is open, so the next opening has to read the file again. Capitals
    // and the line end are accepted.
    ASSERT_TRUE (languageFile().replaceWithText ("TR\r\n", false, false, nullptr));
    auto& reopened = open();
    EXPECT_EQ (reopened.getLanguage(), Lang::turkish);
    EXPECT_EQ (reopened.getHeaderBar().getLanguage(), Lang::turkish);
}

TEST_F (EditorShellTest, ScrimStackingFollowsTheFace)
{
    auto& shell = open();
    auto* canvas = shell.getScrim().getParentComponent();
    PlainFace face;

    struct Row
    {
        EditorShell::Face* face;
        juce::Rectangle<int> bounds;
        juce::Component* justAbove;
    };
    // Without a face the scrim covers just the body and lies directly under the bottom bar. With
    // one it covers the whole canvas and moves above the bottom bar, directly under the preset
    // panel. The last row checks that removing the face undoes both.
    const Row rows[] = {{nullptr, {0, 56, 640, 396}, &shell.getBottomBar()},
                        {&face, {0, 0, 640, 496}, &shell.getPresetPanel()},
                        {nullptr, {0, 56, 640, 396}, &shell.getBottomBar()}};

    for (const auto& row : rows)
    {
        shell.setSkin (faceOnly (row.face));
        EXPECT_EQ (shell.getScrim().getBounds(), row.bounds);
        // Directly above means the next higher child index, so nothing may lie between the two.
        EXPECT_EQ (canvas->getIndexOfChildComponent (&shell.getScrim()) + 1,
                   canvas->getIndexOfChildComponent (row.justAbove));
    }

    shell.setSkin (faceOnly (&face));
    // Painting happens from the message loop, so the count cannot rise before messages have run.
    pumpMessages (50);
    EXPECT_GT (face.paints, 0);
    // The face is a local and dies before the editor, which belongs to the fixture. The skin must
    // let go of it here, or a later paint would call a dead object.
    shell.setSkin ({});
}

TEST_F (EditorShellTest, SkinSetsTheScrimColourTheGripAndTheFocusRingInk)
{
    auto& shell = open();

    // A colour as the snapshots hold it (premultiplied and back).
    const auto stored = [] (juce::Colour colour)
    {
        // ARGB images hold colours multiplied by their alpha, and rounding loses a little on the
        // way back: red 62 at alpha 76 is stored as about 18 and read as about 60. Sending the
        // expected colour through the same steps makes an exact comparison possible.
        juce::Image image (juce::Image::ARGB, 1, 1, true);
        juce::Graphics (image).fillAll (colour);
        return image.getPixelAt (0, 0);
    };
    const auto drawsSomething = [] (juce::Component& c) { return ! qv::test::drawsNothing (c); };

    EditorShell::Skin dressed;
    dressed.scrimColour = juce::Colour (0x4C3E6B5Eu);
    dressed.drawGrip = false;
    dressed.focusRingColour = juce::Colour (0xFF3A4650u);

    struct Row
    {
        const char* what;
        EditorShell::Skin skin;
        juce::Colour scrim;
        bool grip;
        juce::Colour ring;
    };
    // The plain skin comes again after the dressed one, so a value that stuck from the previous
    // skin would be noticed.
    const Row rows[] = {
        {"own look", {}, shell.theme.backgroundTranslucent, true, juce::Colour (0xff2b2a28u)},
        {"dressed", dressed, juce::Colour (0x4C3E6B5Eu), false, juce::Colour (0xFF3A4650u)},
        {"own look again", {}, shell.theme.backgroundTranslucent, true, juce::Colour (0xff2b2a28u)},
    };

    for (const auto& row : rows)
    {
        shell.setSkin (row.skin);
        auto& scrim = shell.getScrim();
        // A snapshot paints the component itself, so the scrim does not have to be showing and
        // nothing behind it mixes into the pixel.
        const auto scrimImage = scrim.createComponentSnapshot (scrim.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (scrimImage.getPixelAt (10, 10), stored (row.scrim)) << row.what;
        EXPECT_EQ (drawsSomething (shell.getCorner()), row.grip) << row.what;
        EXPECT_EQ (shell.getFocusRing().colour, row.ring) << row.what;
    }
}

TEST_F (EditorShellTest, BypassShowsTheScrimAndTheSwitchStaysClickable)
{
    auto& shell = open();
    PlainFace face;

    // Both cases matter: without a face the scrim is stacked below the bottom bar, with one it
    // lies over the switch, and then clicks have to pass through it.
    for (auto* installed :
         {static_cast<EditorShell::Face*> (nullptr), static_cast<EditorShell::Face*> (&face)})
    {
        shell.setSkin (faceOnly (installed));
        // Each round ends with bypass off again, which the next round relies on.
        ASSERT_LT (bypass().getValue(), 0.5f);
        EXPECT_FALSE (shell.getScrim().isVisible());

        click (centreOf (shell.getBottomBar().getBypassSwitch()));
        EXPECT_GT (bypass().getValue(), 0.5f);
        EXPECT_TRUE (shell.getScrim().isVisible());

        // The scrim lies over the controls but never takes their clicks.
        click (centreOf (shell.getBottomBar().getBypassSwitch()));
        EXPECT_LT (bypass().getValue(), 0.5f);
        EXPECT_FALSE (shell.getScrim().isVisible());
    }
    // Takes the local face out of the shell before it is destroyed.
    shell.setSkin ({});

    // The scrim follows the parameter from the start.
    bypass().setValueNotifyingHost (1.0f);
    close();
    // The processor keeps its parameter while the editor is closed, so the new scrim has to take
    // its state from the value at opening and not wait for a change.
    EXPECT_TRUE (open().getScrim().isVisible());
}

TEST_F (EditorShellTest, PresetPanelClosesOnClicksOutsideItAndTheHeader)
{
    auto& shell = open();
    // The knobs belong to the generic editor, not to the shell, hence the cast. The check for an
    // empty list protects the call to back() in the table below.
    auto* generic = dynamic_cast<qv::gui::GenericEditor*> (&shell);
    ASSERT_NE (generic, nullptr);
    ASSERT_FALSE (generic->getKnobs().empty());

    auto& panel = shell.getPresetPanel();
    struct Row
    {
        const char* where;
        juce::Point<float> position;
        bool staysOpen;
    };
    // The positions are worked out once, while the panel is still hidden; they stay valid because
    // the window is not resized.
    const Row rows[] = {
        {"inside the panel", pointIn (panel, {4.0f, 4.0f}), true},
        {"the panel's name field", pointIn (panel, {79.0f, 235.0f}), true}, // exists while shown
        {"the header's title", pointIn (shell.getHeaderBar(), {60.0f, 28.0f}), true},
        {"a knob", centreOf (*generic->getKnobs().back()), false},
        {"the bottom bar", pointIn (shell.getBottomBar(), {300.0f, 22.0f}), false},
        {"the empty body", pointIn (shell.getBody(), {630.0f, 390.0f}), false},
    };

    for (const auto& row : rows)
    {
        click (centreOf (shell.getHeaderBar().getPresetButton()));
        ASSERT_TRUE (panel.isVisible()) << row.where;

        click (row.position);
        EXPECT_EQ (panel.isVisible(), row.staysOpen) << row.where;

        // A row that leaves the panel open closes it with the button, so the next row's click on
        // that button opens it rather than closing it.
        if (panel.isVisible())
            click (centreOf (shell.getHeaderBar().getPresetButton())); // the preset box toggles it closed
        EXPECT_FALSE (panel.isVisible()) << row.where;
    }
}

TEST_F (EditorShellTest, HoveringAControlWithATipShowsItAfterTheDelay)
{
    auto& shell = open();
    auto& toggle = shell.getBottomBar().getBypassSwitch();

    // The pointer starts over the empty body, so that moving onto the switch counts as entering it
    // and starts the delay.
    moveTo (pointIn (shell.getBody(), {320.0f, 200.0f}));
    moveTo (centreOf (toggle));
    pumpMessages (100);
    EXPECT_FALSE (shell.getTooltipLayer().isVisible());

    // Comes on top of the 100 ms already waited; the extra 150 ms allow for a late timer.
    pumpMessages (qv::gui::TooltipLayer::showDelayMs + 150);
    EXPECT_TRUE (shell.getTooltipLayer().isVisible());
    EXPECT_EQ (shell.getTooltipLayer().getShownText(), "bypass: plugin klanglos durchschleifen");

    moveTo (pointIn (shell.getBody(), {320.0f, 200.0f}));
    pumpMessages (qv::gui::TooltipLayer::hideDelayMs + 150);
    EXPECT_FALSE (shell.getTooltipLayer().isVisible());

    // The help button flips help mode.
    click (centreOf (shell.getHeaderBar().getHelpButton()));
    // Help mode is a toggle, so the second click has to switch it off again.
    EXPECT_TRUE (shell.getTooltipLayer().isHelpMode());
    click (centreOf (shell.getHeaderBar().getHelpButton()));
    EXPECT_FALSE (shell.getTooltipLayer().isHelpMode());
}

TEST_F (EditorShellTest, OpeningAndClosingAreCountedLoggedAndTheInterfaceBeats)
{
    auto& log = qv::core::DiagLog::get();
    // The log is shared by the whole process, so counts are compared with the number found here
    // and not with zero.
    const auto before = log.getOpenEditors();

    // A second window with its own processor, which shows that editors of different processors go
    // into one count.
    qv::test::ShellWindow second;
    open();
    EXPECT_EQ (log.getOpenEditors(), before + 1);
    second.open();
    EXPECT_EQ (log.getOpenEditors(), before + 2);

    const auto beat = log.getUiBeatMs();
    // Runs a little longer than one beat interval, so at least one beat should fall inside it.
    pumpMessages (EditorShell::uiBeatIntervalMs + 200);
    EXPECT_GT (log.getUiBeatMs(), beat);

    second.close();
    EXPECT_EQ (log.getOpenEditors(), before + 1);
    close();
    EXPECT_EQ (log.getOpenEditors(), before);

    // Without a writable application-data folder the process log stays silent.
    if (log.isLogOpen())
    {
        const auto messages = qv::test::messagesOf (log.getLogFile());
        // OPEN is followed by two spaces and CLOSE by one, and the comparison is exact. With no
        // editor open before, the three lines end in 1, 2 and 1.
        const auto opened = juce::String ("editor OPEN  (now ") + juce::String (before + 1) + ")";
        const auto openedTwice = juce::String ("editor OPEN  (now ") + juce::String (before + 2) + ")";
        const auto closedOne = juce::String ("editor CLOSE (now ") + juce::String (before + 1) + ")";
        // Searches from the end because earlier tests in the same process may have logged the same
        // text. The last match is the one from this test.
        auto at = messages.size() - 1;
        while (at >= 0 && messages[at] != openedTwice)
            --at;
        // At least one message must come before the match, as the first opening was logged
        // earlier.
        ASSERT_GE (at, 1);

        // The editor lines in order (other threads' lines may come between them).
        auto previous = at - 1;
        while (previous >= 0 && !messages[previous].startsWith ("editor "))
            --previous;
        ASSERT_GE (previous, 0);
        EXPECT_EQ (messages[previous], opened);
        // The search starts at the second opening and returns -1 if nothing is found, so a missing
        // line fails as well.
        EXPECT_GT (messages.indexOf (closedOne, false, at), at);
    }
}

TEST_F (EditorShellTest, FontsStayLoadedByTheProcessorAcrossOpenings)
{
    EXPECT_EQ (processor.typefaceHold, nullptr);
    open();
    // The first opening fills the hold. It belongs to the processor, so closing the editor does
    // not release it, and the second opening must find the same one instead of making another.
    ASSERT_NE (processor.typefaceHold, nullptr);
    const auto hold = processor.typefaceHold;
    close();
    open();
    EXPECT_EQ (processor.typefaceHold, hold);
}

TEST_F (EditorShellTest, SettingsButtonOpensTheMenuBelowIt)
{
    auto& shell = open();

    // A menu stays open only while a window of the process has the system's focus, as the host's
    // window has when a user clicks into it; the test window gets it a little after it opens.
    for (int i = 0; i < 50 && !juce::Process::isForegroundProcess(); ++i)
    {
        // Asks again every 20 ms, for up to about a second, because the system grants the focus in
        // its own time.
        shell.grabKeyboardFocus();
        pumpMessages (20);
    }
    // Stops here if the focus never came. The menu would close by itself and the failure below
    // would wrongly point at the button.
    ASSERT_TRUE (juce::Process::isForegroundProcess());
    click (centreOf (shell.getHeaderBar().getSettingsButton()));
    pumpMessages (100);

    // The menu is a window of its own; it opened when there is one to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Gives the dismissed menu time to go away. The second call then reports that none is left,
    // which also keeps it from reaching into later tests.
    pumpMessages (50);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}
