#include "core/MeterFeed.h"
#include "gui/porzellan/Front.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Steady message-thread cost of the open editor's live windows at 100 %: one 33 ms timer step of the
// gain-reduction history and of the level meters with audio running (new readings before every
// step), each step followed by the repaint it asks for, drawn over an opaque copy of the plate the
// size of the view as the editor's own repaint would. The baseline is that background copy alone;
// the idle variants show the cost of a step when nothing arrives. Per second of wall time the editor
// runs about 30 steps of each view.
namespace
{
using qv::gui::porzellan::Front;
using qv::gui::porzellan::GainReductionView;
using qv::gui::porzellan::LevelMetersView;

Front::Data embeddedLayout()
{
    int size = 0;
    const auto* text = BinaryData::getNamedResource ("layout_json", size);
    return Front::Data::parse (text != nullptr ? juce::String::fromUTF8 (text, size) : juce::String());
}

/** A view's area of the editor: an opaque background and the target it is repainted into. */
struct Canvas
{
    explicit Canvas (juce::Rectangle<int> area)
        : background (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()),
                      true, juce::SoftwareImageType())
        , target (juce::Image::RGB, background.getWidth(), background.getHeight(), true,
                  juce::SoftwareImageType())
        , g (target)
    {
        juce::Graphics bg (background);
        bg.setGradientFill (juce::ColourGradient (juce::Colour (0xFFEFF9F5), 0, 0, juce::Colour (0xFFB9E3D4),
                                                  0, (float) background.getHeight(), false));
        bg.fillAll();
    }

    void repaint (juce::Component* view)
    {
        g.drawImageAt (background, 0, 0);

        if (view != nullptr)
            view->paintEntireComponent (g, true);
    }

    juce::Image background, target;
    juce::Graphics g;
};

void place (qv::gui::porzellan::WindowView& view)
{
    view.place ({0.0f, 56.0f}, {0, 0, 640, 396});
}

/** The layout, the feed the audio side fills and one view on it, placed as the editor places it. */
template<typename View>
struct Stage;

template<>
struct Stage<GainReductionView>
{
    Front::Data layout = embeddedLayout();
    qv::core::MeterFeed feed;
    GainReductionView view{layout, *layout.window ("gr"), feed.gainReductionDb};
};

template<>
struct Stage<LevelMetersView>
{
    Front::Data layout = embeddedLayout();
    qv::core::MeterFeed feed;
    LevelMetersView view{layout, *layout.window ("meters"), feed.input, feed.output};
};

/** Timer steps 33 ms apart, each after `deliver (feed, step)` has stored the audio side's new
    readings, and the repaint whenever a step asks for one. */
template<typename View, typename Deliver>
void runSteps (benchmark::State& state, Deliver deliver)
{
    Stage<View> stage;
    place (stage.view);
    Canvas canvas (stage.view.getLocalBounds());

    double now = 0.0;
    stage.view.restartClock (now);
    int step = 0, repaints = 0;

    for (auto _ : state)
    {
        deliver (stage.feed, ++step);

        if (stage.view.tick (now += 33.0))
        {
            ++repaints;
            canvas.repaint (&stage.view);
        }
    }

    state.counters["repaintsPerStep"] =
        benchmark::Counter ((double) repaints / (double) juce::jmax (1, step));
}

/** Nothing arrives from the audio side. */
const auto nothing = [] (qv::core::MeterFeed&, int) {};

void viewsBaselineBackgroundCopy (benchmark::State& state)
{
    Stage<GainReductionView> stage;
    place (stage.view);
    Canvas canvas (stage.view.getLocalBounds());

    for (auto _ : state)
    {
        canvas.repaint (nullptr);
        benchmark::ClobberMemory();
    }
}

void gainReductionStepRunning (benchmark::State& state)
{
    runSteps<GainReductionView> (state,
                                 [] (qv::core::MeterFeed& feed, int step)
                                 {
                                     // Program material: reduction wandering between about -2 and -14 dB.
                                     const auto reduction = -8.0f - 6.0f * std::sin ((float) step * 0.21f);
                                     qv::core::meter::lowerTo (feed.gainReductionDb[0], reduction);
                                     qv::core::meter::lowerTo (feed.gainReductionDb[1], reduction);
                                 });
}

void gainReductionStepIdle (benchmark::State& state)
{
    runSteps<GainReductionView> (state, nothing);
}

void metersStepRunning (benchmark::State& state)
{
    runSteps<LevelMetersView> (state,
                               [] (qv::core::MeterFeed& feed, int step)
                               {
                                   const auto level = 0.3f + 0.25f * std::sin ((float) step * 0.37f);

                                   for (auto* tap : {&feed.input, &feed.output})
                                       for (int c = 0; c < 2; ++c)
                                       {
                                           qv::core::meter::raiseTo (tap->peak[c], level * 1.4f);
                                           qv::core::meter::raiseTo (tap->rms[c], level);
                                       }
                               });
}

void metersStepIdle (benchmark::State& state)
{
    runSteps<LevelMetersView> (state, nothing);
}
} // namespace

BENCHMARK (viewsBaselineBackgroundCopy)->Unit (benchmark::kMicrosecond);
BENCHMARK (gainReductionStepRunning)->Unit (benchmark::kMicrosecond);
BENCHMARK (gainReductionStepIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (metersStepRunning)->Unit (benchmark::kMicrosecond);
BENCHMARK (metersStepIdle)->Unit (benchmark::kMicrosecond);
