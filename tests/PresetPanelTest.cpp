#include "ShellWindow.h"

#include "gui/PresetPanel.h"

#include <gtest/gtest.h>

using qv::gui::PresetPanel;
using qv::test::pumpMessages;

namespace
{
struct PresetPanelTest : ::testing::Test, qv::test::ShellWindow
{
    PresetPanel& panel() { return shell().getPresetPanel(); }
    qv::core::PresetManager& presets() { return processor.getPresetManager(); }

    juce::File presetFile (const juce::String& name)
    {
        return presets().getPresetsFolder().getChildFile (name + ".qvpreset");
    }

    void openPanel()
    {
        if (!panel().isVisible())
            click (centreOf (shell().getHeaderBar().getPresetButton()));
        ASSERT_TRUE (panel().isVisible());
    }

    /** Replaces the name field's text; the field reports the change asynchronously, as when typing.
        The field exists while the panel is shown. */
    void type (const juce::String& text)
    {
        openPanel();
        panel().nameEditor->setText (text, true);
        pumpMessages (20);
    }

    juce::Point<float> rowCentre (int row)
    {
        auto& list = panel().listBox;
        list.scrollToEnsureRowIsOnscreen (row);
        pumpMessages (10);
        const auto area = list.getRowPosition (row, true);
        return pointIn (list, area.getCentre().toFloat());
    }

    juce::StringArray onDisk()
    {
        auto names = presets().getFactoryPresetNames();
        names.addArray (presets().getUserPresetNames());
        return names;
    }
};
} // namespace

TEST_F (PresetPanelTest, LayoutAt290By260)
{
    open();
    openPanel(); // the name field exists while the panel is shown
    const std::pair<juce::Component*, juce::Rectangle<int>> rows[] = {
        {&panel().listBox, {10, 10, 270, 204}},
        {panel().nameEditor.get(), {10, 220, 138, 30}},
        {&panel().saveButton, {154, 220, 60, 30}},
        {&panel().deleteButton, {220, 220, 60, 30}},
    };
    for (const auto& [child, expected] : rows)
        EXPECT_EQ (child->getBounds(), expected) << child->getName();
}

TEST_F (PresetPanelTest, SaveIsEnabledOnlyForNamesTheManagerStores)
{
    open();
    struct Row
    {
        const char* utf8;
        bool enabled;
    };
    const Row rows[] = {
        {"", false},
        {"   ", false},
        {"Default", false},
        {"Vocals - Smooth", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"CON", false},
        {"what?", false},
        {"trailing.", false},
        {"My Take", true},
        {"  My Take  ", true},
        {"default", true},
        {"t\xc3\xbcrk\xc3\xa7"
         "e 1",
         true},
    };

    for (const auto& row : rows)
    {
        type (juce::String::fromUTF8 (row.utf8));
        EXPECT_EQ (panel().saveButton.isEnabled(), row.enabled) << row.utf8;
        EXPECT_EQ (panel().canSave (juce::String::fromUTF8 (row.utf8)), row.enabled) << row.utf8;
    }
}

TEST_F (PresetPanelTest, SaveListDeleteAndRefreshShowWhatIsOnDisk)
{
    open();
    openPanel();

    // Only factory presets at first, "Default" leading.
    EXPECT_EQ (panel().names, presets().getFactoryPresetNames());
    EXPECT_EQ (panel().names[0], "Default");
    const auto factoryCount = panel().names.size();

    // A padded name is stored trimmed and listed after the factory rows.
    type ("  My Take  ");
    click (centreOf (panel().saveButton));
    EXPECT_TRUE (presetFile ("My Take").existsAsFile());
    EXPECT_EQ (panel().names, onDisk());
    EXPECT_EQ (panel().names[factoryCount], "My Take");
    EXPECT_TRUE (panel().isVisible());
    EXPECT_EQ (panel().nameEditor->getText(), "  My Take  ");

    // Saving the same name again replaces the file; the list does not grow.
    click (centreOf (panel().saveButton));
    EXPECT_EQ (panel().names.size(), factoryCount + 1);

    // A name the manager refuses cannot be saved: the button stays disabled and nothing is written.
    type ("Default");
    click (centreOf (panel().saveButton));
    EXPECT_FALSE (presetFile ("Default").exists());
    EXPECT_EQ (panel().names, onDisk());

    // A factory row selected and "Delete": nothing changes.
    click (rowCentre (1)); // loads it and closes the panel
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (presets().getCurrentPresetName(), panel().names[1]);
    openPanel();
    EXPECT_EQ (panel().listBox.getSelectedRow(), 1);
    click (centreOf (panel().deleteButton));
    EXPECT_EQ (panel().names, onDisk());
    EXPECT_EQ (panel().names.size(), factoryCount + 1);

    // The user row: click (loads, closes), reopen, "Delete".
    click (rowCentre (factoryCount));
    EXPECT_EQ (presets().getCurrentPresetName(), "My Take");
    openPanel();
    click (centreOf (panel().deleteButton));
    EXPECT_FALSE (presetFile ("My Take").exists());
    EXPECT_EQ (panel().names, onDisk());
    EXPECT_EQ (panel().listBox.getSelectedRow(), -1); // a second "Delete" cannot hit another preset

    // Files added while the panel is closed show at the next opening.
    click (centreOf (shell().getHeaderBar().getPresetButton()));
    EXPECT_FALSE (panel().isVisible());
    ASSERT_TRUE (presets().savePreset ("from elsewhere"));
    openPanel();
    EXPECT_EQ (panel().names, onDisk());
    EXPECT_TRUE (panel().names.contains ("from elsewhere"));
}

TEST_F (PresetPanelTest, SelectionFollowsThePresetWhenRowsMove)
{
    open();
    ASSERT_TRUE (presets().savePreset ("b take"));
    openPanel();

    const auto row = panel().names.indexOf ("b take");
    ASSERT_GE (row, 0);
    click (rowCentre (row));
    openPanel();
    ASSERT_EQ (panel().listBox.getSelectedRow(), row);

    // A preset sorted before it moves its row down; the selection stays on "b take".
    type ("a take");
    click (centreOf (panel().saveButton));
    EXPECT_EQ (panel().names[panel().listBox.getSelectedRow()], "b take");
}

// A text editor makes the desktop poll the mouse and blinks a caret for as long as it lives, so
// the hidden panel has none; what was typed is there again when the panel reopens.
TEST_F (PresetPanelTest, NameFieldExistsOnlyWhileShownAndKeepsWhatWasTyped)
{
    open();
    EXPECT_EQ (panel().nameEditor, nullptr);

    openPanel();
    ASSERT_NE (panel().nameEditor, nullptr);
    type ("Half Done");
    EXPECT_TRUE (panel().saveButton.isEnabled());

    panel().setVisible (false);
    EXPECT_EQ (panel().nameEditor, nullptr);
    EXPECT_TRUE (panel().saveButton.isEnabled());

    openPanel();
    ASSERT_NE (panel().nameEditor, nullptr);
    EXPECT_EQ (panel().nameEditor->getText(), "Half Done");
    EXPECT_EQ (panel().nameEditor->getBounds(), juce::Rectangle<int> (10, 220, 138, 30));
}
