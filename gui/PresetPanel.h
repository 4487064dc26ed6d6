#pragma once

#include "Theme.h"
#include "core/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qv::gui
{

/** The floating panel under the header bar: every preset (factory ones first, tagged "FACTORY",
    then the user's), a field for a new preset name and "Save" and "Delete" buttons. All preset work
    is the preset manager's.

    "Save" is enabled only while the typed name (trimmed) is one the preset manager would store, so a
    save that cannot succeed never looks as if it did. After every save and deletion the list is read
    again from the presets folder and the selection follows the selected preset by name. */
class PresetPanel : public juce::Component, public juce::ListBoxModel
{
public:
    PresetPanel (core::PresetManager& presetManager, const Theme& theme);
    ~PresetPanel() override;

    /** Reads the list from the preset manager again. */
    void refreshList();

    /** True when `typedName`, trimmed, is a name the preset manager saves. */
    bool canSave (const juce::String& typedName) const;

    // juce::Component
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    /** Called after a preset was chosen from the list. */
    std::function<void()> onDismiss;
    /** Called when Escape is pressed in the name field. */
    std::function<void()> onNameEscape;

    core::PresetManager& presetManager;
    const Theme theme;
    juce::StringArray names;
    juce::ListBox listBox;
    /** The name field exists only while the panel is shown: every JUCE text editor makes the
        desktop poll the mouse position ten times a second and blinks a caret, for as long as it
        lives. What was typed is kept while the panel is hidden. */
    std::unique_ptr<juce::TextEditor> nameEditor;
    juce::TextButton saveButton{"Save"};
    juce::TextButton deleteButton{"Delete"};

private:
    void showNameEditor();
    void hideNameEditor();
    juce::String typedName() const;
    void save();
    void deleteSelected();
    void updateSaveButton();
    juce::String selectedName() const;

    juce::String keptName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};

} // namespace qv::gui
