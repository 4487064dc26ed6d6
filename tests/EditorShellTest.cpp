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

struct EditorShellTest : ::testing::Test, qv::test::ShellWindow
{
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
        ASSERT_TRUE (scaleFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (scaleFile().replaceWithText (text, false, false, nullptr));
    }

    juce::Rectangle<int> windowSize() const { return editor->getLocalBounds(); }

    juce::RangedAudioParameter& bypass()
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getBypassParameter());
    }
};
} // namespace

TEST_F (EditorShellTest, OpensAtBaseSizeInEnglishAndWritesTheScaleSoonAfter)
{
    const auto openedFrom = juce::Time::getMillisecondCounter();
    auto& shell = open();

    EXPECT_EQ (windowSize(), juce::Rectangle<int> (640, 496));
    EXPECT_EQ (shell.getLanguage(), Lang::english);
    // Not written at once; a loaded machine (or a slow first window under Wine) may take longer
    // than the delay just to show the window, and then the file is rightly there already.
    if (juce::Time::getMillisecondCounter() - openedFrom < 500)
        EXPECT_FALSE (scaleFile().exists());

    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    EXPECT_EQ (scaleFile().loadFileAsString(), "1.0000");
}

TEST_F (EditorShellTest, CanvasIsLaidOutOnceAndScaledByOneTransform)
{
    auto& shell = open();

    EXPECT_EQ (shell.headerBar.getBounds(), juce::Rectangle<int> (0, 0, 640, 56));
    EXPECT_EQ (shell.body.getBounds(), juce::Rectangle<int> (0, 56, 640, 396));
    EXPECT_EQ (shell.bottomBar.getBounds(), juce::Rectangle<int> (0, 452, 640, 44));
    EXPECT_EQ (shell.presetPanel.getBounds(), juce::Rectangle<int> (175, 62, 290, 260));
    EXPECT_FALSE (shell.presetPanel.isVisible());
    EXPECT_EQ (shell.corner->getBounds(), juce::Rectangle<int> (622, 478, 16, 16));

    // Stacking: header, body, scrim, bottom bar, preset panel, focus ring, tooltip layer.
    auto* canvas = shell.body.getParentComponent();
    const juce::Component* expectedOrder[] = {&shell.headerBar,   &shell.body,        &shell.scrim,
                                              &shell.bottomBar,   &shell.presetPanel, &shell.focusRing,
                                              &shell.tooltipLayer};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (canvas->getChildComponent (i), expectedOrder[i]) << i;

    editor->setSize (960, 744);
    EXPECT_EQ (shell.body.getBounds(), juce::Rectangle<int> (0, 56, 640, 396));
    EXPECT_EQ (centreOf (shell.bottomBar), juce::Point<float> (480.0f, 474.0f * 1.5f));
    EXPECT_FLOAT_EQ (processor.getStateManager().getEditorScale(), 1.5f);
    EXPECT_EQ (shell.corner->getBounds(), juce::Rectangle<int> (942, 726, 16, 16));
}

TEST_F (EditorShellTest, ScaleFileWinsOverTheProjectWithinItsBand)
{
    struct Row
    {
        const char* file;
        float projectScale;
        juce::Rectangle<int> expected;
    };
    const Row rows[] = {
        {"1.5", 1.0f, {960, 744}}, {"2.009", 1.0f, {1280, 992}},  {"0.5", 1.25f, {800, 620}},
        {"3", 1.0f, {640, 496}},   {"rubbish", 1.5f, {960, 744}}, {"0.75", 2.0f, {480, 372}},
    };

    for (const auto& row : rows)
    {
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

    const std::pair<float, juce::Rectangle<int>> rows[] = {
        {1.25f, {800, 620}}, {2.0f, {1280, 992}}, {1.13f, {723, 560}}, {1.0f, {640, 496}}};
    for (const auto& [scale, expected] : rows)
    {
        shell.headerBar.onScaleChosen (scale);
        EXPECT_EQ (windowSize(), expected) << scale;
    }
}

TEST_F (EditorShellTest, CornerDragKeepsTheAspectAndWritesTheScaleOnceAfterTheLastResize)
{
    auto& shell = open();
    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    ASSERT_EQ (scaleFile().loadFileAsString(), "1.0000");

    const auto grip = centreOf (*shell.corner);
    drag (grip, {grip + juce::Point<float> (40, 10), grip + juce::Point<float> (100, 60),
                 grip + juce::Point<float> (160, 124)});

    const auto size = windowSize();
    EXPECT_GT (size.getWidth(), 640);
    EXPECT_NEAR ((double) size.getWidth() / size.getHeight(), 640.0 / 496.0, 0.01);
    EXPECT_EQ (scaleFile().loadFileAsString(), "1.0000"); // not yet: the write waits for quiet

    pumpMessages (EditorShell::scaleSaveDelayMs + 250);
    const auto expected = juce::String ((float) size.getWidth() / 640.0f, 4);
    EXPECT_EQ (scaleFile().loadFileAsString(), expected);
    EXPECT_EQ (expected.fromFirstOccurrenceOf (".", false, false).length(), 4);

    // Dragging far beyond the limits stops at 200 %.
    const auto grip2 = centreOf (*shell.corner);
    drag (grip2, {grip2 + juce::Point<float> (2000, 2000)});
    EXPECT_EQ (windowSize(), juce::Rectangle<int> (1280, 992));
}

TEST_F (EditorShellTest, ScaleIsWrittenAgainOnClose)
{
    open();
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

    shell.headerBar.onLanguageChosen (Lang::german);
    EXPECT_EQ (languageFile().loadFileAsString(), "de");
    EXPECT_EQ (shell.headerBar.language, Lang::german);
    EXPECT_EQ (shell.tooltipLayer.getLanguage(), Lang::german);
    close();

    ASSERT_TRUE (languageFile().replaceWithText ("TR\r\n", false, false, nullptr));
    auto& reopened = open();
    EXPECT_EQ (reopened.getLanguage(), Lang::turkish);
    EXPECT_EQ (reopened.headerBar.language, Lang::turkish);
}

TEST_F (EditorShellTest, ScrimStackingFollowsTheFace)
{
    auto& shell = open();
    auto* canvas = shell.scrim.getParentComponent();
    PlainFace face;

    struct Row
    {
        EditorShell::Face* face;
        juce::Rectangle<int> bounds;
        juce::Component* justAbove;
    };
    const Row rows[] = {{nullptr, {0, 56, 640, 396}, &shell.bottomBar},
                        {&face, {0, 0, 640, 496}, &shell.presetPanel},
                        {nullptr, {0, 56, 640, 396}, &shell.bottomBar}};

    for (const auto& row : rows)
    {
        shell.setFace (row.face);
        EXPECT_EQ (shell.scrim.getBounds(), row.bounds);
        EXPECT_EQ (canvas->getIndexOfChildComponent (&shell.scrim) + 1,
                   canvas->getIndexOfChildComponent (row.justAbove));
    }

    shell.setFace (&face);
    pumpMessages (50);
    EXPECT_GT (face.paints, 0);
    shell.setFace (nullptr);
}

TEST_F (EditorShellTest, BypassShowsTheScrimAndTheSwitchStaysClickable)
{
    auto& shell = open();
    PlainFace face;

    for (auto* installed :
         {static_cast<EditorShell::Face*> (nullptr), static_cast<EditorShell::Face*> (&face)})
    {
        shell.setFace (installed);
        ASSERT_LT (bypass().getValue(), 0.5f);
        EXPECT_FALSE (shell.scrim.isVisible());

        click (centreOf (*shell.bottomBar.bypassToggle));
        EXPECT_GT (bypass().getValue(), 0.5f);
        EXPECT_TRUE (shell.scrim.isVisible());

        // The scrim lies over the controls but never takes their clicks.
        click (centreOf (*shell.bottomBar.bypassToggle));
        EXPECT_LT (bypass().getValue(), 0.5f);
        EXPECT_FALSE (shell.scrim.isVisible());
    }
    shell.setFace (nullptr);

    // The scrim follows the parameter from the start.
    bypass().setValueNotifyingHost (1.0f);
    close();
    EXPECT_TRUE (open().scrim.isVisible());
}

TEST_F (EditorShellTest, PresetPanelClosesOnClicksOutsideItAndTheHeader)
{
    auto& shell = open();
    auto* generic = dynamic_cast<qv::gui::GenericEditor*> (&shell);
    ASSERT_NE (generic, nullptr);
    ASSERT_FALSE (generic->getKnobs().empty());

    auto& panel = shell.presetPanel;
    struct Row
    {
        const char* where;
        juce::Point<float> position;
        bool staysOpen;
    };
    const Row rows[] = {
        {"inside the panel", pointIn (panel, {4.0f, 4.0f}), true},
        {"the panel's name field", pointIn (panel, {79.0f, 235.0f}), true}, // exists while shown
        {"the header's title", pointIn (shell.headerBar, {60.0f, 28.0f}), true},
        {"a knob", centreOf (*generic->getKnobs().back()), false},
        {"the bottom bar", pointIn (shell.bottomBar, {300.0f, 22.0f}), false},
        {"the empty body", pointIn (shell.body, {630.0f, 390.0f}), false},
    };

    for (const auto& row : rows)
    {
        click (centreOf (shell.headerBar.presetButton));
        ASSERT_TRUE (panel.isVisible()) << row.where;

        click (row.position);
        EXPECT_EQ (panel.isVisible(), row.staysOpen) << row.where;

        if (panel.isVisible())
            click (centreOf (shell.headerBar.presetButton)); // the preset box toggles it closed
        EXPECT_FALSE (panel.isVisible()) << row.where;
    }
}

TEST_F (EditorShellTest, HoveringAControlWithATipShowsItAfterTheDelay)
{
    auto& shell = open();
    auto& toggle = *shell.bottomBar.bypassToggle;

    moveTo (pointIn (shell.body, {320.0f, 200.0f}));
    moveTo (centreOf (toggle));
    pumpMessages (100);
    EXPECT_FALSE (shell.tooltipLayer.isVisible());

    pumpMessages (qv::gui::TooltipLayer::showDelayMs + 150);
    EXPECT_TRUE (shell.tooltipLayer.isVisible());
    EXPECT_EQ (shell.tooltipLayer.getShownText(), "bypass: plugin klanglos durchschleifen");

    moveTo (pointIn (shell.body, {320.0f, 200.0f}));
    pumpMessages (qv::gui::TooltipLayer::hideDelayMs + 150);
    EXPECT_FALSE (shell.tooltipLayer.isVisible());

    // The help button flips help mode.
    click (centreOf (shell.headerBar.helpButton));
    EXPECT_TRUE (shell.tooltipLayer.isHelpMode());
    click (centreOf (shell.headerBar.helpButton));
    EXPECT_FALSE (shell.tooltipLayer.isHelpMode());
}

TEST_F (EditorShellTest, OpeningAndClosingAreCountedLoggedAndTheInterfaceBeats)
{
    auto& log = qv::core::DiagLog::get();
    const auto before = log.getOpenEditors();

    qv::test::ShellWindow second;
    open();
    EXPECT_EQ (log.getOpenEditors(), before + 1);
    second.open();
    EXPECT_EQ (log.getOpenEditors(), before + 2);

    const auto beat = log.getUiBeatMs();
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
        const auto opened = juce::String ("editor OPEN  (now ") + juce::String (before + 1) + ")";
        const auto openedTwice = juce::String ("editor OPEN  (now ") + juce::String (before + 2) + ")";
        const auto closedOne = juce::String ("editor CLOSE (now ") + juce::String (before + 1) + ")";
        auto at = messages.size() - 1;
        while (at >= 0 && messages[at] != openedTwice)
            --at;
        ASSERT_GE (at, 1);

        // The editor lines in order (other threads' lines may come between them).
        auto previous = at - 1;
        while (previous >= 0 && !messages[previous].startsWith ("editor "))
            --previous;
        ASSERT_GE (previous, 0);
        EXPECT_EQ (messages[previous], opened);
        EXPECT_GT (messages.indexOf (closedOne, false, at), at);
    }
}

TEST_F (EditorShellTest, FontsStayLoadedByTheProcessorAcrossOpenings)
{
    EXPECT_EQ (processor.typefaceHold, nullptr);
    open();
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
        shell.grabKeyboardFocus();
        pumpMessages (20);
    }
    ASSERT_TRUE (juce::Process::isForegroundProcess());
    click (centreOf (shell.headerBar.settingsButton));
    pumpMessages (100);

    // The menu is a window of its own; it opened when there is one to dismiss.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages (50);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}
