/*
 * Shows the presets in a list and lets the user load, save and delete them through the preset
 * manager. The names array is the list's data: refreshList() refills it, and rows are looked up in
 * it by number for painting, loading and deleting. The name field is created when the panel is
 * shown and destroyed when it is hidden, so its text moves between the field and keptName, and
 * typedName() reads whichever is current. The Save button and save() itself both rely on
 * canSave().
 */
#include "PresetPanel.h"

#include "core/PresetName.h"
#include "qv_Typography.h"

namespace qv::gui
{

PresetPanel::PresetPanel (core::PresetManager& manager, const Theme& themeToUse)
    : presetManager (manager)
    , theme (themeToUse)
{
    // The panel is the model of its own member list, so the destructor has to undo this link.
    listBox.setModel (this);
    listBox.setRowHeight (24);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    saveButton.onClick = [this] { save(); };
    deleteButton.onClick = [this] { deleteSelected(); };

    for (auto* child : std::initializer_list<juce::Component*>{&listBox, &saveButton, &deleteButton})
        addAndMakeVisible (child);

    // No name field exists yet, so typedName() is empty and Save starts out disabled.
    updateSaveButton();
    setVisible (false);
}

PresetPanel::~PresetPanel()
{
    // Unhooked before the members are destroyed, so that the list cannot call back into a panel
    // that is partly gone.
    listBox.setModel (nullptr);
}

//==============================================================================
void PresetPanel::refreshList()
{
    // The selection belongs to a preset, not to a row number: rows move when presets come and go.
    const auto previouslySelected = selectedName();

    names = presetManager.getFactoryPresetNames();
    names.addArray (presetManager.getUserPresetNames());
    // Has to follow the refill, because the list asks getNumRows() for the new count here.
    listBox.updateContent();

    // A preset that has gone gives -1 from indexOf(), just like no selection at all, and either
    // way the selection is cleared.
    const auto row = previouslySelected.isEmpty() ? -1 : names.indexOf (previouslySelected);
    if (row >= 0)
        listBox.selectRow (row, true, true);
    else
        listBox.deselectAllRows();

    // The names may have changed while the row count and the selection stayed the same, so the
    // rows are drawn again in any case.
    listBox.repaint();
}

juce::String PresetPanel::selectedName() const
{
    const auto row = listBox.getSelectedRow();
    // The row is -1 when nothing is selected, which yields an empty name.
    return juce::isPositiveAndBelow (row, names.size()) ? names[row] : juce::String();
}

bool PresetPanel::canSave (const juce::String& typedName) const
{
    const auto name = typedName.trim();
    // A factory preset's name is refused even when it would do as a file name.
    return name.isNotEmpty() && core::PresetName::isUsableAsFileName (name) &&
           !presetManager.isFactoryPreset (name);
}

void PresetPanel::updateSaveButton()
{
    saveButton.setEnabled (canSave (typedName()));
}

void PresetPanel::save()
{
    const auto name = typedName().trim();
    if (canSave (name))
        presetManager.savePreset (name);
    refreshList();
}

void PresetPanel::deleteSelected()
{
    const auto row = listBox.getSelectedRow();
    if (!juce::isPositiveAndBelow (row, names.size()))
        return;

    // refreshList() still reads the old name from the selected row. If the preset is gone the
    // selection is cleared; if the manager kept it, it stays selected.
    presetManager.deletePreset (names[row]);
    refreshList();
}

//==============================================================================
void PresetPanel::visibilityChanged()
{
    if (isVisible())
    {
        showNameEditor();
        refreshList();
    }
    else
    {
        hideNameEditor();
    }
}

void PresetPanel::showNameEditor()
{
    if (nameEditor != nullptr)
        return;

    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setMultiLine (false);
    nameEditor->setFont (bodyFont (13.0f));
    nameEditor->setTextToShowWhenEmpty ("Preset-Name...", theme.textDisabled);
    // Puts back what was typed before the panel was last hidden; false means that no change
    // message is sent.
    nameEditor->setText (keptName, false);
    nameEditor->onTextChange = [this] { updateSaveButton(); };
    nameEditor->onEscapeKey = [this]
    {
        if (onNameEscape)
            onNameEscape();
    };
    addAndMakeVisible (*nameEditor);
    // The panel's own size has not changed, so the new field gets its bounds only through this
    // direct call.
    resized();
}

void PresetPanel::hideNameEditor()
{
    if (nameEditor == nullptr)
        return;

    // The text must be taken before the reset destroys the field that holds it.
    keptName = nameEditor->getText();
    nameEditor.reset();
}

juce::String PresetPanel::typedName() const
{
    return nameEditor != nullptr ? nameEditor->getText() : keptName;
}

void PresetPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto margin = 10;
    const auto gap = 6;

    // A 300 by 200 panel gives d = 280 and a button row of r = 30, leaving e = 150. The list is
    // then 144 high, the row starts at y = 160, Delete sits at x = 230, Save at x = 164, and the
    // name field is 148 wide. The jmax and jmin calls keep the list and row sizes from going
    // negative in a very small panel.
    const auto d = juce::jmax (0, w - 2 * margin);
    auto e = juce::jmax (0, h - 2 * margin);
    const auto r = juce::jmin (e, 30);
    e -= r;

    listBox.setBounds (margin, margin, d, e - juce::jmin (e, gap));

    const auto buttonWidth = juce::jmin (d, 60);
    const auto rowY = margin + e;
    deleteButton.setBounds (margin + d - buttonWidth, rowY, buttonWidth, r);
    saveButton.setBounds (deleteButton.getX() - gap - buttonWidth, rowY, buttonWidth, r);
    if (nameEditor != nullptr)
        nameEditor->setBounds (margin, rowY, juce::jmax (0, saveButton.getX() - gap - margin), r);
}

void PresetPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto radius = theme.panelCornerRadius;

    g.setColour (theme.shadowBase.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (0.0f, 2.0f, w, h, radius);
    g.setColour (theme.panelBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, radius);
    g.setColour (theme.divider);
    // The half-pixel inset keeps the one-pixel line wholly inside the bounds, where it is not
    // clipped.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, radius, 1.0f);
}

//==============================================================================
int PresetPanel::getNumRows()
{
    return names.size();
}

void PresetPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    if (!juce::isPositiveAndBelow (row, names.size()))
        return;

    if (isSelected)
    {
        g.setColour (theme.accentHighlight);
        g.fillRoundedRectangle (0.0f, 1.0f, (float) width, (float) height - 2.0f, theme.menuItemCornerRadius);
    }

    const auto isFactory = presetManager.isFactoryPreset (names[row]);
    g.setColour (isFactory ? theme.textMuted : theme.text);
    g.setFont (bodyFont (13.0f));
    g.drawText (names[row], 10, 0, width - 20, height, juce::Justification::centredLeft, true);

    if (isFactory)
    {
        g.setColour (theme.textDisabled);
        g.setFont (displayFont (9.0f).withExtraKerningFactor (0.02f));
        g.drawText ("FACTORY", 0, 0, width - 10, height, juce::Justification::centredRight, false);
    }
}

void PresetPanel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (!juce::isPositiveAndBelow (row, names.size()))
        return;

    // Only a click loads a preset; the selection made by refreshList() merely marks a row. Loading
    // comes before onDismiss, so the owner hears of it once the load call has returned.
    presetManager.loadPreset (names[row]);
    if (onDismiss)
        onDismiss();
}

} // namespace qv::gui
