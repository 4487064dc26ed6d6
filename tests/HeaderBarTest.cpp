/*
 * Exercises the plugin's header bar: button layout with and without a skin, preset name, A/B slots
 * and undo, the settings menu and its translated texts. The fixture puts a 640 x 56 bar on a real
 * Processor; tests change either one, call refresh() where the display has to catch up, and read
 * the buttons back. Menus are built but not shown: rowsOf() flattens one into plain rows,
 * findRow() picks a row by text, and a test runs its action directly.
 */
#include "ComponentPixels.h"
#include "ScopedConfigHome.h"

#include "gui/HeaderBar.h"
#include "gui/UndoStep.h"
#include "gui/qv_Typography.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::gui::HeaderBar;
using qv::gui::i18n::Lang;

namespace
{
// Holds copies of a menu item's fields, the callback included, so rows stay usable after the
// temporary menu is gone.
struct MenuRow
{
    juce::String text;
    bool header = false;
    bool ticked = false;
    bool enabled = true;
    std::function<void()> action;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        if (!item.isSeparator)
            rows.push_back ({item.text, item.isSectionHeader, item.isTicked, item.isEnabled, item.action});
    }
    return rows;
}

// Takes the first row whose text matches exactly, or null. The pointer leads into rows and dangles
// once that vector is assigned again, so look it up afresh after a rebuild.
const MenuRow* findRow (const std::vector<MenuRow>& rows, const juce::String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return &row;
    return nullptr;
}

struct HeaderBarTest : ::testing::Test
{
    HeaderBarTest() { bar.setSize (640, 56); }

    // The id has to exist: getParameter() returns null for an unknown one and the result is
    // dereferenced here.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor.getStateManager().apvts.getParameter (id);
    }

    qv::plugins::qvcompressor::Processor processor; // first, so the process log stays where it is
    qv::test::ScopedConfigHome home;
    // Declared after the processor it is built on, so it is destroyed first.
    HeaderBar bar{processor, qv::gui::Theme()};
};
} // namespace

TEST_F (HeaderBarTest, UnskinnedLayoutAt640)
{
    // Right to left from the settings button, whose right edge is 12 from the bar's. All are
    // centred in the height of 56: buttons 28 high start at (56 - 28) / 2 = 14, the slot buttons,
    // 24 high, at 16.
    const std::pair<juce::Component*, juce::Rectangle<int>> rows[] = {
        {&bar.getSettingsButton(), {600, 14, 28, 28}}, {&bar.getHelpButton(), {569, 14, 28, 28}},
        {&bar.getRedoButton(), {539, 14, 22, 28}},     {&bar.getUndoButton(), {517, 14, 22, 28}},
        {&bar.getBButton(), {485, 16, 24, 24}},        {&bar.getAButton(), {457, 16, 24, 24}},
    };
    for (const auto& [button, expected] : rows)
        EXPECT_EQ (button->getBounds(), expected) << button->getName();

    // The preset group is centred between the end of the title and the right cluster.
    const auto titleWidth = qv::gui::mediumFont (20.0f).getStringWidthFloat ("qvcompressor");
    // The first term is ceil (37.36) = 38. The title's width depends on the font, so it is
    // measured at run time; it counts for at most 160, which keeps titleEnd at or below 38 + 160 +
    // 11 = 209.
    const auto titleEnd =
        (int) std::ceil (24.0f * 0.89f + 16.0f) + (int) juce::jmin (titleWidth + 4.0f, 160.0f) + 11;
    // 640 - 186 = 454 is the right limit, 3 pixels short of the A button at 457. With titleEnd at
    // 100, 354 pixels are free, so the group takes its maximum of 330 and starts at 100 + 24 / 2 =
    // 112. With less than 330 free it fills the space and starts at titleEnd.
    const auto groupWidth = juce::jmin (640 - titleEnd - 186, 330);
    const auto groupX = titleEnd + (454 - titleEnd - groupWidth) / 2;

    EXPECT_EQ (bar.getPreviousButton().getBounds(), juce::Rectangle<int> (groupX, 14, 22, 28));
    EXPECT_EQ (bar.getNextButton().getBounds(), juce::Rectangle<int> (groupX + groupWidth - 22, 14, 22, 28));
    EXPECT_EQ (bar.getPresetButton().getBounds(),
               juce::Rectangle<int> (groupX + 25, 14, groupWidth - 50, 28));
    EXPECT_LT (bar.getNextButton().getRight(), bar.getAButton().getX());
    EXPECT_GT (bar.getPreviousButton().getX(), 44 + 16);
}

TEST_F (HeaderBarTest, SkinnedLayoutTakesTheRectanglesAsTheyAreAndPicturedButtonsDrawNothing)
{
    // The order is fixed: previous, next, preset, A, B, undo, redo, help, settings. The buttons
    // array below has to keep the same order, as the two are matched by index.
    const std::array<juce::Rectangle<int>, 9> rects{{{190, 13, 23, 23},
                                                     {391, 13, 23, 23},
                                                     {213, 12, 178, 25},
                                                     {430, 15, 20, 20},
                                                     {453, 15, 20, 20},
                                                     {490, 15, 20, 20},
                                                     {512, 15, 21, 20},
                                                     {566, 14, 22, 22},
                                                     {593, 14, 22, 22}}};
    HeaderBar::Skin skin;
    skin.buttonAreas = rects;
    skin.buttonsInPicture = true;
    bar.setSkin (skin);

    const juce::Component* buttons[] = {
        &bar.getPreviousButton(), &bar.getNextButton(), &bar.getPresetButton(),
        &bar.getAButton(),        &bar.getBButton(),    &bar.getUndoButton(),
        &bar.getRedoButton(),     &bar.getHelpButton(), &bar.getSettingsButton()};
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ (buttons[i]->getBounds(), rects[i]) << i;

    const auto drawsSomething = [] (juce::Component& c) { return ! qv::test::drawsNothing (c); };

    const auto barDrawsNothing = [this]
    {
        juce::Image barOnly (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
        {
            juce::Graphics g (barOnly);
            // paint() is called directly, so the child buttons are not drawn and only the bar's
            // own pixels count.
            bar.paint (g);
        }
        for (int y = 0; y < barOnly.getHeight(); ++y)
            for (int x = 0; x < barOnly.getWidth(); ++x)
                if (barOnly.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };

    EXPECT_FALSE (drawsSomething (bar.getHelpButton()));
    EXPECT_FALSE (drawsSomething (bar.getAButton()));
    EXPECT_TRUE (barDrawsNothing());

    // Buttons the picture does not show draw themselves over the skinned layout.
    skin.buttonsInPicture = false;
    bar.setSkin (skin);
    EXPECT_EQ (bar.getHelpButton().getBounds(), rects[7]);
    EXPECT_TRUE (drawsSomething (bar.getHelpButton()));
    EXPECT_TRUE (drawsSomething (bar.getAButton()));
    EXPECT_TRUE (barDrawsNothing());

    // The default skin is the bar's own look and layout again.
    bar.setSkin ({});
    EXPECT_EQ (bar.getSettingsButton().getBounds(), juce::Rectangle<int> (600, 14, 28, 28));
    EXPECT_EQ (bar.getAButton().getBounds(), juce::Rectangle<int> (457, 16, 24, 24));
    EXPECT_FALSE (barDrawsNothing());
}

TEST_F (HeaderBarTest, PresetNameShowsTheModifiedMarkAndFollowsLoads)
{
    EXPECT_EQ (bar.getPresetButton().getButtonText(), "default");

    auto& threshold = parameter ("threshold");
    threshold.setValueNotifyingHost (threshold.getValue() + 0.1f);
    bar.refresh();
    EXPECT_EQ (bar.getPresetButton().getButtonText(), "default *");

    // The button shows names in lower case, but loadPreset() is given the preset's own spelling.
    ASSERT_TRUE (processor.getPresetManager().loadPreset ("Vocals - Smooth"));
    bar.refresh();
    EXPECT_EQ (bar.getPresetButton().getButtonText(), "vocals - smooth");

    parameter ("bypass").setValueNotifyingHost (1.0f);
    bar.refresh();
    EXPECT_EQ (bar.getPresetButton().getButtonText(), "vocals - smooth *");
}

TEST_F (HeaderBarTest, SlotButtonsAndUndoRedo)
{
    auto& state = processor.getStateManager();
    EXPECT_TRUE (bar.getAButton().getToggleState());
    EXPECT_FALSE (bar.getBButton().getToggleState());
    EXPECT_FALSE (bar.getUndoButton().isEnabled());
    EXPECT_FALSE (bar.getRedoButton().isEnabled());

    auto& ratio = parameter ("ratio");
    state.beginNewTransaction();
    ratio.setValueNotifyingHost (0.8f);
    // Read back instead of assuming 0.8, as a parameter may round to its own steps.
    const auto value = ratio.getValue();

    bar.getAButton().onClick(); // A while A is active: nothing
    EXPECT_EQ (state.getActiveSlot(), 0);
    EXPECT_FLOAT_EQ (ratio.getValue(), value);

    bar.getBButton().onClick(); // B the first time keeps the sound
    EXPECT_EQ (state.getActiveSlot(), 1);
    EXPECT_FLOAT_EQ (ratio.getValue(), value);
    // No refresh() comes between the click and this check, so the click handler itself has to
    // update both toggles.
    EXPECT_TRUE (bar.getBButton().getToggleState());
    EXPECT_FALSE (bar.getAButton().getToggleState());

    state.beginNewTransaction();
    ratio.setValueNotifyingHost (0.2f);
    qv::gui::UndoStep::end (state);
    bar.refresh();
    EXPECT_TRUE (bar.getUndoButton().isEnabled());
}

TEST_F (HeaderBarTest, SettingsMenuContentsAndTicks)
{
    auto rows = rowsOf (bar.buildSettingsMenu());
    ASSERT_FALSE (rows.empty());
    EXPECT_TRUE (rows[0].header);
    // Product, version and plugin format, joined by middle dots. No plugin wrapper created this
    // processor, hence the undefined format. The version is a literal, so a new one has to be
    // entered here too.
    EXPECT_EQ (rows[0].text, juce::String::fromUTF8 ("qvcompressor  \xc2\xb7  v1.2.0  \xc2\xb7  undefined"));
    EXPECT_EQ (findRow (rows, "english"), nullptr); // no language section without its callback

    Lang chosenLanguage = Lang::english;
    float chosenScale = 0.0f;
    bar.onLanguageChosen = [&] (Lang lang) { chosenLanguage = lang; };
    bar.onScaleChosen = [&] (float scale) { chosenScale = scale; };

    struct Row
    {
        float scale;
        const char* ticked;
    };
    // A scale near an entry ticks it: 1.27 is 0.02 off 125 % and 1.97 is 0.03 off 200 %. 1.12 lies
    // 0.12 from 100 % and 0.13 from 125 %, too far for either, so nothing is ticked.
    const Row scales[] = {
        {1.0f, "100 %"}, {1.12f, nullptr}, {1.27f, "125 %"}, {1.5f, "150 %"}, {1.97f, "200 %"}};
    for (const auto& row : scales)
    {
        processor.getStateManager().setEditorScale (row.scale);
        // The ticks belong to the built menu, so a new scale needs a new menu.
        rows = rowsOf (bar.buildSettingsMenu());
        for (const auto* item : {"100 %", "125 %", "150 %", "200 %"})
        {
            const auto* found = findRow (rows, item);
            ASSERT_NE (found, nullptr) << item;
            EXPECT_EQ (found->ticked, row.ticked != nullptr && juce::String (row.ticked) == item)
                << row.scale << " " << item;
        }
    }

    findRow (rows, "150 %")->action();
    EXPECT_FLOAT_EQ (chosenScale, 1.5f);

    ASSERT_NE (findRow (rows, "english"), nullptr);
    EXPECT_TRUE (findRow (rows, "english")->ticked);
    findRow (rows, "deutsch")->action();
    EXPECT_EQ (chosenLanguage, Lang::german);

    const auto* latency = findRow (rows, "latency: 0 samples");
    ASSERT_NE (latency, nullptr); // the processor has not been prepared: no sample rate
    EXPECT_FALSE (latency->enabled);
    EXPECT_NE (findRow (rows, juce::String ("support: ") + QV_VENDOR_EMAIL), nullptr);
}

TEST_F (HeaderBarTest, MenuTextsFollowTheLanguage)
{
    // The language section appears only when this callback is set, even if it does nothing.
    bar.onLanguageChosen = [] (Lang) {};
    bar.setLanguage (Lang::german);
    const auto rows = rowsOf (bar.buildSettingsMenu());

    // The literal is split because the e after \x9f is a hex digit and would be read as part of
    // the escape.
    for (const auto* header : {"sprache",
                               "fenstergr\xc3\xb6\xc3\x9f"
                               "e",
                               "info"})
    {
        const auto* row = findRow (rows, juce::String::fromUTF8 (header));
        ASSERT_NE (row, nullptr) << header;
        EXPECT_TRUE (row->header);
    }
    EXPECT_TRUE (findRow (rows, "deutsch")->ticked);
    EXPECT_NE (findRow (rows, "latenz: 0 samples"), nullptr);
}

TEST (HeaderBarTexts, LatencyLine)
{
    struct Row
    {
        Lang lang;
        int samples;
        double rate;
        const char* utf8;
    };
    // Milliseconds are samples / rate * 1000: 96 / 48000 gives 2.00 and 441 / 44100 gives 10.00.
    // With a rate of 0 that part is left out, since there is nothing to divide by.
    const Row rows[] = {
        {Lang::english, 0, 48000.0, "latency: 0 samples  (0.00 ms)"},
        {Lang::english, 0, 0.0, "latency: 0 samples"},
        {Lang::german, 96, 48000.0, "latenz: 96 samples  (2.00 ms)"},
        {Lang::turkish, 441, 44100.0, "gecikme: 441 \xc3\xb6rnek  (10.00 ms)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ (HeaderBar::latencyText (row.lang, row.samples, row.rate),
                   juce::String::fromUTF8 (row.utf8));
}

TEST (HeaderBarTexts, FormatNames)
{
    using P = juce::AudioProcessor;
    // The settings menu shows the format in lower case, such as undefined at the end of its first
    // row.
    const std::pair<P::WrapperType, const char*> rows[] = {{P::wrapperType_Undefined, "Undefined"},
                                                           {P::wrapperType_VST, "VST"},
                                                           {P::wrapperType_VST3, "VST3"},
                                                           {P::wrapperType_AudioUnit, "AU"},
                                                           {P::wrapperType_AudioUnitv3, "AUv3"},
                                                           {P::wrapperType_AAX, "AAX"},
                                                           {P::wrapperType_Standalone, "Standalone"},
                                                           {P::wrapperType_Unity, "Unity"},
                                                           {P::wrapperType_LV2, "LV2"}};
    for (const auto& [type, name] : rows)
        EXPECT_EQ (HeaderBar::formatName (type), name);
}
