#include "EditorWindowRig.h"
#include "gui/Knob.h"
#include "gui/Toggle.h"
#include "gui/Translations.h"
#include "gui/ValueChip.h"
#include "gui/porzellan/FooterByline.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "gui/porzellan/Plate.h"
#include "plugins/compressor/Editor.h"
#include "plugins/compressor/Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using qv::plugins::qvcompressor::Editor;
using qv::plugins::qvcompressor::Processor;
namespace i18n = qv::gui::i18n;

namespace
{
struct WindowRig : qv::test::EditorWindowRig
{
    float value (const juce::String& id) { return apvts().getParameter (id)->getValue(); }
    void set (const juce::String& id, float normalised)
    {
        apvts().getParameter (id)->setValueNotifyingHost (normalised);
    }
    juce::AudioProcessorValueTreeState& apvts() { return processor.getStateManager().apvts; }

    /** A vertical drag in four steps. */
    void dragBy (juce::Point<float> from, float dy)
    {
        drag (from, {from.translated (0, dy / 4), from.translated (0, dy / 2),
                     from.translated (0, 3 * dy / 4), from.translated (0, dy)});
    }
};

/** The versions that differ from `version` in exactly one digit (each digit counted up by one), and
    the version the plate photographs once showed. */
juce::StringArray versionsOtherThan (const juce::String& version)
{
    juce::StringArray others;
    for (int i = 0; i < version.length(); ++i)
        if (juce::CharacterFunctions::isDigit (version[i]))
            others.add (version.substring (0, i) +
                        juce::String::charToString ('0' + (version[i] - '0' + 1) % 10) +
                        version.substring (i + 1));
    others.addIfNotAlreadyThere ("1.1.2");
    others.removeString (version);
    return others;
}

/** How many pixels of two equally sized images differ by more than `tolerance` in some channel. */
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d =
                std::max ({std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                           std::abs (p.getBlue() - q.getBlue())});
            count += d > tolerance ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (CompressorEditor, CreateEditorBuildsThePorcelainFront)
{
    WindowRig rig;
    ASSERT_NE (rig.compressorEditor, nullptr);
    EXPECT_EQ (rig.editor->getBounds().getWidth(), 640);
    EXPECT_EQ (rig.editor->getBounds().getHeight(), 496);

    auto& front = rig.compressorEditor->getFront();
    EXPECT_TRUE (front.getLoadError().isEmpty()) << front.getLoadError();
    // Every control, window, colour and font the editor asks for is in the built-in layout.
    EXPECT_TRUE (front.getData().problems.isEmpty()) << front.getData().problems.joinIntoString (", ");
    EXPECT_EQ (front.getKnobs().size(), 6u);
    EXPECT_EQ (front.getToggles().size(), 1u);
    EXPECT_EQ (front.getValueChips().size(), 1u);
    EXPECT_EQ (front.getWindowViews().size(), 3u);
}

TEST (CompressorEditor, OpenedInAQuietPassageShowsNothingOfTheLoudOneBefore)
{
    qv::test::ScopedConfigHome home;
    Processor processor;
    constexpr int blockSize = 512;
    processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    // Half a second of a -1 dBFS sine, 17 dB over the threshold, then two seconds of silence, all
    // while no editor is open.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 47; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i,
                                  0.89f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f *
                                                    (float) (block * blockSize + i) / 48000.0f));
        processor.processBlock (buffer, midi);
    }
    for (int block = 0; block < 188; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    ASSERT_LT (processor.getMeterFeed().gainReductionDb[0].load(), -6.0f);
    ASSERT_GT (processor.getMeterFeed().input.peak[0].load(), 0.5f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* compressorEditor = dynamic_cast<Editor*> (editor.get());
    ASSERT_NE (compressorEditor, nullptr);

    const auto now = juce::Time::getMillisecondCounterHiRes() + 33.0;
    int found = 0;
    for (const auto& view : compressorEditor->getFront().getWindowViews())
    {
        if (auto* gr = dynamic_cast<qv::gui::porzellan::GainReductionView*> (view.get()))
        {
            gr->tick (now);
            EXPECT_FLOAT_EQ (gr->getDisplayDb(), 0.0f);
            const auto history = gr->getHistory();
            EXPECT_EQ (std::count (history.begin(), history.end(), 0.0f), (long) history.size());
            ++found;
        }
        else if (auto* meters = dynamic_cast<qv::gui::porzellan::LevelMetersView*> (view.get()))
        {
            meters->tick (now);
            for (int i = 0; i < 2; ++i)
            {
                EXPECT_FLOAT_EQ (meters->getChannel (i).rmsDb, meters->floorDb()) << i;
                EXPECT_FLOAT_EQ (meters->getChannel (i).holdDb, meters->floorDb()) << i;
            }
            ++found;
        }
    }
    EXPECT_EQ (found, 2);
}

TEST (CompressorEditor, KnobsCarryTheirParametersLabelsAndTooltipsInThreeLanguages)
{
    struct Row
    {
        const char* id;
        const char* label;
        const char* key;
        const char* english;
        const char* german;
    };

    const Row rows[] = {
        {"threshold", "threshold", "threshold: ab hier wird komprimiert, -60 bis 0 dB",
         "threshold: compression starts here, -60 to 0 dB",
         "threshold: ab hier wird komprimiert, -60 bis 0 dB"},
        {"ratio", "ratio", "ratio: kompressionsverhaeltnis 1:1 bis 20:1",
         "ratio: compression ratio 1:1 to 20:1", "ratio: kompressionsverh\xc3\xa4ltnis 1:1 bis 20:1"},
        {"makeup", "makeup", "makeup: pegelausgleich 0-24 dB", "makeup: level compensation 0-24 dB",
         "makeup: pegelausgleich 0-24 dB"},
        {"attack", "attack", "attack: ansprechzeit 0.1-100 ms", "attack: attack time 0.1-100 ms",
         "attack: ansprechzeit 0.1-100 ms"},
        {"release", "release", "release: erholzeit 10-1000 ms", "release: release time 10-1000 ms",
         "release: erholzeit 10-1000 ms"},
        {"scHpf", "sc filter", "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus",
         "sc filter: sidechain high-pass in the detector 20-500 Hz, 20 = off",
         "sc filter: sidechain-hochpass im detektor 20-500 Hz, 20 = aus"},
    };

    WindowRig rig;
    ASSERT_NE (rig.compressorEditor, nullptr);
    const auto& knobs = rig.compressorEditor->getFront().getKnobs();
    ASSERT_EQ (knobs.size(), std::size (rows));

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& knob = *knobs[i];
        ASSERT_NE (knob.getParameter(), nullptr) << row.id;
        EXPECT_EQ (knob.getParameter()->getParameterID(), row.id);
        EXPECT_EQ (knob.getLabel(), row.label);

        const auto key = knob.getProperties()["qvTooltip"].toString();
        EXPECT_EQ (key, juce::String::fromUTF8 (row.key));
        EXPECT_EQ (i18n::translate (i18n::Lang::english, key), juce::String::fromUTF8 (row.english));
        EXPECT_EQ (i18n::translate (i18n::Lang::german, key), juce::String::fromUTF8 (row.german));
        EXPECT_NE (i18n::translate (i18n::Lang::turkish, key), key) << row.id;
    }

    const auto& toggle = *rig.compressorEditor->getFront().getToggles().front();
    EXPECT_EQ (toggle.getButtonText(), "auto");
    EXPECT_EQ (i18n::translate (i18n::Lang::english, toggle.getProperties()["qvTooltip"].toString()),
               "auto makeup: automatic level compensation");

    // The mix tooltip has no translation row and shows as it is in every language.
    const auto mixKey =
        rig.compressorEditor->getFront().getValueChips().front()->getProperties()["qvTooltip"].toString();
    EXPECT_EQ (mixKey, "mix: parallel-compression 0-100 %");
    EXPECT_EQ (i18n::translate (i18n::Lang::turkish, mixKey), mixKey);
}

TEST (CompressorEditor, EveryControlRespondsToTheMouseInTheWindow)
{
    WindowRig rig;
    ASSERT_NE (rig.compressorEditor, nullptr);
    auto& front = rig.compressorEditor->getFront();

    // Each knob, dragged 34 pixels up from the middle of its range, moves its own parameter by
    // 34/170 of the range and no other knob's parameter.
    for (const auto& knob : front.getKnobs())
    {
        const auto id = knob->getParameter()->getParameterID();
        for (const auto& other : front.getKnobs())
            rig.set (other->getParameter()->getParameterID(), 0.5f);

        auto& slider = knob->getSlider();
        rig.dragBy (rig.pointIn (slider, slider.hitCentre), -34.0f);

        for (const auto& other : front.getKnobs())
        {
            const auto otherId = other->getParameter()->getParameterID();
            EXPECT_NEAR (rig.value (otherId), otherId == id ? 0.7f : 0.5f, 0.02f) << "dragging " << id;
        }
    }

    // A press outside a knob's hit circle (the corner of its square) does not turn it.
    {
        auto& knob = *front.getKnobs().front();
        rig.set ("threshold", 0.5f);
        rig.dragBy (rig.pointIn (knob, {1.0f, 1.0f}), -34.0f);
        EXPECT_NEAR (rig.value ("threshold"), 0.5f, 1e-4f);
    }

    // "auto" toggles auto makeup and lights its box.
    auto& toggle = *front.getToggles().front();
    const auto wasAuto = rig.value ("autoMakeup") > 0.5f;
    rig.click (rig.centreOf (toggle));
    EXPECT_NE (rig.value ("autoMakeup") > 0.5f, wasAuto);
    front.syncStateBoxes();
    EXPECT_EQ (front.getPlate().findStateBox ("autoMakeup")->on, !wasAuto);

    // The mix chip follows a vertical drag: 44 of 220 pixels.
    auto& chip = *front.getValueChips().front();
    rig.set ("mix", 0.5f);
    rig.dragBy (rig.centreOf (chip), -44.0f);
    EXPECT_NEAR (rig.value ("mix"), 0.7f, 0.02f);

    // The power switch bypasses inside its circle only, and the power box goes dark.
    auto& power = rig.compressorEditor->getBottomBar().getBypassSwitch();
    rig.click (rig.pointIn (power, {0.5f, 0.5f}));
    EXPECT_LT (rig.value ("bypass"), 0.5f);
    rig.click (rig.centreOf (power));
    EXPECT_GT (rig.value ("bypass"), 0.5f);
    front.syncStateBoxes();
    EXPECT_FALSE (front.getPlate().findStateBox ("power")->on);

    // The "b" button switches the comparison slot and lights its box.
    auto& b = rig.compressorEditor->getHeaderBar().getBButton();
    rig.click (rig.centreOf (b));
    EXPECT_EQ (rig.processor.getStateManager().getActiveSlot(), 1);
    front.syncStateBoxes();
    EXPECT_TRUE (front.getPlate().findStateBox ("b")->on);
    EXPECT_FALSE (front.getPlate().findStateBox ("a")->on);

    // The help button switches help mode, and its box follows.
    auto& help = rig.compressorEditor->getHeaderBar().getHelpButton();
    rig.click (rig.centreOf (help));
    EXPECT_TRUE (rig.compressorEditor->getTooltipLayer().isHelpMode());
    front.syncStateBoxes();
    EXPECT_TRUE (front.getPlate().findStateBox ("help")->on);
}

TEST (CompressorEditor, FooterShowsTheProjectVersionAtEverySize)
{
    WindowRig rig;
    ASSERT_NE (rig.compressorEditor, nullptr);
    auto& bar = rig.compressorEditor->getBottomBar();
    const auto& shown = rig.compressorEditor->getFront().getByline();
    ASSERT_EQ (bar.getSkin().byline, &shown);
    EXPECT_EQ (qv::gui::porzellan::FooterByline::textFor ("1.2.0"),
               juce::String::fromUTF8 ("qvtone  \xc2\xb7  v1.2.0"));

    const juce::String projectVersion (QV_VERSION); // the CMake project's version, handed to this test
    const auto others = versionsOtherThan (projectVersion);
    ASSERT_GE (others.size(), 2);

    for (const auto scale : {1, 2})
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        rig.editor->setSize (640 * scale, 496 * scale);
        qv::test::pumpMessages (30);

        const auto snapshot = [&]
        { return rig.editor->createComponentSnapshot (rig.editor->getLocalBounds()); };

        // The exact plate for a new size follows the first paint and may arrive at any moment
        // (later on a loaded machine). It changes once, so a footer snapshot that agrees with one
        // taken after the bare one saw the same plate as the bare one.
        const auto installed = bar.getSkin();
        auto withoutByline = installed;
        withoutByline.byline = nullptr;
        juce::Image painted, bare;
        for (int i = 0; i < 50; ++i)
        {
            painted = snapshot();
            bar.setSkin (withoutByline);
            bare = snapshot();
            bar.setSkin (installed);
            if (differingPixels (painted, snapshot(), 0) == 0)
                break;
            qv::test::pumpMessages (100);
        }

        // The bare plate with the footer line of a version, drawn where and as the editor draws it.
        const auto footerFor = [&] (const juce::String& version)
        {
            auto image = bare.createCopy();
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            g.setOrigin (bar.getPosition());
            qv::gui::porzellan::FooterByline line (version, shown.getLeftBaseline(), shown.getFont(),
                                                   shown.getColour());
            line.drawByline (g);
            return image;
        };

        // The footer carries a line at all, on the photograph's footer left of the auto switch:
        // from x = 70 design pixels (56 at 100 %), between 459 and 475 at 100 %.
        juce::Rectangle<int> ink;
        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
                if (painted.getPixelAt (x, y) != bare.getPixelAt (x, y))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({x, y, 1, 1});
        EXPECT_NEAR (ink.getX(), 56 * scale, 1.5 * scale) << ink.toString();
        EXPECT_GE (ink.getY(), 459 * scale) << ink.toString();
        EXPECT_LE (ink.getBottom(), 475 * scale) << ink.toString();
        EXPECT_LT (ink.getRight(), 280 * scale) << ink.toString();
        EXPECT_GT (ink.getWidth(), 40 * scale) << ink.toString();

        // Read back: the painted footer is the project version's line and none of its neighbours'.
        EXPECT_EQ (differingPixels (painted, footerFor (projectVersion), 1), 0);
        for (const auto& other : others)
            EXPECT_GT (differingPixels (painted, footerFor (other), 8), 5 * scale * scale) << other;
    }
}
