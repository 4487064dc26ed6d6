#pragma once

#include "gui/EditorShell.h"
#include "gui/Theme.h"
#include "gui/porzellan/CurveView.h"
#include "gui/porzellan/Front.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "plugins/compressor/Processor.h"
#include "plugins/compressor/TransferCurve.h"

namespace qv::fuzz
{

/** A compressor and an editor shell, made once, and a whole front panel built on them from each layout
    description handed in: every window and control the compressor's editor adds, the state boxes
    placed on small stand-in photographs, each view stepped once. Nothing is painted. */
class FrontRig
{
public:
    using Data = gui::porzellan::Front::Data;

    /** Builds the panel from the description, steps it once and takes it down again; returns the
        problems the lookups recorded. */
    juce::StringArray build (Data data)
    {
        data.plate0 = photograph;
        data.plate1 = photograph;
        gui::porzellan::Front front (shell, processor, std::move (data));

        auto& apvts = processor.getStateManager().apvts;
        const auto* threshold = apvts.getRawParameterValue ("threshold");
        const auto* ratio = apvts.getRawParameterValue ("ratio");
        auto& curve = front.addCurveWindow (
            "curve",
            [] (float inputDb) { return plugins::qvcompressor::transferCurveDb (inputDb, -18.0f, 4.0f); },
            [] { return -18.0f; }, {threshold, ratio});

        auto& feed = processor.getMeterFeed();
        auto& gainReduction = front.addGainReductionWindow ("gr", feed.gainReductionDb);
        auto& meters = front.addMetersWindow ("meters", feed.input, feed.output);

        for (const auto* id : {"threshold", "ratio", "makeup", "attack", "release", "scHpf"})
            front.addKnob (id, id, {});

        front.addFooterToggle ("autoMakeup", {});
        front.addValueChip ("mix", {});

        // One step with something to show.
        core::meter::lowerTo (feed.gainReductionDb[0], -12.0f);
        core::meter::raiseTo (feed.input.peak[0], 0.5f);
        core::meter::raiseTo (feed.input.rms[0], 0.25f);
        curve.tick();
        gainReduction.restartClock (0.0);
        gainReduction.tick (100.0);
        meters.restartClock (0.0);
        meters.tick (100.0);
        front.syncStateBoxes();

        for (const auto* box : {"a", "b", "undo", "redo", "help", "power", "autoMakeup"})
            front.stateBoxArea (box);

        return front.getData().problems;
    }

private:
    plugins::qvcompressor::Processor processor;
    gui::EditorShell shell{processor, gui::Theme(), 640, 496};
    const juce::Image photograph{juce::Image::RGB, 16, 12, true, juce::SoftwareImageType()};
};

} // namespace qv::fuzz
