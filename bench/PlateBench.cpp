#include "gui/porzellan/FrontData.h"
#include "gui/porzellan/ImageFilters.h"
#include "gui/porzellan/Plate.h"

#include <benchmark/benchmark.h>

// Cost of the plate background: the exact Lanczos build at the editor's smallest and largest
// device sizes on a double-density screen, and a state box switching at 200 % (only the box's
// neighbourhood is re-filtered and repainted). Baselines: copying the plate-sized composite, and
// repainting the box's area from the cache without any change.
namespace
{
using qv::gui::porzellan::FrontData;
using qv::gui::porzellan::ImageFilters;
using qv::gui::porzellan::Plate;

const FrontData& layout()
{
    static const FrontData data;
    return data;
}

/** Paints the plate for the editor's base area at a device scale, clipped to a logical rectangle. */
void paintInto (Plate& plate, juce::Image& target, float scale, juce::Rectangle<int> clip)
{
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (clip);
    plate.paint (g, {0, 0, 640, 496});
}

void plateBaselineCopy (benchmark::State& state)
{
    const auto composite = ImageFilters::toSoftwareRgb (layout().plate0);

    for (auto _ : state)
        benchmark::DoNotOptimize (composite.createCopy().getPixelData());
}

void plateExactBuild (benchmark::State& state)
{
    const auto scale = (float) state.range (0) / 640.0f;
    juce::Image target (juce::Image::RGB, (int) state.range (0), juce::roundToInt (496 * scale), false,
                        juce::SoftwareImageType());

    for (auto _ : state)
    {
        state.PauseTiming();
        Plate plate (layout().plate0, layout().plate1, layout().design);
        state.ResumeTiming();
        paintInto (plate, target, scale, {0, 0, 640, 496});
    }

    state.SetLabel (
        (juce::String (target.getWidth()) + " x " + juce::String (target.getHeight())).toRawUTF8());
}

void plateResampleOnly (benchmark::State& state)
{
    const auto composite = ImageFilters::toSoftwareRgb (layout().plate0);
    const auto width = (int) state.range (0);

    for (auto _ : state)
        benchmark::DoNotOptimize (
            ImageFilters::resample (composite, width, width * 496 / 640).getPixelData());
}

/** Switches the "a" lamp at 200 % and repaints the box's area as the front panel does; with
    range(1) = 1 a 100 % image is cached as well and is re-filtered too. */
void plateStateBoxChange (benchmark::State& state, bool change)
{
    const auto& data = layout();
    Plate plate (data.plate0, data.plate1, data.design);
    plate.setStateBox ("a", data.a.stateBox);
    juce::Image target (juce::Image::RGB, 1280, 992, false, juce::SoftwareImageType());
    juce::Image target2x (juce::Image::RGB, 2560, 1984, false, juce::SoftwareImageType());

    juce::uint32 now = 0;
    plate.setClock ([&now] { return now; });

    if (state.range (0) == 1)
        paintInto (plate, target, 1.0f, {0, 0, 640, 496});

    now += 1000;
    paintInto (plate, target2x, 2.0f, {0, 0, 640, 496});

    const auto box = data.toBase (data.a.stateBox).getSmallestIntegerContainer().expanded (2);

    for (auto _ : state)
    {
        if (change)
            plate.findStateBox ("a")->on = !plate.findStateBox ("a")->on;

        paintInto (plate, target2x, 2.0f, box);
    }
}

void plateBoxChange (benchmark::State& state)
{
    plateStateBoxChange (state, true);
}

void plateBoxRepaintBaseline (benchmark::State& state)
{
    plateStateBoxChange (state, false);
}
} // namespace

BENCHMARK (plateBaselineCopy)->Unit (benchmark::kMillisecond);
BENCHMARK (plateExactBuild)->Arg (1280)->Arg (2560)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (plateResampleOnly)->Arg (1280)->Arg (2560)->Unit (benchmark::kMillisecond);
BENCHMARK (plateBoxRepaintBaseline)->Arg (0)->Unit (benchmark::kMicrosecond);
BENCHMARK (plateBoxChange)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
